#pragma once
// The file information of the info bar: a title and six lines in three
// columns; when the lines do not fit, the two buttons scroll them by one
// column per click, a step each tick. UI thread only.

#include "tessaroui/panels/Module.h"

#include <array>
#include <string>

namespace OV::VUX {
class LabelControl;
class SwitchControl;
class TextEditControl;
} // namespace OV::VUX

class InfoBarFileInfo : public Module {
public:
    static constexpr const char* kTypeName = "InfoBarFileInfo";
    static constexpr int32_t kFormId = 201;
    static constexpr int32_t kScrollOnId = 4;
    static constexpr int32_t kScrollBackId = 5;
    static constexpr int32_t kTitleId = 25;
    static constexpr int32_t kButtonBackgroundId = 1;
    static constexpr int32_t kColumnWidth = 180;
    static constexpr int32_t kScrollStep = 20;
    // Top and bottom line of column 0, then of column 1 and 2.
    static constexpr std::array<int32_t, 6> kLineIds{26, 29, 27, 30, 28, 31};

    void initialize() override;
    void setSize(OV::UIA::Size size) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;

    // Title, then the lines in the order of kLineIds.
    void SetLines(const std::string& title, const std::array<std::string, 6>& lines);
    void UpdateScrollButtons();

    const std::string& GetTitle() const;
    const std::string& GetLine(size_t index) const;
    OV::VUX::SwitchControl* GetScrollOn() const { return scrollOn_; }
    OV::VUX::SwitchControl* GetScrollBack() const { return scrollBack_; }
    OV::VUX::TextEditControl* GetLineControl(size_t index) const { return lines_[index]; }
    bool IsScrolling() const { return direction_ != 0; }

private:
    void startScroll(int32_t direction);
    void scrollStep();

    OV::VUX::SwitchControl* scrollOn_ = nullptr;
    OV::VUX::SwitchControl* scrollBack_ = nullptr;
    OV::VUX::LabelControl* title_ = nullptr;
    OV::VUX::LabelControl* buttonBackground_ = nullptr;
    std::array<OV::VUX::TextEditControl*, 6> lines_{};
    int32_t direction_ = 0;
    int32_t scrolled_ = 0;
};

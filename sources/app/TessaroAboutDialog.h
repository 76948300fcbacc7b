#pragma once
// The program's about box over the toolkit's: the about set 10000 (its form,
// pictures and fonts), loaded only while the box is shown. UI thread.

#include "vux/core/src/frames/AboutDialog2.h"

#include <cstdint>
#include <string>

namespace OV::UIA {
class WindowBase;
}

class TessaroAboutDialog : public OV::VUX::AboutDialog2 {
public:
    static constexpr uint32_t kAboutSetId = 10000;
    static constexpr const char* kHostKindText = "Standalone";
    static constexpr int32_t kHostKindLabelId = 24;
    static constexpr int32_t kHiddenControlId = 2;
    static constexpr int32_t kCreditsId = 1;
    static constexpr int32_t kCreditsTextId = 10021;

    TessaroAboutDialog() : AboutDialog2(nullptr) {}

    // Shows the box modally over `owner`, with the about set loaded for it
    // and unloaded after; nothing without an owner.
    static void Show(OV::UIA::WindowBase* owner);

    int32_t getAboutFormId() override { return int32_t(kAboutSetId); }
    int32_t getVersionLabelId() override { return 4; }
    int32_t getUserNameLabelId() override { return 5; }
    int32_t getProcessorLabelId() override { return 9; }
    int32_t getCloseSwitchId() override { return 3; }
    int32_t getCustomLabelId() override { return 7; }
    void getCustomText(std::string& out) override;
    void adjustForm(OV::VUX::Form& form) override;
};

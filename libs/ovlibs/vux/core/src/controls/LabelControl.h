#pragma once
// A text on its form. Only what the progress and about forms use: the text
// and its item's look; the full label arrives with its own look and records.

#include "vux/core/src/controls/Control.h"
#include "vux/core/src/detail/TextPanelItem.h"

#include <string>

namespace OV::VUX {

class LabelControl : public Control {
public:
    static constexpr const char* kTypeName = "Label";

    LabelControl();

    // Invalidates only when the text changed. UI thread.
    void setText(const std::string& text);
    const std::string& getText() const { return item_.text(); }
    DETAIL::TextPanelItem& item() { return item_; }
    int32_t getFrame() const { return frame_; }

    bool load(GP::Stream& stream) override;
    bool save(GP::Stream& stream) override;

    void draw(UIA::Picture& picture) override;

private:
    DETAIL::TextPanelItem item_;
    int32_t frame_ = 0;
};

} // namespace OV::VUX

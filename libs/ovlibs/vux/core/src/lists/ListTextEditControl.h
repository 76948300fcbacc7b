#pragma once
// The text edit a list lays over a cell; the application's in-place text
// fields derive from it too.

#include "vux/core/src/controls/TextEditControl.h"

namespace OV::VUX {

class ListTextEditControl : public TextEditControl {
public:
    // The edit takes a cell's look: its panel, insets, font and alignments.
    DETAIL::TextPanelItem& getTextItem() { return textItem_; }
};

} // namespace OV::VUX

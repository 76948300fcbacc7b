/*
 * Cuts the selected bytes out of a text and hands them to the system clipboard as text.
 */
#include "vux/core/src/detail/TextSelection.h"

#include "uia/ClipBoardFormat.h"
#include "uia/SystemClipboard.h"

namespace OV::VUX::DETAIL {

void copyToClipboard(const std::string& text, TextSelection selection)
{
    UIA::TextClipBoardFormat format;
    format.setText(selection.of(text));
    UIA::copyToClipboard(format);
}

} // namespace OV::VUX::DETAIL

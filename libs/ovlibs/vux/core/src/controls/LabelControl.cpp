#include "vux/core/src/controls/LabelControl.h"

#include "uia/Picture.h"

namespace OV::VUX {

LabelControl::LabelControl() { setTypeName(kTypeName); }

void LabelControl::setText(const std::string& text)
{
    if (item_.setText(text)) invalidate(0);
}

void LabelControl::draw(UIA::Picture& picture)
{
    item_.draw(picture, rect_, 0, rect_, nullptr, false);
}

} // namespace OV::VUX

#include "vux/core/src/controls/ShadeAreaControl.h"

#include "uia/Picture.h"

namespace OV::VUX {

void ShadeAreaControl::draw(UIA::Picture& picture)
{
    if (shown_) picture.fillRect(rect_.left, rect_.top, rect_.width(), rect_.height(), colour_);
}

} // namespace OV::VUX

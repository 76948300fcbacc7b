#include "vux/core/src/controls/SelectorControl.h"

#include "uia/Picture.h"

#include <algorithm>
#include <cmath>

namespace OV::VUX {

namespace selector_detail {
// Moves smaller than this are not worth a repaint.
constexpr double kPositionEpsilon = 0.0001;
} // namespace selector_detail

SelectorControl::SelectorControl()
{
    setTypeName(kTypeName);
    canFocus_ = true;
}

void SelectorControl::setRange(double minimum, double maximum)
{
    const double value = getValue();
    minimum_ = minimum;
    maximum_ = maximum;
    setValue(value);
}

void SelectorControl::setValue(double value)
{
    const double span = maximum_ - minimum_;
    const double position = span != 0.0 ? (value - minimum_) / span : 0.0;
    if (std::fabs(position - position_) < selector_detail::kPositionEpsilon) return;
    position_ = position;
    invalidate(0);
}

void SelectorControl::draw(UIA::Picture& picture)
{
    picture.fillRect(rect_.left, rect_.top, rect_.width(), rect_.height(), kTrackColour);
    const double shown = std::clamp(position_, 0.0, 1.0);
    const auto filled = static_cast<int32_t>(std::lround(shown * rect_.width()));
    if (filled > 0) picture.fillRect(rect_.left, rect_.top, filled, rect_.height(), kBarColour);
}

} // namespace OV::VUX

/*
 * Keeps 0 for a pointer off the label, counts from 1 while it rests and stops at kShownAt, so Tick
 * returns true once per rest.
 */
#include "tessaroui/editor/LabelHoverHint.h"

bool LabelHoverHint::Follow(const OV::GP::Rect& label, OV::GP::Point point)
{
    if (point.x >= label.left && point.x < label.right && point.y >= label.top && point.y < label.bottom) {
        if (ticks_ == 0) ticks_ = 1;
        return false;
    }
    return Reset();
}

bool LabelHoverHint::Tick()
{
    if (ticks_ < 1 || ticks_ >= kShownAt) return false;
    return ++ticks_ == kShownAt;
}

bool LabelHoverHint::Reset()
{
    const bool shown = ticks_ >= kShownAt;
    ticks_ = 0;
    return shown;
}

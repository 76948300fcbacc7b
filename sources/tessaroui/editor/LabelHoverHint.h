#pragma once
// The count behind a label's hint: the pointer resting on the label starts
// it, each timer tick raises it, and at kShownAt the hint shows (the owner
// shows it); the pointer leaving the label ends it (the owner hides a shown
// hint). UI thread only.

#include "platform/Rect.h"

#include <cstdint>

class LabelHoverHint {
public:
    static constexpr int32_t kShownAt = 15;

    // The pointer at `point` over or off `label` (form coordinates); true
    // when it left the label with the hint shown.
    bool Follow(const OV::GP::Rect& label, OV::GP::Point point);
    // True on the tick the hint is to show.
    bool Tick();
    // True when the hint was shown.
    bool Reset();
    int32_t Ticks() const { return ticks_; }

private:
    int32_t ticks_ = 0;
};

#pragma once
// A value between a minimum and a maximum, shown as a filled bar over its
// track. Only what the progress form uses: the value and the bar; the
// slider's handle, knob and input arrive with its full form.

#include "vux/core/src/controls/Control.h"

namespace OV::VUX {

class SelectorControl : public Control {
public:
    static constexpr const char* kTypeName = "Selector";
    static constexpr uint32_t kTrackColour = 0xFFB0B0B0;
    static constexpr uint32_t kBarColour = 0xFF3C64A0;

    SelectorControl();

    // Not clamped: a value outside the range stores a position outside
    // [0, 1], and the bar shows it clamped. No notification. UI thread.
    void setValue(double value);
    double getValue() const { return minimum_ + position_ * (maximum_ - minimum_); }
    double getPosition() const { return position_; }
    void setRange(double minimum, double maximum);

    void draw(UIA::Picture& picture) override;

private:
    double minimum_ = 0.0;
    double maximum_ = 1.0;
    double position_ = 0.0;
};

} // namespace OV::VUX

#pragma once
// What both value-edit sub-forms share: the value edit (control 4) and its
// caption (control 1), passing the value edit's changes on to the owner, and
// click-and-hold stepping in the strip right of the value edit. Holding a
// step repeats it after 300 ms, then 10 ms sooner each time. UI thread only.

#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"

#include "uia/MonotonicClock.h"

#include <cstdint>

class ValueEditBase;

namespace OV::VUX {
class LabelControl;
class ValueEditControl;
} // namespace OV::VUX

class ValueEditSubFormBase : public OV::VUX::Form, public OV::VUX::ControlListener {
public:
    static constexpr int32_t kCaptionId = 1;
    static constexpr int32_t kValueEditId = 4;
    static constexpr int32_t kFirstRepeatMs = 300;
    static constexpr int32_t kRepeatSpeedUpMs = 10;

    enum RepeatState : int32_t { kNotRepeating = 0, kRepeatingUp = 1, kRepeatingDown = 2 };

    void initialize() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    // The text editor of the value edit is open.
    bool isEditing() const;
    // Changes to the value or its set-up are ignored while the user types,
    // unless forceUpdates.
    bool isLocked() const { return isEditing() && forceUpdates == 0; }
    // Lays the form out again at its current size.
    void relayout() { layoutControls(getSize()); }
    // The stopwatch's clock; tests step one of their own.
    void setClock(const OV::UIA::MonotonicClock& clock) { clock_ = &clock; }

    ValueEditBase* owner = nullptr;
    uint8_t forceUpdates = 0;
    OV::VUX::ValueEditControl* valueEdit = nullptr;
    OV::VUX::LabelControl* caption = nullptr;
    int32_t parameterId = 0;
    int32_t repeatState = kNotRepeating;
    int64_t stopwatchStart = 0;
    uint8_t shiftHeld = 0;
    uint8_t ctrlHeld = 0;
    int32_t repeatInterval = kFirstRepeatMs;

protected:
    // Steps and repeats on presses in the stepping area and on ticks; true
    // when the event was a step press, which the controls then do not see.
    bool handleStepping(int32_t event, void* record);
    void stopRepeating();

private:
    void step(bool up, bool large);
    bool inSteppingArea(int32_t x, int32_t y) const;

    const OV::UIA::MonotonicClock* clock_ = &OV::UIA::MonotonicClock::system();
};

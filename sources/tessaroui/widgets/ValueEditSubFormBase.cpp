/*
 * Connects a value edit to its owner and turns presses beside it into steps. A left press in the
 * strip steps once and arms the repeat; ticks then step again whenever the stopwatch passes the
 * current interval, until a release, another button, a lost capture or the pointer leaving stops
 * it. Typed or dragged changes reach the owner through onControlEvent, steps directly through
 * step.
 */
#include "tessaroui/widgets/ValueEditSubFormBase.h"

#include "tessaroui/widgets/ValueEditBase.h"

#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/ValueEditControl.h"

#include <algorithm>

void ValueEditSubFormBase::initialize()
{
    Form::initialize();
    valueEdit = dynamic_cast<OV::VUX::ValueEditControl*>(findControl(kValueEditId));
    caption = dynamic_cast<OV::VUX::LabelControl*>(findControl(kCaptionId));
    if (valueEdit == nullptr) return;
    valueEdit->setValueType(OV::VUX::AlphaNumericalValue::kInt);
    valueEdit->addListener(this);
}

bool ValueEditSubFormBase::isEditing() const
{
    // States 1 and 2 are the open text editor, typing or selecting.
    return valueEdit != nullptr && (valueEdit->state() == 1 || valueEdit->state() == 2);
}

bool ValueEditSubFormBase::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (controlId != kValueEditId || code != OV::VUX::ControlNotice::kValueChanged || data == nullptr) return false;
    // Without an owner the change still counts as handled, but nobody is told.
    if (owner == nullptr) return true;
    const auto* notice = static_cast<const OV::VUX::ValueEditNoticeRecord*>(data);
    owner->SendValueEvent(notice->trigger.code, notice->trigger.event, notice->final != 0);
    return true;
}

bool ValueEditSubFormBase::inSteppingArea(int32_t x, int32_t y) const
{
    if (valueEdit == nullptr) return false;
    const OV::GP::Rect& edit = valueEdit->getRect();
    const OV::UIA::Size size = getSize();
    return x >= edit.right && x < edit.left + size.width && y >= 0 && y < size.height;
}

void ValueEditSubFormBase::step(bool up, bool large)
{
    if (valueEdit == nullptr) return;
    if (!isLocked()) {
        // A step is 1, or 10 when large, so 5 becomes 15 or -5 with Shift.
        const double delta = (large ? 10.0 : 1.0) * (up ? 1.0 : -1.0);
        valueEdit->setValue(OV::VUX::AlphaNumericalValue::fromDouble(valueEdit->value().toDouble() + delta), false, 0,
                            nullptr, true);
    }
    if (owner != nullptr) owner->SendValueEvent(0, nullptr, true);
}

void ValueEditSubFormBase::stopRepeating()
{
    repeatState = kNotRepeating;
    // A press does not set the interval itself; without this reset the next hold would start at
    // the speed the last one reached.
    repeatInterval = kFirstRepeatMs;
    stopwatchStart = clock_->now();
}

bool ValueEditSubFormBase::handleStepping(int32_t event, void* record)
{
    switch (event) {
    case OV::VUX::ToolkitEvent::kTick: {
        if (repeatState == kNotRepeating) return false;
        const int64_t now = clock_->now();
        // The stopwatch restarts from now, so a late tick gives one step and not several to catch
        // up. Waits run 300, 290, 280 ms and so on; after 30 repeats the interval is 0 and stays
        // there.
        if (now - stopwatchStart > int64_t{repeatInterval} * OV::UIA::MonotonicClock::kTicksPerMillisecond) {
            step(repeatState == kRepeatingUp, shiftHeld != 0);
            stopwatchStart = now;
            if (repeatInterval > 0) repeatInterval = std::max(0, repeatInterval - kRepeatSpeedUpMs);
        }
        return false;
    }
    case OV::UIA::WindowEvent::kMouseButton: {
        if (record == nullptr) return false;
        const auto* mouse = static_cast<const OV::UIA::MouseButtonRecord*>(record);
        const bool press = mouse->click == OV::UIA::kButtonDown || mouse->click == OV::UIA::kDoubleClick;
        if (mouse->button != OV::UIA::kLeftButton || !press) {
            stopRepeating();
            return false;
        }
        if (!inSteppingArea(mouse->x, mouse->y)) return false;
        // At height 21 the half is 10: y 0 to 9 steps up, 10 to 20 down. The minimum of 1 keeps y
        // 0 an up step in a form one pixel high.
        const int32_t half = std::max(getSize().height / 2, 1);
        const bool up = mouse->y < half;
        // Read at the press and used for its repeats, so letting go of Shift during a hold does
        // not change the step size.
        shiftHeld = (mouse->modifiers & OV::UIA::kKeyShift) != 0 ? 1 : 0;
        ctrlHeld = (mouse->modifiers & OV::UIA::kKeyCtrl) != 0 ? 1 : 0;
        step(up, shiftHeld != 0);
        repeatState = up ? kRepeatingUp : kRepeatingDown;
        stopwatchStart = clock_->now();
        return true;
    }
    case OV::VUX::ToolkitEvent::kCaptureLost:
    case OV::UIA::WindowEvent::kMouseLeave: stopRepeating(); return false;
    default: return false;
    }
}

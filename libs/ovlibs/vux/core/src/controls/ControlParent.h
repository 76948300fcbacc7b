#pragma once
// What a control asks of the form that holds it. Whatever concerns more than
// the control (focus, capture, repaint of its surroundings, order, timers,
// cursor, hints, coordinates) goes up through here; the form passes on to its
// container what concerns the window.

#include "gp/Region.h"
#include "platform/Rect.h"

#include <cstdint>

namespace OV::UIA {
class EventTarget;
}

namespace OV::VUX {

class Control;
class FontManager;
class PictureManager;

class ControlParent {
public:
    virtual ~ControlParent() = default;

    // A control that cannot take the focus clears it.
    virtual void setControlFocus(Control* control, bool canFocus) = 0;

    virtual Control* getCaptureControl() const = 0;
    // Null ends the capture; the container is told either way.
    virtual void setCaptureControl(Control* control) = 0;

    virtual void invalidateRegion(const GP::Region& region) = 0;
    virtual void invalidateRect(const GP::Rect& rect) = 0;

    virtual void controlLayerChanged(Control* control) = 0;
    virtual void bringControlToFront(Control* control) = 0;
    virtual void controlEnabledChanged(Control* control) = 0;
    virtual void controlVisibilityChanged(Control* control) = 0;
    // A visible control moved or changed size: what lies under it is stale.
    virtual void controlMoved(Control* control) = 0;

    virtual void setCursorOwner(Control* control, int32_t cursor) = 0;
    virtual void clearHintControl() = 0;

    // The target gets the tick on every (skip + 1)-th tick.
    virtual void addTimer(UIA::EventTarget* target, int32_t timerId, int32_t skip) = 0;
    // The first entry of that target with that id.
    virtual void removeTimer(UIA::EventTarget* target, int32_t timerId) = 0;

    virtual void formPointToWindow(GP::Point& point) = 0;

    // Null while the form has no resource manager.
    virtual PictureManager* getPictureManager() const = 0;
    virtual FontManager* getFontManager() const { return nullptr; }
};

} // namespace OV::VUX

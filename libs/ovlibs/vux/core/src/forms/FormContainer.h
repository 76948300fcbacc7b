#pragma once
// What a form asks of the container it is placed in: whatever concerns more
// than one form (focus, keyboard, capture across forms, the cursor, hints,
// coordinates, repainting what lies under a see-through form). Form managers
// and sub-form controls answer it; every call is on the UI thread.

#include "gp/Rect.h"

#include <cstdint>

namespace OV::VUX {

class Control;
class Form;
class WindowingFrame;

class FormContainer {
public:
    virtual ~FormContainer() = default;

    virtual void controlEnabledChanged(Control* control) = 0;
    virtual void controlVisibilityChanged(Control* control) = 0;
    // A control that cannot take the focus clears it.
    virtual void setFocus(Control* control, Form* form, bool canFocus) = 0;
    virtual void setKeyboardControl(Control* control, bool takes) = 0;
    virtual void endKeyboardInput(Control* control, bool takes) = 0;
    // Null when no control takes the keyboard.
    virtual Control* getKeyboardControl() = 0;

    // A see-through form changed what it covers: what lies below is stale too.
    virtual void formContentChanged() = 0;
    // After initialisation and changes of size.
    virtual void formSizeChanged(Form* form) = 0;

    // False when the form already holds the capture.
    virtual bool setCaptureForm(Form* form) = 0;
    // Ends the capture form's control capture too; answers whether there was one.
    virtual bool releaseCaptureForm() = 0;

    virtual void setCursorForm(Form* form, int32_t cursor) = 0;
    // Resets the window's cursor.
    virtual void clearCursorForm() = 0;

    virtual void showHint(Form* form, int32_t value) = 0;
    virtual void hideHint() = 0;

    // Convert in place from the form's coordinates; false where the chain ends
    // before the window.
    virtual bool formRectToContainer(Form* form, GP::Rect& rect) = 0;
    virtual bool formPointToContainer(Form* form, GP::Point& point) = 0;
    virtual bool formRectToScreen(Form* form, GP::Rect& rect) = 0;
    virtual bool formRectToWindow(Form* form, GP::Rect& rect) = 0;
    virtual bool formPointToScreen(Form* form, GP::Point& point) = 0;
    virtual bool formPointToWindow(Form* form, GP::Point& point) = 0;
    virtual bool formPointToPopup(Form* form, GP::Point& point) = 0;
    virtual bool formRectToPopup(Form* form, GP::Rect& rect) = 0;

    // Null outside a window.
    virtual WindowingFrame* getWindowingFrame() = 0;
};

} // namespace OV::VUX

#pragma once
// A form that shows one of the forms it holds at a time, all at its own size
// and place; the application switches between them by resource id. What the
// held forms ask of their container goes on to the stacked form's owner, with
// the stacked form in their place.

#include "vux/core/src/forms/Form.h"
#include "vux/core/src/forms/FormContainer.h"

namespace OV::VUX {

class StackedForm : public Form, public FormContainer {
public:
    StackedForm() = default;
    ~StackedForm() override;

    // The held form with that resource id becomes the one shown.
    virtual void showForm(int32_t resourceId);

    Form* getCurrentForm() const { return currentForm_; }
    int32_t getPreviousFormId() const { return previousFormId_; }

    // The form part.
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void setSize(UIA::Size size) override;
    void setActive(bool active) override;
    void setOwner(FormContainer* owner) override;
    bool isTransparent() const override;
    void release() override;
    bool collectDirtyRegion(GP::Region& region) override;
    // A stacked form holds forms, not controls: the control is deleted.
    void addControl(Control* control) override;
    bool paint(UIA::Picture& picture, const GP::Region& region) override;

    // Both parts: what the held forms and the form part ask is the same.
    void controlEnabledChanged(Control* control) override;
    void controlVisibilityChanged(Control* control) override;
    void setKeyboardControl(Control* control, bool on) override;
    void endKeyboardInput(Control* control, bool on) override;
    Control* findMarkedControlAt(GP::Point point, int32_t* marker) override;
    Control* findControlByMarker(int32_t marker) override;
    bool routeMouseEvent(int32_t code, void* record) override;
    WindowingFrame* getWindowingFrame() override;

    // The container part.
    using Form::formPointToPopup;
    using Form::formPointToScreen;
    using Form::formPointToWindow;
    using Form::formRectToPopup;
    using Form::formRectToScreen;
    using Form::formRectToWindow;
    using Form::handleEvent;
    using FormContainer::formPointToContainer;
    using FormContainer::formRectToContainer;
    using Form::formPointToContainer;
    using Form::formRectToContainer;
    bool handleEvent(int32_t code, void* record) override;
    bool dispatchEvent(int32_t code, void* record) override;
    void appendForm(Form* form, bool show) override;
    void removeForm(Form* form) override;
    void removeAllForms() override;
    void setFormActive(Form* form, bool active) override;
    void setFocus(Control* control, Form* form, bool canFocus) override;
    void formContentChanged() override;
    bool setCaptureForm(Form* form) override;
    bool releaseCaptureForm() override;
    void setCursorForm(Form* form, int32_t cursor) override;
    void clearCursorForm() override;
    void showHint(Form* form, int32_t value) override;
    void hideHint() override;
    bool formRectToScreen(Form* form, UIA::Rect& rect) override;
    bool formRectToWindow(Form* form, UIA::Rect& rect) override;
    bool formPointToScreen(Form* form, UIA::Point& point) override;
    bool formPointToWindow(Form* form, UIA::Point& point) override;
    bool formPointToPopup(Form* form, UIA::Point& point) override;
    bool formRectToPopup(Form* form, UIA::Rect& rect) override;

protected:
    // Deactivates the shown form without re-laying out while doing so.
    void hideCurrentForm();
    Form* firstOtherForm(const Form* form) const;

    Form* currentForm_ = nullptr;
    int32_t previousFormId_ = -1;
};

} // namespace OV::VUX

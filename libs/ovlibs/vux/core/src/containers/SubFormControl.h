#pragma once
// A control that shows a form inside the form it sits on: it is the container
// of that one sub-form, made by form type name or loaded by form id, and
// passes the sub-form's focus, capture, cursor and coordinate requests on to
// its own form, so they climb form by form to the window.

#include "vux/core/src/forms/FormContainer.h"
#include "vux/core/src/controls/Control.h"

#include <string>

namespace OV::GP {
class Stream;
}

namespace OV::VUX {

class SubFormControl : public Control, public FormContainer {
public:
    static const char* getTypeName() { return "SubForm"; }

    SubFormControl();
    ~SubFormControl() override;

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void setRect(const GP::Rect& rect) override;
    bool isTransparent() const override;
    bool getOpaqueRegion(GP::Region& region) const override;
    bool getDirtyRegion(GP::Region& region, uint32_t bits) const override;
    void validate() override;
    void attach(ControlParent* parent) override;
    void detach() override;
    void formPlaced() override;
    bool paint(UIA::Picture& picture, const GP::Region& region) override;
    FormContainer* getFormContainer() override { return this; }

    // The control's own record, after the control root's: version, form type
    // name, form id. False for version 0 or a stream that failed; a newer
    // version ends the program.
    bool load(GP::Stream& stream) override;
    bool save(GP::Stream& stream) override;

    // Makes this control the one whose hint the parent form shows.
    virtual void showOwnHint(int32_t value);
    virtual void setCursor(int32_t cursor);
    // The sub-form to show: one of the registered type, a plain form for an
    // unknown type, none for an empty type name.
    virtual Form* createForm();

    void setFormId(int32_t id);
    int32_t getFormId() const { return formId_; }
    void setFormTypeName(std::string name) { formTypeName_ = std::move(name); }
    const std::string& getFormTypeName() const { return formTypeName_; }
    Form* getSubForm() const { return subForm_; }

    // The container part; its events are the control's.
    using Control::handleEvent;
    bool handleEvent(int32_t code, void* record) override;
    bool dispatchEvent(int32_t code, void* record) override;
    void controlEnabledChanged(Control* control) override;
    void controlVisibilityChanged(Control* control) override;
    void setFocus(Control* control, Form* form, bool canFocus) override;
    void setKeyboardControl(Control* control, bool on) override;
    void endKeyboardInput(Control* control, bool on) override;
    void formContentChanged() override;
    // Asked of the parent form's container as it is now: the form may have
    // left its container since this control last heard of it.
    void keyboardInputEnded() override;
    Control* getKeyboardControl() override;
    WindowingFrame* getWindowingFrame() override;
    bool setCaptureForm(Form* form) override;
    bool releaseCaptureForm() override;
    void setCursorForm(Form* form, int32_t cursor) override;
    void clearCursorForm() override;
    void showHint(Form* form, int32_t value) override;
    void hideHint() override;
    bool formRectToContainer(Form* form, UIA::Rect& rect) override;
    bool formPointToContainer(Form* form, UIA::Point& point) override;
    void containerPointToForm(Form* form, UIA::Point& point) override;
    bool formRectToScreen(Form* form, UIA::Rect& rect) override;
    bool formRectToWindow(Form* form, UIA::Rect& rect) override;
    bool formPointToScreen(Form* form, UIA::Point& point) override;
    bool formPointToWindow(Form* form, UIA::Point& point) override;
    bool formPointToPopup(Form* form, UIA::Point& point) override;
    bool formRectToPopup(Form* form, UIA::Rect& rect) override;
    Control* findMarkedControlAt(UIA::Point point, int32_t* marker) override;
    Control* findControlByMarker(int32_t marker) override;

protected:
    // Paints the sub-form, placed at the control's corner, within the region.
    void paintSubForm(UIA::Picture& picture, const GP::Region& region);
    // The form this control sits on; null while detached.
    Form* parentForm() const;
    // Deletes the sub-form and, when attached, makes the new one at once.
    void recreateSubForm();
    // Moves a region or point between the sub-form and the parent form.
    UIA::Point subFormOrigin() const { return {rect_.left, rect_.top}; }

    int32_t formId_ = 0;
    Form* subForm_ = nullptr;
    std::string formTypeName_;
    bool tickRegistered_ = false;
};

} // namespace OV::VUX

#pragma once
// Places forms at rectangles of its own coordinate space, routes events to
// them, converts coordinates and passes what concerns more than one form
// (focus, keyboard, capture, cursor, hints) up to the container above it. A
// window's form manager, a sub-form control and a stacked form are
// containers, so they nest. UI thread only.

#include "uia/Geometry.h"

#include <array>
#include <cstdint>
#include <optional>

namespace OV::VUX {

class Control;
class Form;
class WindowingFrame;

class FormContainer {
public:
    static constexpr uint32_t kMaxForms = 128;

    struct Entry {
        Form* form = nullptr;
        UIA::Rect rect;
    };

    FormContainer() = default;
    virtual ~FormContainer();
    FormContainer(const FormContainer&) = delete;
    FormContainer& operator=(const FormContainer&) = delete;

    virtual void setParentContainer(FormContainer* parent) { parentContainer_ = parent; }
    virtual bool handleEvent(int32_t code, void* record);
    // The new form count; a full table refuses the form and answers the old one.
    virtual uint32_t addForm(Form* form, const UIA::Rect& rect, bool active);
    // Below the active forms, at the form's own size.
    virtual void appendForm(Form* form, bool active);
    // False when the form could not be loaded; it is placed either way.
    virtual bool addFormFromResource(Form* form, int32_t id, const UIA::Rect& rect, bool active);
    virtual bool appendFormFromResource(Form* form, int32_t id, bool active);
    virtual void removeForm(Form* form);
    // A placed form being deleted: its entry goes, nothing more is asked of it.
    void formDestroyed(Form* form);
    virtual void removeAllForms();
    virtual void layoutChanged(Form* form);
    virtual void setFormActive(Form* form, bool active);
    virtual void switchActiveForm(Form* from, Form* to);
    virtual void resizeForm(Form* form, int32_t width, int32_t height);

    // Focus and keyboard requests of the forms: the window's business.
    virtual void controlEnabledChanged(Control* control) = 0;
    virtual void controlVisibilityChanged(Control* control) = 0;
    virtual void setFocus(Control* control, Form* form, bool canFocus) = 0;
    virtual void setKeyboardControl(Control* control, bool on) = 0;
    virtual void endKeyboardInput(Control* control, bool on) = 0;

    // A see-through form changed what it covers: what lies below is stale too.
    virtual void formContentChanged() {}
    virtual bool setCaptureForm(Form* form);
    virtual bool releaseCaptureForm();
    virtual void setCursorForm(Form* form, int32_t cursor);
    virtual void clearCursorForm();
    virtual void keyboardInputEnded();
    // Null when no control takes the keyboard.
    virtual Control* getKeyboardControl();
    // The form whose control shows a hint.
    virtual void showHint(Form* form, int32_t value);
    virtual void hideHint();
    virtual void formSizeChanged(Form* form);
    virtual void arrangeForms(Form* from);
    virtual void broadcastTick(void* record);

    // Convert in place from the form's coordinates; false where the chain
    // ends before the window (or the form is not placed here).
    virtual bool formRectToContainer(Form* form, UIA::Rect& rect);
    virtual bool formPointToContainer(Form* form, UIA::Point& point);
    virtual void containerPointToForm(Form* form, UIA::Point& point);
    virtual bool formRectToScreen(Form* form, UIA::Rect& rect) = 0;
    virtual bool formRectToWindow(Form* form, UIA::Rect& rect) = 0;
    virtual bool formPointToScreen(Form* form, UIA::Point& point) = 0;
    virtual bool formPointToWindow(Form* form, UIA::Point& point) = 0;
    virtual bool formPointToPopup(Form* form, UIA::Point& point) = 0;
    virtual bool formRectToPopup(Form* form, UIA::Rect& rect) = 0;

    // Null outside a window.
    virtual WindowingFrame* getWindowingFrame();
    // The point is in the coordinates of the form the asking control sits on.
    virtual Control* findMarkedControlAt(UIA::Point point, int32_t* marker);
    virtual Control* findControlByMarker(int32_t marker);
    virtual bool dispatchEvent(int32_t code, void* record);
    virtual bool routeMouseEvent(int32_t code, void* record);

    // A see-through form changed: what lies below it must be repainted.
    virtual void repaintBelow(Form* form);

    // Callers pass an index below the form count.
    Form* getForm(uint32_t index) const { return entries_[index].form; }
    uint32_t getFormCount() const { return formCount_; }
    // The form's placement rectangle; null for a form not placed here.
    const UIA::Rect* getFormRect(const Form* form) const;
    Form* findFormAt(UIA::Point point) const;
    UIA::Size getFormsBoundingSize() const;
    std::optional<UIA::Size> getSingleFormMinimumSize() const;
    std::optional<UIA::Size> getSingleFormPreferredSize() const;

    FormContainer* getParentContainer() const { return parentContainer_; }
    Form* getCaptureForm() const { return captureForm_; }
    Form* getHoverForm() const { return hoverForm_; }
    Form* getCursorForm() const { return cursorForm_; }
    Form* getHintForm() const { return hintForm_; }
    bool ownsForms() const { return ownsForms_; }
    void setOwnsForms(bool owns) { ownsForms_ = owns; }
    bool isOverlapping() const { return overlapping_; }
    void setOverlapping(bool overlapping) { overlapping_ = overlapping; }
    int32_t batchDepth() const { return batchDepth_; }

    // Holds back nested re-layout while a compound change (or a copy to the screen) runs.
    class Batch {
    public:
        explicit Batch(FormContainer& container) : container_(container) { ++container_.batchDepth_; }
        ~Batch() { --container_.batchDepth_; }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        FormContainer& container_;
    };

protected:

    Entry* findEntry(const Form* form);
    const Entry* findEntry(const Form* form) const;
    // Largest bottom edge of the active forms: where the next appended form goes.
    int32_t activeFormsBottom() const;
    // Every active form gets the tick, without the guard against re-entry.
    void tickForms(void* record);
    // Delivers with the record's position moved into the form's coordinates.
    bool sendToForm(Form* form, int32_t code, void* record);
    // The active forms under the point, last placed first, until one handles the event.
    bool sendToFormsUnderPoint(int32_t code, void* record);
    // Takes the entry out of the table, keeping the order of the others, and
    // releases (and, when owning, deletes) the form.
    void dropEntry(Form* form);
    // Takes the form out of the table and forgets every pointer to it.
    bool forgetEntry(Form* form);

    FormContainer* parentContainer_ = nullptr;
    std::array<Entry, kMaxForms> entries_{};
    uint32_t formCount_ = 0;
    bool ownsForms_ = false;
    int32_t tickDepth_ = 0;
    int32_t batchDepth_ = 0;
    Form* captureForm_ = nullptr;
    Form* hoverForm_ = nullptr;
    Form* cursorForm_ = nullptr;
    Form* hintForm_ = nullptr;
    bool overlapping_ = false;
};

} // namespace OV::VUX

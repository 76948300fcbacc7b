#pragma once
// The form container of a window: besides placing its forms it keeps what
// exists once per window (keyboard focus, the control that edits text, the
// popup layer above all forms, the tooltip timing, the window's fit to its
// forms) and gathers and paints the forms' dirty areas into the window.

#include "gp/Region.h"
#include "vux/core/src/forms/FormContainer.h"

#include <memory>
#include <string>

namespace OV::UIA {
class Picture;
}

namespace OV::VUX {

class Frame;

class FormManager : public FormContainer {
public:
    // Process-wide tooltip settings, in ticks of the user-interface thread.
    static int32_t hintShowDelay;
    static int32_t hintRefreshPeriod;
    static UIA::Point hintOffset;
    static bool hideHintOnClick;

    static constexpr int32_t kPaintForms = 1;
    static constexpr int32_t kPaintPopup = 2;

    FormManager();
    ~FormManager() override;

    bool handleEvent(int32_t code, void* record) override;
    void removeAllForms() override;
    void layoutChanged(Form* form) override;
    void controlEnabledChanged(Control* control) override;
    void controlVisibilityChanged(Control* control) override;
    void setFocus(Control* control, Form* form, bool canFocus) override;
    void setKeyboardControl(Control* control, bool on) override;
    void endKeyboardInput(Control* control, bool on) override;
    void setCursorForm(Form* form, int32_t cursor) override;
    void clearCursorForm() override;
    void keyboardInputEnded() override;
    Control* getKeyboardControl() override { return keyboardControl_; }
    void arrangeForms(Form* from) override;
    void broadcastTick(void* record) override;
    bool formRectToContainer(Form* form, UIA::Rect& rect) override;
    bool formPointToContainer(Form* form, UIA::Point& point) override;
    void containerPointToForm(Form* form, UIA::Point& point) override;
    bool formRectToScreen(Form* form, UIA::Rect& rect) override;
    bool formRectToWindow(Form* form, UIA::Rect& rect) override;
    bool formPointToScreen(Form* form, UIA::Point& point) override;
    bool formPointToWindow(Form* form, UIA::Point& point) override;
    bool formPointToPopup(Form* form, UIA::Point& point) override;
    bool formRectToPopup(Form* form, UIA::Rect& rect) override;
    WindowingFrame* getWindowingFrame() override { return frame_; }
    bool dispatchEvent(int32_t code, void* record) override;

    // Closes a shown popup first; false when the popup layer cannot be placed.
    virtual bool showPopup(Control* control);
    virtual bool closePopup();
    // Ends the press a control of the windows' forms holds, as a lost capture:
    // a popup opened by that press takes the pointer from then on.
    void endPressUnderPopup();
    virtual void setHintsEnabled(bool enabled);
    virtual std::string translateHint(const std::string& text);
    virtual void fitSingleForm(UIA::Size size);
    // The window kinds that show tooltips override these two. A control's
    // hint is also its help tag: while help tags are on, both go on to the
    // help-tag pair below.
    using FormContainer::showHint;
    virtual void showHint(UIA::Point position, const std::string& text, bool first);
    // Also what a form's request to hide its hint comes to.
    void hideHint() override;
    // Help texts, not tooltips: the window with a place for them shows the
    // text its catalogue gives for the tag; nothing here.
    virtual void showHelpTag(const std::string& tag, UIA::Point position, bool first);
    virtual void clearHelpTag();
    // Switching off clears the shown text.
    void setHelpTagsEnabled(bool enabled);
    bool helpTagsEnabled() const { return helpTagsEnabled_; }

    void clearFocus();
    void collectWindowDirtyRegion(GP::Region& out);
    // Bits kPaintForms and kPaintPopup of layers choose what is painted.
    void paintWindow(UIA::Picture& picture, const GP::Region& region, int32_t layers);

    // The window registers itself; it is not owned.
    void setWindowingFrame(WindowingFrame* frame) { frame_ = frame; }
    bool fitsWindowToForms() const { return fitWindowToForms_; }
    void setFitWindowToForms(bool fit) { fitWindowToForms_ = fit; }
    void setWholeWindowDirty() { wholeWindowDirty_ = true; }
    Form* getFocusForm() const { return focusForm_; }
    Control* getFocusControl() const { return focusControl_; }
    Form& getPopupForm() { return *popupForm_; }
    bool isPopupShown() const;
    int32_t getPopupControlId() const { return popupControlId_; }
    UIA::Point getPopupOrigin() const { return popupOrigin_; }
    bool hintsEnabled() const { return hintsEnabled_; }
    bool popupAnswersHints() const { return popupAnswersHints_; }
    void setPopupAnswersHints(bool answers) { popupAnswersHints_ = answers; }
    UIA::Point getHintPosition() const { return hintPosition_; }
    int32_t getHintDelay() const { return hintDelay_; }
    int32_t getHintRefresh() const { return hintRefresh_; }

private:
    // A form rectangle through the container, then through one of the frame's point conversions.
    bool formRectThroughFrame(Form* form, UIA::Rect& rect, void (Frame::*convert)(UIA::Point&) const);
    // The query's text, translated where the answering control asks for it;
    // nothing when no one answered or the text is empty.
    std::optional<std::string> queryHint(UIA::Point point);
    void trackHint(UIA::Point point);
    void stepHint();
    void cancelHint();
    // Window size events while the window follows its forms.
    void windowResized();
    Control* findPopupControl();

    bool fitWindowToForms_ = true;
    WindowingFrame* frame_ = nullptr;
    bool inLayout_ = false;
    bool wholeWindowDirty_ = true;
    Form* focusForm_ = nullptr;
    Control* focusControl_ = nullptr;
    Control* keyboardControl_ = nullptr;
    // Kept apart so that the form's header stays out of every includer's way.
    std::unique_ptr<Form> popupForm_;
    int32_t popupControlId_ = 0;
    UIA::Point popupOrigin_;
    bool hintsEnabled_ = false;
    bool helpTagsEnabled_ = false;
    bool popupAnswersHints_ = true;
    UIA::Point hintPoint_;
    UIA::Point hintPosition_;
    int32_t hintDelay_ = -1;
    int32_t hintRefresh_ = -1;
};

} // namespace OV::VUX

/*
 * Runs a window's column of forms together with one popup layer above them: events, focus, layout,
 * hints and painting. Events enter at handleEvent, which offers them to the popup first and then
 * passes them to dispatchEvent for the keyboard control, the frame and the forms. Size changes go
 * through layoutChanged, which stacks the forms and then resizes or repaints the window;
 * windowResized goes the other way, and fitWindowToForms_ is switched off meanwhile so that the
 * two do not chase each other. Ticks drive the hint counters, and collectWindowDirtyRegion and
 * paintWindow deal in window coordinates.
 */
#include "vux/core/src/containers/FormManager.h"

#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/containers/EventPoint.h"
#include "vux/core/src/controls/Control.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/resource/DefaultAlphaMode.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/WindowingFrame.h"

namespace OV::VUX {

// Both times are counted in ticks, since stepHint runs once per broadcastTick.
int32_t FormManager::hintShowDelay = 12;
int32_t FormManager::hintRefreshPeriod = 12;
// Right of and above the pointer: for a pointer at (200, 100) the hint goes to (210, 90).
UIA::Point FormManager::hintOffset{10, -10};
bool FormManager::hideHintOnClick = true;

namespace {

bool managerIsMouse(int32_t code)
{
    return code >= 1000 && code <= 1099;
}

bool managerIsKey(int32_t code)
{
    return code >= 1100 && code <= 1199;
}

// Any click value but the release counts as a press, so repeated clicks do too.
bool managerIsPress(int32_t code, const void* record)
{
    if (code != UIA::WindowEvent::kMouseButton || record == nullptr) return false;
    return static_cast<const UIA::MouseButtonRecord*>(record)->click != UIA::kButtonUp;
}

GP::Region managerJoined(const GP::Region& a, const GP::Region& b)
{
    GP::Region joined;
    joined.unite(a, b);
    return joined;
}

} // namespace

// The popup form lives as long as the manager and is only switched active or inactive. Its active
// flag is the sole record of whether a popup is shown.
FormManager::FormManager() : popupForm_(std::make_unique<Form>())
{
    popupForm_->initialize();
    popupForm_->setActive(false);
    popupForm_->setBackgroundMode(0);
    popupForm_->setOpaqueMode(Form::kOpaqueNone);
}

FormManager::~FormManager()
{
    // The popup's control is not ours, and the forms must be released while
    // this manager can still answer them.
    closePopup();
    // Named with its class because virtual calls in a destructor do not reach a derived class
    // anyway.
    FormManager::removeAllForms();
    popupForm_->release();
}

bool FormManager::isPopupShown() const
{
    return popupForm_->isActive();
}

// While a popup is shown it gets mouse and key events first. What it does not take, and every
// other code, goes on to dispatchEvent.
bool FormManager::handleEvent(int32_t code, void* record)
{
    if (!isPopupShown()) return dispatchEvent(code, record);
    if (managerIsMouse(code)) {
        bool handled = false;
        {
            // The inner block ends the shift before the hint code reads the record. With the popup
            // at (40, 60), a move at (45, 65) reaches the popup as (5, 5), and trackHint sees (45,
            // 65) again.
            ShiftedEventPoint shifted(code, record, popupOrigin_);
            handled = popupForm_->handleEvent(code, record, 0);
        }
        if (handled) {
            if (code == UIA::WindowEvent::kMouseMove) trackHint(EventPoint::of(code, record).get());
            return true;
        }
    } else if (managerIsKey(code) && popupForm_->handleEvent(code, record, 0)) {
        return true;
    }
    return dispatchEvent(code, record);
}

// The order of the steps is the priority: keyboard control, frame, popup extras, focus form, other
// forms. A step that returns early hides the event from all later ones.
bool FormManager::dispatchEvent(int32_t code, void* record)
{
    // A control being edited sees keys before the frame can translate them and before the focus
    // form.
    if (managerIsKey(code) && keyboardControl_ != nullptr && keyboardControl_->handleEvent(code, record, 0))
        return true;
    if (code == ToolkitEvent::kFocusChanged) return FormContainer::dispatchEvent(code, record);
    if (frame_ != nullptr) {
        const Frame::Translation translation = frame_->translateWindowEvent(code);
        if (translation.translated && translation.code == ToolkitEvent::kCaptureLost) {
            // The loss reaches the popup and the forms alike, whatever they answer, so that no
            // control goes on believing it holds the pointer.
            if (isPopupShown()) popupForm_->handleEvent(ToolkitEvent::kCaptureLost, nullptr, 0);
            FormContainer::dispatchEvent(ToolkitEvent::kCaptureLost, nullptr);
            return true;
        }
        if (translation.translated && translation.code == ToolkitEvent::kStopEditing) {
            clearFocus();
            // clearFocus ends keyboard input only when a control had the focus; this call covers a
            // keyboard control without it.
            keyboardInputEnded();
            return true;
        }
        if (code >= 1000000 && code <= 1000999) {
            // The forms are fitted before the frame handles the event, so the frame finds them at
            // their new size. The flag is off while layoutChanged sets the client size, so that
            // resize does not come back here.
            if (code == UIA::WindowEvent::kSizeChanged && fitWindowToForms_) windowResized();
            const Frame::WindowEventAnswer answer = frame_->handleWindowEvent(code, record);
            if (answer.handled) return answer.result;
        }
    }
    if (hintsEnabled_ &&
        (code == UIA::WindowEvent::kMouseLeave || (code == UIA::WindowEvent::kMouseButton && hideHintOnClick)))
        cancelHint();
    if (isPopupShown()) {
        if (code == UIA::WindowEvent::kMouseWheel) {
            // The wheel goes straight to the popup's control, past the popup form; if the control
            // leaves it, the forms below get it.
            if (Control* control = findPopupControl()) {
                ShiftedEventPoint shifted(code, record, popupOrigin_);
                if (control->handleEvent(code, record, 0)) return true;
            }
        } else if (code == ToolkitEvent::kHintQuery && popupAnswersHints_) {
            ShiftedEventPoint shifted(code, record, popupOrigin_);
            // The popup's answer is final, even a refusal: the forms under it are not asked for a
            // hint.
            return popupForm_->handleEvent(code, record, 0);
        } else if (code == ToolkitEvent::kCaptureLost) {
            popupForm_->handleEvent(code, record, 0);
        }
    }
    bool handled = false;
    if (managerIsKey(code) && focusForm_ != nullptr && focusForm_->isActive()) {
        // The focus form first; the others after it, without asking it twice.
        if (focusForm_->handleEvent(code, record, 0)) return true;
        for (uint32_t i = 0; i < formCount_ && !handled; ++i) {
            Form* form = entries_[i].form;
            if (form != focusForm_ && form->isActive()) handled = form->handleEvent(code, record, 0);
        }
    } else {
        handled = FormContainer::dispatchEvent(code, record);
    }
    // A control that takes the pointer's moves still has its hint shown.
    if (code == UIA::WindowEvent::kMouseMove) trackHint(EventPoint::of(code, record).get());
    if (handled) return true;
    // A press that nobody took ends both focus and editing. The keyboard control is tested again
    // because clearFocus leaves it alone when no control had the focus.
    if (managerIsPress(code, record)) {
        clearFocus();
        if (keyboardControl_ != nullptr) keyboardInputEnded();
    }
    return false;
}

void FormManager::removeAllForms()
{
    FormContainer::removeAllForms();
    closePopup();
}

// A null form lays out all forms; otherwise only that form and those below it move.
void FormManager::layoutChanged(Form* form)
{
    // Setting sizes below can call back into this method, and inLayout_ stops that. During a batch
    // the call is dropped, not queued.
    if (inLayout_ || batchDepth_ > 0) return;
    inLayout_ = true;
    UIA::Size size;
    {
        // This block closes the batch before the window is resized or repainted.
        Batch batch(*this);
        arrangeForms(form);
        // A focus form that was switched off must not keep the keys.
        if (focusForm_ != nullptr && (form == nullptr || form == focusForm_) && !focusForm_->isActive()) clearFocus();
        size = getFormsBoundingSize();
        popupForm_->setSize(size);
    }
    if (frame_ != nullptr && !frame_->isWindowClosed()) {
        if (fitWindowToForms_) {
            // Skipped when the size already fits, which spares the window a needless resize.
            if (frame_->getClientSize() != size) {
                // The resize this causes must not refit the forms.
                fitWindowToForms_ = false;
                frame_->setClientSize(size);
                fitWindowToForms_ = true;
            }
        } else {
            frame_->invalidateWindow();
        }
    }
    inLayout_ = false;
}

// Needs a frame, and is called only while fitWindowToForms_ is true, which is why it may set it
// back to true at the end.
void FormManager::windowResized()
{
    UIA::Size client = frame_->getClientSize();
    // An empty client area counts as one pixel, so no form is given a zero size.
    client.width = std::max(client.width, 1);
    client.height = std::max(client.height, 1);
    if (client == getFormsBoundingSize()) return;
    // With the flag off, a layout set off by the new form size only repaints the window and does
    // not set its client size again.
    fitWindowToForms_ = false;
    fitSingleForm(client);
    fitWindowToForms_ = true;
}

void FormManager::controlEnabledChanged(Control* control)
{
    if (control != nullptr && control == focusControl_ && !(control->isVisible() && control->isEnabled())) clearFocus();
}

// The same test covers both cases, as it looks at visibility and enabling together.
void FormManager::controlVisibilityChanged(Control* control)
{
    controlEnabledChanged(control);
}

// The old control hears of the change and editing ends before the new one is recorded, so those
// handlers still find the old focus in place.
void FormManager::setFocus(Control* control, Form* form, bool canFocus)
{
    if (!canFocus) {
        clearFocus();
        return;
    }
    if (control == focusControl_) {
        // Marks the control again without ending its editing, which the full path below would do.
        if (control != nullptr) control->setFocused(true);
        return;
    }
    FormContainer::dispatchEvent(ToolkitEvent::kFocusChanged, nullptr);
    keyboardInputEnded();
    if (frame_ != nullptr) frame_->takeKeyboardFocus();
    focusControl_ = control;
    focusForm_ = form;
    // A control that cannot take the focus is still recorded as the focus control; it is just not
    // marked as focused.
    if (control != nullptr && control->canFocus()) control->setFocused(true);
}

void FormManager::clearFocus()
{
    // The event is sent only if a control had the focus, but a focus form without a control is
    // forgotten as well.
    if (focusControl_ != nullptr) {
        FormContainer::dispatchEvent(ToolkitEvent::kFocusChanged, nullptr);
        keyboardInputEnded();
    }
    focusControl_ = nullptr;
    focusForm_ = nullptr;
}

// Switching off forgets the current keyboard control whichever control is passed in. Without a
// frame only the pointer changes.
void FormManager::setKeyboardControl(Control* control, bool on)
{
    if (on) {
        keyboardControl_ = control;
        if (frame_ == nullptr) return;
        frame_->takeKeyboardFocus();
        if (!frame_->isTextInputActive()) frame_->setTextInputActive(true);
        return;
    }
    keyboardControl_ = nullptr;
    if (frame_ == nullptr) return;
    frame_->endKeyboardFocus();
    frame_->setTextInputActive(false);
}

void FormManager::endKeyboardInput(Control* control, bool on)
{
    // Must come first: it may end the input of the current keyboard control, and done afterwards
    // it would stop the one just set.
    clearFocus();
    setKeyboardControl(control, on);
}

void FormManager::setCursorForm(Form* form, int32_t cursor)
{
    FormContainer::setCursorForm(form, cursor);
    if (frame_ != nullptr) frame_->setCursor(cursor);
}

void FormManager::clearCursorForm()
{
    FormContainer::clearCursorForm();
    if (frame_ != nullptr) frame_->resetCursor();
}

void FormManager::keyboardInputEnded()
{
    FormContainer::keyboardInputEnded();
    Control* control = keyboardControl_;
    if (control == nullptr) return;
    // Forgotten first: the control may start or end editing while it stops.
    keyboardControl_ = nullptr;
    control->handleEvent(ToolkitEvent::kStopEditing, nullptr, 0);
}

// Stacks the active forms from the top, each at x = 0. With heights 30, 50 and 20 and a change to
// the second, the first stays, the second takes 30 to 80 and the third 80 to 100. Heights come
// from the entries' rectangles, which must already hold the new sizes.
void FormManager::arrangeForms(Form* from)
{
    int32_t top = 0;
    bool moving = from == nullptr;
    for (uint32_t i = 0; i < formCount_; ++i) {
        Entry& entry = entries_[i];
        // Tested before the active check, so that switching a form off still moves up the forms
        // below it.
        if (entry.form == from) moving = true;
        if (!entry.form->isActive()) continue;
        const int32_t width = entry.rect.width();
        const int32_t height = entry.rect.height();
        if (moving) {
            entry.rect = {0, top, width, top + height};
            entry.form->invalidateAll();
        }
        top += height;
    }
}

void FormManager::broadcastTick(void* record)
{
    // A tick that arrives while one is being handled is dropped, so the hint counters advance once
    // per outer tick.
    if (tickDepth_ > 0) return;
    ++tickDepth_;
    if (isPopupShown()) popupForm_->handleEvent(ToolkitEvent::kTick, record, 0);
    tickForms(record);
    if (hintsEnabled_) stepHint();
    --tickDepth_;
}

bool FormManager::formRectToContainer(Form* form, UIA::Rect& rect)
{
    if (form == popupForm_.get()) return true;
    return FormContainer::formRectToContainer(form, rect);
}

// Moves by the popup's origin: with the popup at (40, 60), its point (5, 5) becomes (45, 65).
// containerPointToForm is the exact reverse.
bool FormManager::formPointToContainer(Form* form, UIA::Point& point)
{
    if (form != popupForm_.get()) return FormContainer::formPointToContainer(form, point);
    point.x += popupOrigin_.x;
    point.y += popupOrigin_.y;
    return true;
}

void FormManager::containerPointToForm(Form* form, UIA::Point& point)
{
    if (form != popupForm_.get()) {
        FormContainer::containerPointToForm(form, point);
        return;
    }
    point.x -= popupOrigin_.x;
    point.y -= popupOrigin_.y;
}

// The member pointer picks the target, screen or window; both corners go through it. Without a
// frame the rectangle is left as it was.
bool FormManager::formRectThroughFrame(Form* form, UIA::Rect& rect, void (Frame::*convert)(UIA::Point&) const)
{
    if (frame_ == nullptr || !formRectToContainer(form, rect)) return false;
    UIA::Point topLeft{rect.left, rect.top};
    UIA::Point bottomRight{rect.right, rect.bottom};
    (frame_->*convert)(topLeft);
    (frame_->*convert)(bottomRight);
    rect = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    return true;
}

bool FormManager::formRectToScreen(Form* form, UIA::Rect& rect)
{
    return formRectThroughFrame(form, rect, &Frame::clientToScreen);
}

bool FormManager::formRectToWindow(Form* form, UIA::Rect& rect)
{
    return formRectThroughFrame(form, rect, &Frame::clientToWindow);
}

bool FormManager::formPointToScreen(Form* form, UIA::Point& point)
{
    if (frame_ == nullptr || !formPointToContainer(form, point)) return false;
    frame_->clientToScreen(point);
    return true;
}

bool FormManager::formPointToWindow(Form* form, UIA::Point& point)
{
    if (frame_ == nullptr || !formPointToContainer(form, point)) return false;
    frame_->clientToWindow(point);
    return true;
}

bool FormManager::formPointToPopup(Form* form, UIA::Point& point)
{
    if (!formPointToContainer(form, point)) return false;
    point.x -= popupOrigin_.x;
    point.y -= popupOrigin_.y;
    return true;
}

bool FormManager::formRectToPopup(Form* form, UIA::Rect& rect)
{
    if (!formRectToContainer(form, rect)) return false;
    rect.left -= popupOrigin_.x;
    rect.right -= popupOrigin_.x;
    rect.top -= popupOrigin_.y;
    rect.bottom -= popupOrigin_.y;
    return true;
}

// Any popup already open is closed first, so a null control just closes it and gives false.
bool FormManager::showPopup(Control* control)
{
    closePopup();
    if (control == nullptr) return false;
    const UIA::Size size = getFormsBoundingSize();
    // Starts as the whole area of the forms; the frame may then change it in place, and its top
    // left becomes the popup's origin.
    UIA::Rect rect{0, 0, size.width, size.height};
    if (frame_ != nullptr) frame_->placePopup(rect);
    popupOrigin_ = {rect.left, rect.top};
    if (frame_ != nullptr) popupForm_->setResourceManager(frame_->getResourceManager());
    popupForm_->setSize({rect.width(), rect.height()});
    popupForm_->setOwner(this);
    popupForm_->setActive(true);
    popupForm_->addControl(control);
    // Kept so that closePopup and findPopupControl can find the control again; the manager does
    // not own it.
    popupControlId_ = control->getId();
    return true;
}

bool FormManager::closePopup()
{
    if (!isPopupShown()) return false;
    // The frame is told while the popup is still active and its control still in place.
    if (frame_ != nullptr) frame_->popupClosing();
    // The control goes back to whoever gave it; it is not deleted.
    popupForm_->removeControl(popupControlId_);
    popupForm_->setActive(false);
    return true;
}

void FormManager::endPressUnderPopup()
{
    // Calls the base class directly, so only the forms lose the pointer and the popup does not.
    FormContainer::dispatchEvent(ToolkitEvent::kCaptureLost, nullptr);
}

Control* FormManager::findPopupControl()
{
    return popupForm_->findControl(popupControlId_);
}

void FormManager::setHintsEnabled(bool enabled)
{
    hintsEnabled_ = enabled;
    if (!enabled) cancelHint();
}

std::string FormManager::translateHint(const std::string& text)
{
    return text;
}

void FormManager::fitSingleForm(UIA::Size size)
{
    // With no form or several there is no telling which should take the room, so all keep their
    // sizes.
    if (formCount_ != 1) return;
    Form* form = entries_[0].form;
    if (!form->isSizeLimited() || form->getSize() == size) return;
    resizeForm(form, size.width, size.height);
}

void FormManager::showHint(UIA::Point position, const std::string& text, bool first)
{
    if (helpTagsEnabled_) showHelpTag(text, position, first);
}

void FormManager::hideHint()
{
    FormContainer::hideHint();
    if (helpTagsEnabled_) clearHelpTag();
}

void FormManager::showHelpTag(const std::string& /*tag*/, UIA::Point /*position*/, bool /*first*/) {}

void FormManager::clearHelpTag() {}

void FormManager::setHelpTagsEnabled(bool enabled)
{
    helpTagsEnabled_ = enabled;
    if (!enabled) clearHelpTag();
}

// Asks by sending a query event down the same path as real events, so the popup's priority and the
// shift of coordinates apply. The result is empty when nobody handles it or the text is missing or
// empty.
std::optional<std::string> FormManager::queryHint(UIA::Point point)
{
    HintQueryRecord query;
    query.point = point;
    if (!handleEvent(ToolkitEvent::kHintQuery, &query) || query.hasText == 0 || query.text.empty()) return std::nullopt;
    return query.translate != 0 ? translateHint(query.text) : query.text;
}

void FormManager::cancelHint()
{
    hideHint();
    // A delay of -1 means idle: stepHint does nothing until trackHint starts a new count.
    hintDelay_ = -1;
    hintRefresh_ = -1;
}

// Each move over something with a hint starts the delay anew, so the hint appears once the pointer
// rests. A hint already on show is not hidden here as long as the new point has a text.
void FormManager::trackHint(UIA::Point point)
{
    if (!hintsEnabled_) return;
    hintPoint_ = point;
    if (queryHint(point)) {
        hintPosition_ = {point.x + hintOffset.x, point.y + hintOffset.y};
        hintDelay_ = hintShowDelay;
        hintRefresh_ = hintRefreshPeriod;
    } else {
        cancelHint();
    }
}

// The delay tells the state: above zero it is waiting, at zero the hint is shown and being
// refreshed, below zero it is idle. With both times at 12, a hint appears on the 12th tick after
// the last move and is refreshed on the 24th, 36th and so on.
void FormManager::stepHint()
{
    if (hintDelay_ > 0) {
        --hintDelay_;
        if (hintDelay_ > 0) return;
        // Asked again, since the text under the resting pointer may have changed or gone during
        // the wait.
        if (const auto text = queryHint(hintPoint_)) {
            showHint(hintPosition_, *text, true);
        } else {
            // Nothing has been shown by this count yet, so resetting the counters is enough; the
            // refresh below has a hint to hide and uses cancelHint.
            hintDelay_ = -1;
            hintRefresh_ = -1;
        }
        return;
    }
    if (hintDelay_ < 0 || hintRefresh_ <= 0) return;
    if (--hintRefresh_ > 0) return;
    if (const auto text = queryHint(hintPoint_)) {
        showHint(hintPosition_, *text, false);
        hintRefresh_ = hintRefreshPeriod;
    } else {
        cancelHint();
    }
}

void FormManager::collectWindowDirtyRegion(GP::Region& out)
{
    // During a batch the region is left untouched and the forms keep their marks for a later call.
    if (batchDepth_ > 0) return;
    Batch batch(*this);
    out.setRect({});
    GP::Region popupDirty;
    // Marks left on a layer that closed since are where its last pixels
    // still are: the forms below paint over them.
    if (popupForm_->collectDirtyRegion(popupDirty)) {
        popupDirty.offset(popupOrigin_.x, popupOrigin_.y);
        out = std::move(popupDirty);
    }
    int32_t right = 0;
    int32_t bottom = 0;
    for (uint32_t i = 0; i < formCount_; ++i) {
        const Entry& entry = entries_[i];
        if (!entry.form->isActive()) continue;
        right = std::max(right, entry.rect.right);
        bottom = std::max(bottom, entry.rect.bottom);
        GP::Region dirty;
        if (!entry.form->collectDirtyRegion(dirty)) continue;
        GP::Region clipped;
        // A form reports in its own coordinates. Clipping to its size keeps marks beyond its edge
        // off its neighbours; then a mark at y 5 to 15 in a form placed at y 30 becomes 35 to 45.
        clipped.intersect(dirty, GP::Region(UIA::Rect{0, 0, entry.rect.width(), entry.rect.height()}));
        UIA::Point origin;
        formPointToContainer(entry.form, origin);
        clipped.offset(origin.x, origin.y);
        out = managerJoined(out, clipped);
    }
    // The loop above runs in either case, as it also measures how far the active forms reach.
    if (!wholeWindowDirty_) return;
    wholeWindowDirty_ = false;
    out.setRect({});
    if (right > 0 && bottom > 0) out.setRect({0, 0, right, bottom});
}

namespace {

// Paints one form at its place in the window: origin moved to the form,
// region clipped to it and moved into its coordinates.
void managerPaintForm(UIA::Picture& picture, const GP::Region& region, Form& form, const UIA::Rect& place)
{
    GP::Region clipped;
    clipped.intersect(region, GP::Region(place));
    // Returns before the picture's origin is touched when the form lies outside the region.
    if (clipped.isEmpty()) return;
    clipped.offset(-place.left, -place.top);
    UIA::PictureStateGuard guard(picture, place);
    const UIA::Point origin = picture.origin();
    // Adds to the origin instead of replacing it, so a picture that is already offset stays right.
    picture.setOrigin({origin.x + place.left, origin.y + place.top});
    form.paint(picture, clipped);
}

} // namespace

// The region is in window coordinates, and the layer bits let forms and popup be painted in
// separate calls.
void FormManager::paintWindow(UIA::Picture& picture, const GP::Region& region, int32_t layers)
{
    if (picture.width() == 0 || picture.height() == 0) return;
    picture.setAlphaMode(getDefaultAlphaMode());
    if ((layers & kPaintForms) != 0) {
        for (uint32_t i = 0; i < formCount_; ++i)
            if (entries_[i].form->isActive()) managerPaintForm(picture, region, *entries_[i].form, entries_[i].rect);
    }
    // Painted last, so that it covers the forms beneath it.
    if ((layers & kPaintPopup) != 0 && isPopupShown()) {
        const UIA::Size size = popupForm_->getSize();
        managerPaintForm(picture, region, *popupForm_,
                         {popupOrigin_.x, popupOrigin_.y, popupOrigin_.x + size.width, popupOrigin_.y + size.height});
    }
}

} // namespace OV::VUX

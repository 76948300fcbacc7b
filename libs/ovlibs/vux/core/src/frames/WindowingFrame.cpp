/*
 * Serves a form manager with what does not depend on the window kind: mouse, cursors, clipboard,
 * window events and text input. The frame registers itself with its manager, and withdraws only
 * where the manager still names it, since another frame may have taken over. Window events in the
 * toolkit's range are answered from the manager's single form or passed on to it. For text input,
 * begin and end bracket one control's turn, and textInput_ is null outside it.
 */
#include "vux/core/src/frames/WindowingFrame.h"

#include "platform/NativeWindow.h"
#include "platform/TextInput.h"
#include "uia/ClipBoardFormat.h"
#include "uia/KeyCodes.h"
#include "uia/SystemClipboard.h"
#include "uia/TextInputBase.h"
#include "uia/Window.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/menus/MenuBarStrip.h"

namespace OV::VUX {

namespace windowing_frame_detail {

// Both ends belong to the range: 1000000 and 1000999 are window events, 1001000 is not.
constexpr int32_t kFirstWindowEvent = 1000000;
constexpr int32_t kLastWindowEvent = 1000999;

} // namespace windowing_frame_detail

WindowingFrame::WindowingFrame(ManagerContainer* parent, FormContainer* formManager, bool owns)
    : Frame(parent, formManager, owns)
{
    // The parameter hides the method of the same name, so this-> is needed. The method also finds
    // a manager the base made itself.
    if (FormManager* manager = this->formManager()) manager->setWindowingFrame(this);
}

WindowingFrame::~WindowingFrame()
{
    // The window kind has ended the control's input already (its window is gone here).
    if (textInput_ != nullptr) platform::stopTextInput();
    if (FormManager* manager = formManager(); manager != nullptr && manager->getWindowingFrame() == this) {
        // A field still typed into as its window goes keeps the keys no longer.
        if (manager->getKeyboardControl() != nullptr) UIA::setTextEntryActive(false);
        manager->setWindowingFrame(nullptr);
    }
}

void WindowingFrame::setFormManager(FormContainer* formManager, bool owns)
{
    // The old manager is released before the base swaps it. An owned one is skipped here, as is
    // the same manager set again or one that already names another frame.
    if (FormManager* old = this->formManager(); old != nullptr && old != formManager && !ownsFormManager() &&
                                                old->getWindowingFrame() == this)
        old->setWindowingFrame(nullptr);
    // The base must store the new manager first, because formManager() on the next line reads it
    // from there.
    Frame::setFormManager(formManager, owns);
    if (FormManager* manager = this->formManager()) manager->setWindowingFrame(this);
}

// Without a strip the height is 0, so the shifts and size corrections built on it change nothing.
int32_t WindowingFrame::menuBarHeight() const { return menuBarStrip_ != nullptr ? menuBarStrip_->height() : 0; }

FormManager* WindowingFrame::formManager() const { return dynamic_cast<FormManager*>(getFormManager()); }

uint32_t WindowingFrame::getMouseButtons() const
{
    // The system's bits are ours: 1 left, 2 right, 4 middle.
    return UIA::currentMouseButtons() & (platform::kMouseLeft | platform::kMouseRight | platform::kMouseMiddle);
}

// One keyboard, one input method: the flag is the process's, and what plays
// notes from the keyboard asks it whether a text field has the keys.
bool WindowingFrame::isTextInputActive() const { return UIA::isTextEntryActive(); }

void WindowingFrame::setTextInputActive(bool active) { UIA::setTextEntryActive(active); }

int32_t WindowingFrame::getCursor(int32_t index) const
{
    // An index beyond the table is the arrow, never a cursor of no one's.
    return index >= 0 && index < platform::kCursorCount ? index : 0;
}

UIA::WindowBase* WindowingFrame::setWindowData(void* data)
{
    UIA::WindowBase* window = getWindow();
    if (window != nullptr) window->setClientData(data);
    return window;
}

UIA::WindowBase* WindowingFrame::clearWindowData() { return setWindowData(nullptr); }

std::optional<std::string> WindowingFrame::getClipboardText()
{
    UIA::TextClipBoardFormat text;
    // No text to paste gives nullopt, which callers can tell apart from an empty string.
    if (!UIA::pasteFromClipboard(text)) return std::nullopt;
    return text.getText();
}

void WindowingFrame::setClipboardText(const std::string& text)
{
    UIA::TextClipBoardFormat format;
    format.setText(text);
    UIA::copyToClipboard(format);
}

// Losing the focus becomes a request to stop editing. Codes without a translation come back with
// translated false.
Frame::Translation WindowingFrame::translateWindowEvent(int32_t code)
{
    switch (code) {
    case UIA::WindowEvent::kCaptureLost: return {true, ToolkitEvent::kCaptureLost};
    case UIA::WindowEvent::kFocusLost: return {true, ToolkitEvent::kStopEditing};
    default: return {false, 0};
    }
}

// The first answer says whether the event was dealt with here, the second is the result to report.
// Codes outside the range, or a frame without a manager, give false for both.
Frame::WindowEventAnswer WindowingFrame::handleWindowEvent(int32_t code, void* record)
{
    using namespace UIA::WindowEvent;
    if (code < windowing_frame_detail::kFirstWindowEvent || code > windowing_frame_detail::kLastWindowEvent)
        return {false, false};
    FormManager* manager = formManager();
    if (manager == nullptr) return {false, false};
    if (code == kSizeChanged) {
        // The form is fitted to the client size, which already leaves out the menu bar.
        manager->fitSingleForm(getClientSize());
    } else if (code == kSizeLimits && record != nullptr) {
        if (const std::optional<UIA::Size> minimum = manager->getSingleFormMinimumSize()) {
            auto* limits = static_cast<UIA::SizeLimitsRecord*>(record);
            limits->flags |= UIA::SizeLimitsRecord::kMinimumGiven;
            limits->minWidth = minimum->width;
            // The form knows nothing of the menu bar, so its height is added: a minimum of 200
            // with a bar of 24 asks for 224. The preferred height below is raised the same way.
            limits->minHeight = minimum->height + menuBarHeight();
            return {true, true};
        }
    } else if (code == kPreferredSize && record != nullptr) {
        if (const std::optional<UIA::Size> preferred = manager->getSingleFormPreferredSize()) {
            auto* size = static_cast<UIA::PreferredSizeRecord*>(record);
            size->width = preferred->width;
            size->height = preferred->height + menuBarHeight();
            return {true, true};
        }
    }
    // Size questions the manager has no figure for also arrive here. Only a single form hears the
    // event, and its answer is not passed on.
    if (manager->getFormCount() == 1) manager->getForm(0)->handleEvent(code, record, 0);
    return {true, false};
}

void WindowingFrame::begin(UIA::TextInputBase* input)
{
    if (input == nullptr) return;
    // The former control's composition must end while textInput_ still points to it. Beginning
    // again with the same control keeps its composition.
    if (textInput_ != nullptr && textInput_ != input) endComposition();
    textInput_ = input;
    setWindowData(input);
    platform::startTextInput();
    placeCandidates();
}

// endComposition comes first, as it needs textInput_ and may restart the platform's input, which
// the last line then stops. The window's data is cleared only if it is still this control, so data
// set by others stays.
void WindowingFrame::end()
{
    if (textInput_ == nullptr) return;
    endComposition();
    if (UIA::WindowBase* window = getWindow(); window != nullptr && window->clientData() == textInput_)
        clearWindowData();
    textInput_ = nullptr;
    platform::stopTextInput();
}

void WindowingFrame::endComposition()
{
    if (textInput_ == nullptr) return;
    const UIA::TextInputBase::Range composition = textInput_->getComposition();
    if (composition.length == 0) return;
    // Only the length goes to zero: a composition of 3 characters at 5 becomes an empty range at
    // 5, and the text itself is not touched.
    textInput_->setComposition({composition.start, 0});
    // The input method forgets its half-composed text only when input restarts.
    platform::stopTextInput();
    platform::startTextInput();
    placeCandidates();
}

bool WindowingFrame::compositionChanged(UIA::CompositionRecord& composition)
{
    FormManager* manager = formManager();
    if (textInput_ == nullptr || manager == nullptr) return false;
    // The control with the keys shows the composed text in place of its
    // composition (or of its selection, or at its caret when it has none).
    manager->handleEvent(UIA::WindowEvent::kComposition, &composition);
    // The composed text may have moved or resized the composition, so the rectangle is read again
    // after the control has handled the event.
    placeCandidates();
    return true;
}

// Called after each step that can move the composition: begin, a restart and a change.
void WindowingFrame::placeCandidates()
{
    if (textInput_ != nullptr) platform::setTextInputRect(textInput_->getCompositionRect());
}

} // namespace OV::VUX

// What a native window reports becomes its window object's events: paint,
// size, focus, close, mouse and keys.

#include "uia/Application.h"
#include "uia/ApplicationActivation.h"
#include "uia/DropSource.h"
#include "uia/KeyCodes.h"
#include "uia/Window.h"
#include "uia/WindowEvents.h"
#include "uia/WindowImpl.h"

#include "gp/TextEncoding.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace OV::UIA::DETAIL {

namespace window_procedure_detail {

// The modifiers as of the event, not as of its handling.
platform::HeldKeys heldAt(const platform::NativeEvent& event)
{
    return platform::heldKeysFromModState(event.keyModifiers);
}
uint32_t eventModifiers(const platform::NativeEvent& event) { return modifierBits(heldAt(event)); }

// The character a dead key puts on the next letter, from its X keysym.
uint32_t deadKeyCharacter(uint32_t keysym)
{
    // These are spacing forms of the accents, so each can stand alone as text; keysym 0xFE51, for
    // instance, gives 0xB4.
    switch (keysym) {
    case 0xFE50: return 0x60; // grave
    case 0xFE51: return 0xB4; // acute
    case 0xFE52: return 0x5E; // circumflex
    case 0xFE53: return 0x7E; // tilde
    case 0xFE54: return 0xAF; // macron
    case 0xFE55: return 0x2D8; // breve
    case 0xFE56: return 0x2D9; // dot above
    case 0xFE57: return 0xA8; // diaeresis
    case 0xFE58: return 0x2DA; // ring above
    case 0xFE59: return 0x2DD; // double acute
    case 0xFE5A: return 0x2C7; // caron
    case 0xFE5B: return 0xB8; // cedilla
    // Zero doubles as "not a dead key": handleKeyDown uses the result as its condition and then
    // treats the key as an ordinary one.
    default: return 0;
    }
}

// Picks the events that handleNativeEvent drops while a modal dialog blocks the window. A close
// request counts as input; paint, size, focus, enter, leave and lost capture do not, so the window
// keeps drawing and its mouse and capture state stays right meanwhile.
bool isInputEvent(platform::NativeEventType type)
{
    using T = platform::NativeEventType;
    return type == T::kButton || type == T::kMotion || type == T::kWheel || type == T::kRelativeMotion ||
           type == T::kKeyDown || type == T::kKeyUp || type == T::kText || type == T::kComposition ||
           type == T::kCloseRequested;
}

} // namespace window_procedure_detail

WindowImplNative::WindowImplNative(WindowBase* owner) : WindowImplBase(owner) { }

// In a destructor the call reaches this class's version. It runs while native_, a member of the
// base class, still exists, which the device context bound to it needs.
WindowImplNative::~WindowImplNative() { onNativeDetached(); }

// Swaps the red and blue bytes and makes the colour opaque: 0x00336699 becomes 0xFF996633. As 0
// selects white, pure black cannot be asked for with this value.
void WindowImplNative::setBackground(uint32_t colour)
{
    // The desktop's window colour is white.
    background_ =
        colour == 0 ? 0xFFFFFFFFu : 0xFF000000u | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

void WindowImplNative::onNativeAttached() { deviceContext_ = std::make_unique<WindowDC>(*native_); }

void WindowImplNative::onNativeDetached()
{
    deviceContext_.reset();
    // Also a window without a bar may have a context menu open or its command pending.
    if (MenuPresenter* presenter = menuPresenter()) presenter->forgetHost(*this);
    if (menuBar_.handle() == 0) return;
    // The window owns its bar. Clearing the handle afterwards makes a second call, such as the one
    // from the destructor, stop before destroying the same menu twice.
    destroyMenu(menuBar_.handle());
    menuBar_ = HMenuBar();
}

void WindowImplNative::setMenuBar(const HMenuBar& menuBar)
{
    // Setting the bar the window already holds must do nothing, as the code below would otherwise
    // destroy the very menu it has just shown. On this early return the window does not take over
    // the menu passed in.
    if (!native_ || native_->isChild() || menuBar.handle() == menuBar_.handle()) return;
    const HMenuBar old = menuBar_;
    menuBar_ = menuBar;
    // The new bar is shown before the old one is destroyed, so the presenter is handed its
    // replacement while the old menu still exists.
    if (MenuPresenter* presenter = menuPresenter()) presenter->showMenuBar(*this, menuBar_);
    if (old.handle() != 0) destroyMenu(old.handle());
}

void WindowImplNative::menuOpening(const HMenu& opening)
{
    // Menu calls arrive through MenuHost and not as native events, so they count themselves.
    // Without this, a handler that closes the window could have this object deleted in the middle
    // of the loop.
    Nesting nesting(*this);
    HMenu menu = opening;
    // Here -1 stands for the menu as a whole; the records in the loop carry an item's command
    // instead. A handler that returns true has dealt with the whole menu, and no item is asked
    // about.
    MenuRecord whole{-1, &menu};
    if (sendEvent(WindowEvent::kMenuOpening, &whole, true)) return;
    // Both conditions are read again on each pass, because a handler may change the menu or end
    // the native window.
    for (int32_t position = 0; position < menu.itemCount() && native_; ++position) {
        const std::optional<MenuItem> item = menu.item(position);
        if (!item || item->kind != MenuItem::Kind::kString) continue;
        MenuRecord update{item->command, &menu};
        // Unless the window says otherwise, zooming is offered only in normal state.
        if (!sendEvent(WindowEvent::kUpdateMenuItem, &update, true) && item->command == kZoomWindowCommand)
            menu.enableItem(kZoomWindowCommand, isNormal());
    }
}

void WindowImplNative::menuCommand(int32_t command)
{
    Nesting nesting(*this);
    CommandRecord record{command};
    sendEvent(WindowEvent::kCommand, &record, true);
}

void WindowImplNative::beginRelativeMouse()
{
    if (!native_) return;
    native_->setRelativeMouse(true);
    relativeMouse_ = true;
}

void WindowImplNative::endRelativeMouse()
{
    // Cleared even without a native window, since handleMotion reads this flag to choose between
    // drag and move events.
    relativeMouse_ = false;
    if (!native_) return;
    native_->setRelativeMouse(false);
    if (native_->hasCapture()) native_->captureMouse(false);
}

void WindowImplNative::handleNativeEvent(const platform::NativeEvent& event)
{
    using T = platform::NativeEventType;
    // Tested before the filter, so blocked keys never reach filterMessage and leave textFiltered_
    // as it was.
    if (window_procedure_detail::isInputEvent(event.type) && blockedByModalDialog()) return;
    if (event.type == T::kKeyDown || event.type == T::kKeyUp || event.type == T::kText) {
        // The text a filtered key types goes with it.
        if (event.type == T::kText && textFiltered_) {
            // Good for one text event only. If the filter takes the press of "a", the text "a" is
            // dropped here without asking the filter again, and the next text is judged on its
            // own.
            textFiltered_ = false;
            return;
        }
        const bool filtered = owner_ != nullptr && owner_->filterMessage(event);
        // Each key press that gets this far overwrites the flag, so a filtered key that types
        // nothing, such as an arrow, cannot swallow the text of a later key. Releases leave it
        // alone.
        if (event.type == T::kKeyDown) textFiltered_ = filtered;
        if (filtered) return;
    }
    switch (event.type) {
    case T::kButton: handleButton(event); break;
    case T::kMotion: handleMotion(event); break;
    case T::kWheel: {
        WheelRecord wheel{event.x, event.y, window_procedure_detail::eventModifiers(event), event.wheelDelta,
            event.wheelVertical ? 1u : 0u};
        sendEvent(WindowEvent::kMouseWheel, &wheel, false);
        break;
    }
    case T::kRelativeMotion: {
        // The position is the one handleMotion stored last; this event contributes the deltas and
        // the modifiers.
        RelativeMotionRecord motion{lastMousePosition_.x, lastMousePosition_.y,
            window_procedure_detail::eventModifiers(event), event.dx, event.dy};
        sendEvent(WindowEvent::kRelativeMotion, &motion, false);
        break;
    }
    case T::kEnter:
        // handleMotion sets the same flag, so kMouseEnter is sent once between two leaves,
        // whichever of the two events comes first.
        if (!mouseInside_) {
            mouseInside_ = true;
            MouseMoveRecord move{event.x, event.y, window_procedure_detail::eventModifiers(event)};
            sendEvent(WindowEvent::kMouseEnter, &move, false);
        }
        break;
    case T::kLeave: {
        mouseInside_ = false;
        MouseMoveRecord move{event.x, event.y, window_procedure_detail::eventModifiers(event)};
        sendEvent(WindowEvent::kMouseLeave, &move, false);
        break;
    }
    case T::kKeyDown: handleKeyDown(event); break;
    case T::kKeyUp: handleKeyUp(event); break;
    case T::kText: handleText(event); break;
    case T::kComposition: {
        CompositionRecord composition{event.text, event.x, event.y};
        sendEvent(WindowEvent::kComposition, &composition, false);
        break;
    }
    case T::kFocusGained:
        // A top-level window is activated before it gains focus and, in the case below, loses
        // focus before it is deactivated. Child windows get the focus events alone.
        if (!native_->isChild()) {
            noteTopLevelFocusGained();
            sendEvent(WindowEvent::kActivated, nullptr, false);
        }
        sendEvent(WindowEvent::kFocusGained, nullptr, false);
        break;
    case T::kFocusLost:
        sendEvent(WindowEvent::kFocusLost, nullptr, false);
        // The kFocusLost handler may have ended the native window, so the pointer is tested again
        // before use.
        if (native_ && !native_->isChild()) {
            sendEvent(WindowEvent::kDeactivated, nullptr, false);
            noteTopLevelFocusLost();
        }
        break;
    case T::kResized:
    case T::kMoved:
    case T::kMinimised:
    case T::kMaximised:
    case T::kRestored: handleSizeChange(event); break;
    case T::kCloseRequested: handleClose(); break;
    case T::kPaint: handlePaint(event); break;
    case T::kCaptureLost:
        // Reset before the event goes out, so motion from here on is reported as moves and not as
        // drags.
        relativeMouse_ = false;
        sendEvent(WindowEvent::kCaptureLost, nullptr, false);
        break;
    default: break;
    }
}

// Capture and drag state are settled before the event is sent: the handler sees the new state, and
// nothing here touches the native window after a handler that may have ended it.
void WindowImplNative::handleButton(const platform::NativeEvent& event)
{
    if (event.clicks == kButtonUp) {
        DropSource::noteButtonReleased();
        if (relativeMouse_) {
            relativeMouse_ = false;
            if (native_->hasCapture()) native_->captureMouse(false);
        }
    } else {
        // With the capture held, motion and the release still arrive when the pointer leaves the
        // window during a drag.
        if (!native_->hasCapture()) native_->captureMouse(true);
        relativeMouse_ = true;
        if (event.button == kRightButton && bringToTopOnRightClick_ && !native_->isChild()) native_->raise();
    }
    const int32_t scale = getPixelScale();
    MouseButtonRecord button{event.x / scale, event.y / scale, window_procedure_detail::eventModifiers(event),
        event.button, event.clicks};
    sendEvent(WindowEvent::kMouseButton, &button, false);
}

void WindowImplNative::handleMotion(const platform::NativeEvent& event)
{
    const float scale = float(getPixelScale());
    // Device pixels are rounded to the nearest unit, halves away from zero: at scale 2, x = 5
    // gives 3 and x = -5 gives -3.
    lastMousePosition_ = {int32_t(std::lround(event.x / scale)), int32_t(std::lround(event.y / scale))};
    MouseMoveRecord move{lastMousePosition_.x, lastMousePosition_.y, window_procedure_detail::eventModifiers(event)};
    if (!mouseInside_) {
        mouseInside_ = true;
        sendEvent(WindowEvent::kMouseEnter, &move, false);
        // The enter handler may have closed the window. Otherwise the same motion is also sent as
        // a move or drag, so the first position inside is not lost.
        if (!native_) return;
    }
    sendEvent(relativeMouse_ ? WindowEvent::kMouseDrag : WindowEvent::kMouseMove, &move, false);
}

void WindowImplNative::sendModifiersIfChanged(const platform::NativeEvent& event)
{
    const uint32_t modifiers = window_procedure_detail::eventModifiers(event);
    if (modifiers == lastModifiers_) return;
    // Stored before sending, because handleKeyDown and handleText later test this field for Ctrl.
    lastModifiers_ = modifiers;
    ModifiersRecord record{modifiers, 0};
    sendEvent(WindowEvent::kModifiersChanged, &record, true);
}

// Clears the pending key only when the command ran. If there is no command or nobody handles it,
// the key stays pending and the caller decides what becomes of it.
bool WindowImplNative::runPendingAccelerator()
{
    Application* application = Application::instance();
    if (application == nullptr || pendingAccelerator_ == 0) return false;
    const int32_t command = application->lookupAccelerator(pendingAccelerator_);
    // The window carries out zoom itself and does not offer it as a command. Outside normal state
    // nothing happens, yet the key still counts as used.
    if (command == kZoomWindowCommand) {
        if (isNormal()) zoom();
        pendingAccelerator_ = 0;
        return true;
    }
    if (command <= 0) return false;
    CommandRecord record{command};
    if (!sendEvent(WindowEvent::kCommand, &record, true)) return false;
    pendingAccelerator_ = 0;
    return true;
}

void WindowImplNative::handleKeyDown(const platform::NativeEvent& event)
{
    // Comes first so that lastModifiers_ already includes this press when the Ctrl test at the end
    // reads it.
    sendModifiersIfChanged(event);
    if (!native_) return;
    if (const uint32_t dead = window_procedure_detail::deadKeyCharacter(event.keysym)) {
        std::string text;
        GP::appendCodePoint(text, dead);
        sendEvent(WindowEvent::kDeadKey, text.data(), true);
        // A dead key sends no kKeyDown and does not become the pending accelerator.
        return;
    }
    const TranslatedKey translated = translateKey(event.scancode, false, window_procedure_detail::heldAt(event));
    // The last field is 1 for a fresh press and 0 for a repeat; releases also send 0.
    KeyRecord key{translated.key, translated.position, uint8_t(event.repeat ? 0 : 1)};
    if (sendEvent(WindowEvent::kKeyDown, &key, true) || !native_) return;
    // Repeats do not set the key again, so holding it down does not repeat a command that ran and
    // cleared it.
    if (!event.repeat) pendingAccelerator_ = translated.key;
    // Function keys and Ctrl chords fire now; plain keys wait until text input declined them.
    if ((pendingAccelerator_ & kKeyFunction) != 0 || (lastModifiers_ & kKeyCtrl) != 0) runPendingAccelerator();
}

void WindowImplNative::handleKeyUp(const platform::NativeEvent& event)
{
    const TranslatedKey translated = translateKey(event.scancode, true, window_procedure_detail::heldAt(event));
    KeyRecord key{translated.key, translated.position, 0};
    sendEvent(WindowEvent::kKeyUp, &key, true);
    // Mirrors the press: there the modifier change precedes the key event, here it follows.
    if (native_) sendModifiersIfChanged(event);
}

void WindowImplNative::handleText(const platform::NativeEvent& event)
{
    const uint32_t pending = pendingAccelerator_;
    // Taken out at once, so every early return below leaves no key pending for a later text event.
    pendingAccelerator_ = 0;
    // With Alt alone a key types no text: it may only be an accelerator, where the window allows that.
    const uint32_t modifiers = window_procedure_detail::eventModifiers(event);
    // Alt together with Ctrl is not such a chord, so characters typed with both still reach text
    // input.
    const bool altChord = (modifiers & kKeyAlt) != 0 && (modifiers & kKeyCtrl) == 0;
    if (altChord && !sysCharAccelerators_) return;
    // Read as unsigned so that UTF-8 lead bytes, 0xC2 and up, pass the test below. Control
    // characters such as Tab (9) or Enter (13) fail it and go straight to the accelerator.
    const auto first = static_cast<unsigned char>(event.text[0]);
    if (!altChord && first >= 32) {
        // The extra zeroed byte ends the string even when the event's text fills its whole array.
        char text[sizeof event.text + 1] = {};
        std::memcpy(text, event.text, sizeof event.text);
        if (sendEvent(WindowEvent::kTextInput, text, true) || !native_) return;
    }
    // Ctrl chords had their try in handleKeyDown and must not get a second one here.
    if (pending == 0 || (lastModifiers_ & kKeyCtrl) != 0) return;
    // runPendingAccelerator works on the field, so the key is put back for the call and removed
    // again in case no command ran.
    pendingAccelerator_ = pending;
    runPendingAccelerator();
    pendingAccelerator_ = 0;
}

void WindowImplNative::handlePaint(const platform::NativeEvent& event)
{
    if (!deviceContext_) return;
    Rect paint = event.rect;
    deviceContext_->beginPaint(native_.get(), &paint, float(getPixelScale()), 1.0f);
    const bool painted = sendEvent(WindowEvent::kPaint, deviceContext_.get(), false);
    // Tested again because the paint handler may have closed the window, which releases the
    // context.
    if (deviceContext_) deviceContext_->endPaint();
    // When the window painted itself or no background was set, nothing is filled in.
    if (painted || !native_ || !background_ || paint.isEmpty()) return;
    // Unpainted areas show the window's background colour.
    std::vector<uint32_t> fill(size_t(paint.right) * size_t(paint.bottom), *background_);
    // The buffer starts at the client origin, not at the corner of the paint rectangle, so its
    // width is also its row length. For a rectangle from (10, 20) to (110, 70) it holds 110 x 70
    // pixels, of which the 100 x 50 in the rectangle are presented.
    native_->present({fill.data(), paint.right, paint.bottom, paint.right}, &paint, 1);
}

void WindowImplNative::handleSizeChange(const platform::NativeEvent& event)
{
    using T = platform::NativeEventType;
    // The event type alone is not enough: a maximised window can report a move or resize too, and
    // that must not replace the rectangle kept for normal state.
    if (isNormal() && (event.type == T::kResized || event.type == T::kMoved || event.type == T::kRestored))
        backToNormal();
    if (event.type == T::kMoved) return;
    // A plain resize is reported as kSizeRestored as well.
    SizeChangeRecord change{event.type == T::kMinimised   ? kSizeMinimised
                            : event.type == T::kMaximised ? kSizeMaximised
                                                          : kSizeRestored};
    sendEvent(WindowEvent::kSizeChanged, &change, false);
}

void WindowImplNative::handleClose()
{
    QueryRecord close;
    // The answer is read from the record's allow field; the return value of sendEvent plays no
    // part.
    sendEvent(WindowEvent::kCloseQuery, &close, false);
    if (close.allow) destroyNative();
}

} // namespace OV::UIA::DETAIL

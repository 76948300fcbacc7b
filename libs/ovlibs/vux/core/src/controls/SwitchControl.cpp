/*
 * Turns mouse events into a switch's state, its notifications and the picture frame that shows
 * both. onEvent opens a press and may flip the state, capture the mouse and start the repeat
 * timer; endPress closes it on release, on a lost capture, or at once when no capture could be
 * had. pressed_ marks that open press, while pressedCount_ and hoverCount_ only choose how the
 * switch is drawn. Picture and font ids may be set before there is a parent, and attach then
 * resolves them through its managers. Records are read in layouts 5 to 11 and written in layout
 * 11.
 */
#include "vux/core/src/controls/SwitchControl.h"

#include "gp/MessageBox.h"
#include "uia/Picture.h"
#include "uia/ShellHelpers.h"
#include "uia/WindowEvents.h"
#include "vux/resource/DefaultAlphaMode.h"
#include "vux/core/src/detail/RecordIO.h"

#include <algorithm>
#include <cstring>

namespace OV::VUX {

namespace switch_detail {
// One opener shared by all switches, not a setting of a single control.
SwitchControl::UrlOpener urlOpener = &UIA::openUrl;
} // namespace switch_detail

// Null brings back the default opener, so the pointer can be called without a check.
void SwitchControl::setUrlOpener(UrlOpener opener)
{
    switch_detail::urlOpener = opener != nullptr ? opener : &UIA::openUrl;
}

SwitchControl::SwitchControl()
{
    setTypeName(kTypeName);
    panel_.setFillMode(DETAIL::PanelItem::kColourFill);
    panel_.setColour(DETAIL::PanelItem::kDefaultColour);
}

SwitchControl::~SwitchControl()
{
    panel_.releasePicture();
    panel_.releaseFont();
}

// The record lives on the stack and is gone when this returns, so a listener that needs it later
// must copy it. It carries state_ as it is now, which is why callers flip the state before they
// notify. The listeners' answer goes to handled when the caller asks for it.
void SwitchControl::notifyState(int32_t code, void* event, bool* handled)
{
    SwitchNoticeRecord record{{code, event}, state_};
    const bool answer = notifyListeners(ControlNotice::kValueChanged, &record, false);
    if (handled != nullptr) *handled = answer;
}

bool SwitchControl::onEvent(int32_t event, void* record, intptr_t extra)
{
    // Taken before the base class sees it. The null event tells endPress that no pointer action
    // ended the press, so no notification goes out.
    if (event == ToolkitEvent::kCaptureLost) {
        endPress(ToolkitEvent::kCaptureLost, nullptr);
        cancelGesture(ToolkitEvent::kCaptureLost, nullptr);
        return true;
    }
    const bool result = Control::onEvent(event, record, extra);
    if (event == ToolkitEvent::kTick) {
        if (clickMode_ != kAutoRepeat) return true;
        // The delay is counted in timer ticks. With repeatDelay_ at 3, the first three ticks only
        // count down to 0, and the fourth and each later one notify.
        if (repeatCountdown_ > 0)
            --repeatCountdown_;
        else if (!silent_)
            notifyState(ToolkitEvent::kTick, record, nullptr);
        return true;
    }
    if (getEventFamily(event) != UIA::WindowEvent::kMouseButton) return result;
    if (event == UIA::WindowEvent::kMouseEnter || event == UIA::WindowEvent::kMouseLeave) {
        // Without hover frames the count stays untouched, which also spares a repaint on each
        // enter and leave.
        if (hoverFrames_) setHovered(event == UIA::WindowEvent::kMouseEnter);
        return true;
    }
    if (event != UIA::WindowEvent::kMouseButton || record == nullptr) return false;

    // A copy, so that a double click can be turned into a plain press here while listeners still
    // receive the original record.
    UIA::MouseButtonRecord mouse = *static_cast<const UIA::MouseButtonRecord*>(record);
    if (doubleAsClick_ && mouse.click == UIA::kDoubleClick) mouse.click = UIA::kButtonDown;

    // Raw mode passes button events on, down or up, with no press, capture or state change of its
    // own.
    if (clickMode_ == kRawButtons) {
        if (silent_) return false;
        notifyState(UIA::WindowEvent::kMouseButton, record, nullptr);
        return true;
    }

    bool endNow = false;
    if (mouse.click == UIA::kButtonDown) {
        if (leftOnly_ && mouse.button != UIA::kLeftButton) return false;
        pressed_ = true;
        bool act = clickMode_ == kToggle || clickMode_ == kMomentary || clickMode_ == kClickOnRelease;
        if (clickMode_ == kAutoRepeat) {
            repeatCountdown_ = repeatDelay_;
            startTimer(0, repeatPeriod_);
            act = true;
        }
        // Flips on the way down, except for a click-on-release switch with pressed frames, which
        // waits for endPress. The other modes with pressed frames, apart from kToggle, flip here
        // and again on release, so state 0 goes to 1 while held and back to 0.
        if (toggles_ && (!pressedFrames_ || clickMode_ != kClickOnRelease)) state_ = state_ == 0 ? 1 : 0;
        const bool tracks = pressedFrames_ || act;
        // A second button going down while the mouse is already captured must not open another
        // gesture or raise pressedCount_ again, since one endPress lowers it by only one.
        if (tracks && !hasCapture()) {
            // The gesture opens before the notification below and closes after endPress, so the
            // changes reported on press and on release both fall inside it.
            beginGesture(UIA::WindowEvent::kMouseButton, record);
            if (pressedFrames_) ++pressedCount_;
            captureMouse();
        }
        if (clickMode_ != kClickOnRelease && !silent_) notifyState(UIA::WindowEvent::kMouseButton, record, nullptr);
        // If the capture was not obtained, the release may never reach this control. When
        // endsPressWithoutCapture allows it, the press is then closed at once with the same event.
        endNow = tracks && !hasCapture() && endsPressWithoutCapture();
        invalidate(0);
        if (!endNow) return true;
    } else if (mouse.click != UIA::kButtonUp) {
        return result;
    }
    const bool ended = endPress(UIA::WindowEvent::kMouseButton, record);
    cancelGesture(UIA::WindowEvent::kMouseButton, record);
    return ended;
}

// Closes an open press and returns false if there is none. The state is settled first, then
// listeners are told. kToggle and kAutoRepeat send nothing here, as they have already notified on
// the press or the ticks.
bool SwitchControl::endPress(int32_t code, void* event)
{
    if (!pressed_) return false;
    // Cleared before the mouse is released, so a lost-capture event arriving during that call
    // finds no press left to end.
    pressed_ = false;
    // After a lost capture it may be another control's.
    if (hasCapture()) releaseMouse();
    bool inside = true;
    if (clickMode_ == kClickOnRelease && code == UIA::WindowEvent::kMouseButton && event != nullptr) {
        const auto* mouse = static_cast<const UIA::MouseButtonRecord*>(event);
        // Right and bottom edges lie outside: with left 10 and right 50, x = 49 is a click and x =
        // 50 is not. Only click-on-release asks this, so dragging off the switch before letting go
        // calls the click off.
        inside = mouse->x >= rect_.left && mouse->x < rect_.right && mouse->y >= rect_.top && mouse->y < rect_.bottom;
    }
    if (pressedFrames_) {
        // The second half of the flip made in onEvent: it undoes the one from the press, or is the
        // only one for click-on-release. kToggle is left out because its new state must outlast
        // the release.
        if (toggles_ && inside && clickMode_ != kToggle) state_ = state_ == 0 ? 1 : 0;
        if (pressedCount_ > 0) --pressedCount_;
    }
    if (clickMode_ == kAutoRepeat) {
        cancelTimer(0);
    } else if (inside && clickMode_ != kToggle) {
        bool handled = false;
        // A press ended without a pointer event is no click.
        if (!silent_ && event != nullptr) notifyState(code, event, &handled);
        // A listener that answers true on release takes over the link, and the opener is not
        // called. A silent switch asks nobody and goes straight to the opener.
        if (clickMode_ == kLink && !handled && !switch_detail::urlOpener(url_.c_str()))
            GP::showMessageBox(kBrowserFailedText, std::strlen(kBrowserFailedText), GP::kButtonsOK, GP::kButtonOK,
                               GP::kIconNone, nullptr);
    }
    invalidate(0);
    return true;
}

// Zeroes the counts outright instead of lowering them, because a disabled or hidden switch may not
// get the release or leave that would balance them, and would come back drawn as pressed or
// hovered.
void SwitchControl::clearPress()
{
    pressedCount_ = 0;
    hoverCount_ = 0;
    pressed_ = false;
}

void SwitchControl::setEnabled(bool enabled)
{
    // More than a shortcut: a second disable would otherwise save the disabled font as the one to
    // restore.
    if (enabled == enabled_) return;
    Control::setEnabled(enabled);
    clearPress();
    // -1 means the switch has no font of its own for the disabled state, and the current one
    // stays.
    if (disabledFontId_ != -1) {
        if (!enabled) {
            savedFontId_ = static_cast<int32_t>(panel_.fontId());
            setFontId(static_cast<uint32_t>(disabledFontId_));
        } else {
            setFontId(static_cast<uint32_t>(savedFontId_));
        }
    }
    invalidate(0);
}

void SwitchControl::setVisible(bool visible)
{
    Control::setVisible(visible);
    if (!visible) clearPress();
}

void SwitchControl::attach(ControlParent* parent)
{
    Control::attach(parent);
    if (parent == nullptr) return;
    // Sets the id it already has, this time with a manager: setPictureId passes null while there
    // is no parent.
    panel_.setPictureId(panel_.pictureId(), parent->getPictureManager(), getDefaultAlphaMode());
    panel_.resolveFont(parent->getFontManager());
    fitToPicture();
}

void SwitchControl::detach()
{
    panel_.releasePicture();
    panel_.releaseFont();
    framesPerState_ = 1;
    Control::detach();
}

// Divides the strip into equal runs, one for each look (normal, pressed, hovered), after setting
// aside the last frame if it is the disabled one. Seven frames with all three looks and a disabled
// frame give (7 - 1) / 3 = 2 frames per state. It must run again whenever the picture or one of
// the three flags changes.
void SwitchControl::computeFramesPerState()
{
    const UIA::Picture* picture = panel_.picture();
    const auto frames = picture != nullptr ? static_cast<int32_t>(picture->effectiveFrameCount()) : 0;
    if (frames < 2) {
        framesPerState_ = 1;
        return;
    }
    const int32_t looks = 1 + (pressedFrames_ ? 1 : 0) + (hoverFrames_ ? 1 : 0);
    // A strip too short for its looks still has one frame per look.
    framesPerState_ = std::max(1, (disabledFrame_ ? frames - 1 : frames) / looks);
}

// The top left corner stays put and only the size follows the panel. The frames are recounted here
// too, so callers that change the picture need no separate call.
void SwitchControl::fitToPicture()
{
    int32_t width = rect_.width();
    int32_t height = rect_.height();
    panel_.fitSize(width, height);
    setRect({rect_.left, rect_.top, rect_.left + width, rect_.top + height});
    computeFramesPerState();
}

// The looks follow each other as normal, pressed, hovered, then the single disabled frame. With 2
// frames per state, state 1 shows frame 1, pressed 3 and hovered 5; without pressed frames the
// hovered run moves up to 2 and 3. Disabled wins over pressed, and pressed over hovered. Each min
// keeps a state too large for its run on that run's last frame.
int32_t SwitchControl::currentFrame() const
{
    const UIA::Picture* picture = panel_.picture();
    const auto frames = picture != nullptr ? static_cast<int32_t>(picture->effectiveFrameCount()) : 0;
    if (frames < 2) return 0;
    if (!enabled_ && disabledFrame_) return frames - 1;
    const int32_t fps = framesPerState_;
    if (pressedCount_ > 0 && pressedFrames_) return std::min(state_ + fps, 2 * fps - 1);
    if (hoverCount_ > 0 && hoverFrames_)
        return pressedFrames_ ? std::min(state_ + 2 * fps, 3 * fps - 1) : std::min(state_ + fps, 2 * fps - 1);
    return std::min(state_, fps - 1);
}

void SwitchControl::draw(UIA::Picture& picture)
{
    const bool shifted = pressedCount_ > 0;
    if (shifted) {
        // Raising the left inset and lowering the right by the same amount moves the content
        // without resizing it: insets 4 and 4 with an offset of 1 become 5 and 3. The panel is
        // changed directly because setTextInsetLeft and its siblings would refit and invalidate in
        // the middle of drawing.
        panel_.setInsetLeft(panel_.insetLeft() + pressOffsetX_);
        panel_.setInsetTop(panel_.insetTop() + pressOffsetY_);
        panel_.setInsetRight(panel_.insetRight() - pressOffsetX_);
        panel_.setInsetBottom(panel_.insetBottom() - pressOffsetY_);
    }
    panel_.draw(picture, rect_, currentFrame(), rect_, nullptr, textHighlight_ && state_ != 0);
    // Must mirror the shift above exactly. The insets belong to the panel, so any remainder would
    // add up with each pressed draw.
    if (shifted) {
        panel_.setInsetLeft(panel_.insetLeft() - pressOffsetX_);
        panel_.setInsetTop(panel_.insetTop() - pressOffsetY_);
        panel_.setInsetRight(panel_.insetRight() + pressOffsetX_);
        panel_.setInsetBottom(panel_.insetBottom() + pressOffsetY_);
    }
}

// Like the other panel setters below, refits and repaints only when the panel reports a change.
void SwitchControl::setText(const std::string& text)
{
    if (!panel_.setText(text)) return;
    fitToPicture();
    invalidate(0);
}

void SwitchControl::setTextCStr(const char* text)
{
    setText(text != nullptr ? std::string(text) : std::string());
}

void SwitchControl::setBackgroundColor(uint32_t colour)
{
    if (!panel_.setColour(colour)) return;
    fitToPicture();
    invalidate(0);
}

void SwitchControl::setBackgroundMode(int32_t mode)
{
    if (!panel_.setFillMode(mode)) return;
    fitToPicture();
    invalidate(0);
}

void SwitchControl::setPictureId(uint32_t id)
{
    if (!panel_.setPictureId(id, parent_ != nullptr ? parent_->getPictureManager() : nullptr, getDefaultAlphaMode()))
        return;
    fitToPicture();
    invalidate(0);
}

void SwitchControl::setFontId(uint32_t id)
{
    if (!panel_.setFontId(id, parent_ != nullptr ? parent_->getFontManager() : nullptr)) return;
    fitToPicture();
    invalidate(0);
}

void SwitchControl::setTextAlignment(int32_t alignment)
{
    if (!panel_.setHorizontalAlignment(alignment)) return;
    fitToPicture();
    invalidate(0);
}

void SwitchControl::setTextInsetLeft(int32_t inset)
{
    if (inset == panel_.insetLeft()) return;
    panel_.setInsetLeft(inset);
    fitToPicture();
    invalidate(0);
}

void SwitchControl::setTextInsetRight(int32_t inset)
{
    if (inset == panel_.insetRight()) return;
    panel_.setInsetRight(inset);
    fitToPicture();
    invalidate(0);
}

void SwitchControl::setTextInsetTop(int32_t inset)
{
    if (inset == panel_.insetTop()) return;
    panel_.setInsetTop(inset);
    fitToPicture();
    invalidate(0);
}

void SwitchControl::setTextInsetBottom(int32_t inset)
{
    if (inset == panel_.insetBottom()) return;
    panel_.setInsetBottom(inset);
    fitToPicture();
    invalidate(0);
}

// Changes how many looks share the strip: six frames give 6 per state with the normal look alone,
// but 3 once pressed frames are added.
void SwitchControl::setHasPressedFrames(bool has)
{
    pressedFrames_ = has;
    computeFramesPerState();
}

void SwitchControl::setHasDisabledFrame(bool has)
{
    disabledFrame_ = has;
    computeFramesPerState();
}

void SwitchControl::setHasHoverFrames(bool has)
{
    hoverFrames_ = has;
    computeFramesPerState();
}

// Sends no notification, and does not limit the value to the frames available; currentFrame does
// that when drawing.
void SwitchControl::setState(int32_t state)
{
    if (state == state_) return;
    state_ = state;
    invalidate(0);
}

// Counts instead of storing a flag, so a press by mouse and one set from code can overlap: the
// pressed look goes only when both have ended. A surplus release is ignored, keeping the count
// from going negative.
void SwitchControl::setPressed(bool pressed)
{
    if (pressed)
        ++pressedCount_;
    else if (pressedCount_ > 0)
        --pressedCount_;
    invalidate(0);
}

void SwitchControl::setHovered(bool hovered)
{
    if (hovered)
        ++hoverCount_;
    else if (hoverCount_ > 0)
        --hoverCount_;
    invalidate(0);
}


namespace switch_detail {

constexpr uint32_t kSwitchRecordVersion = 11;
constexpr uint32_t kOldestSwitchRecord = 5;
// From here the switch keeps a text panel in place of a picture id.
constexpr uint32_t kFirstPanelRecord = 9;

} // namespace switch_detail

// Reads the base record, then one of two families of layouts: from version 9 a whole panel, before
// that only a picture id. Fields are stored as they are read, so after a false result the switch
// may hold part of the record.
bool SwitchControl::load(GP::Stream& stream)
{
    if (!Control::load(stream)) return false;
    const uint32_t version = stream.readUInt32();
    if (!stream.isGood()) return false;
    DETAIL::checkRecordVersion(version, switch_detail::kSwitchRecordVersion,
                               "libs/ovlibs/vux/core/src/controls/SwitchControl", __LINE__,
                               "Invalid Switch control resource version!");
    if (version < switch_detail::kOldestSwitchRecord) return false;
    if (version >= switch_detail::kFirstPanelRecord) {
        // The press offsets stand before the panel and exist only from version 11; an older record
        // leaves the current ones unchanged.
        if (version >= 11) {
            pressOffsetX_ = stream.readInt32();
            pressOffsetY_ = stream.readInt32();
        }
        if (!stream.isGood() || !panel_.load(stream)) return false;
        state_ = static_cast<int32_t>(stream.readUInt32());
        toggles_ = stream.readUInt8() != 0;
        hoverFrames_ = stream.readUInt8() != 0;
        pressedFrames_ = stream.readUInt8() != 0;
        disabledFrame_ = stream.readUInt8() != 0;
        leftOnly_ = stream.readUInt8() != 0;
        clickMode_ = static_cast<int32_t>(stream.readUInt32());
        repeatPeriod_ = static_cast<int32_t>(stream.readUInt32());
        repeatDelay_ = static_cast<int32_t>(stream.readUInt32());
        doubleAsClick_ = stream.readUInt8() != 0;
        if (version >= 10) url_ = DETAIL::readRecordText(stream);
        // The flags just read decide how the strip is divided, so the old count no longer holds.
        computeFramesPerState();
        return stream.isGood();
    }
    // Reads with an unused result step over fields the switch does not keep. Dropping one would
    // shift every later field.
    if (version == 5) stream.readUInt32();
    state_ = static_cast<int32_t>(stream.readUInt32());
    const uint32_t pictureId = stream.readUInt32();
    if (version == 8) {
        toggles_ = stream.readUInt8() != 0;
        hoverFrames_ = stream.readUInt8() != 0;
        pressedFrames_ = stream.readUInt8() != 0;
        disabledFrame_ = stream.readUInt8() != 0;
        leftOnly_ = stream.readUInt8() != 0;
    } else if (version == 7) {
        // Version 7 has three words and a byte to skip, 13 bytes, before flags of one byte each,
        // and one more unused byte ahead of leftOnly_.
        for (int i = 0; i < 3; ++i)
            stream.readUInt32();
        stream.readUInt8();
        toggles_ = stream.readUInt8() != 0;
        hoverFrames_ = stream.readUInt8() != 0;
        pressedFrames_ = stream.readUInt8() != 0;
        disabledFrame_ = stream.readUInt8() != 0;
        stream.readUInt8();
        leftOnly_ = stream.readUInt8() != 0;
    } else {
        // Versions 5 and 6 skip four words and store each flag as a full word, so the byte reads
        // above would misread them.
        for (int i = 0; i < 4; ++i)
            stream.readUInt32();
        toggles_ = stream.readUInt32() != 0;
        hoverFrames_ = stream.readUInt32() != 0;
        pressedFrames_ = stream.readUInt32() != 0;
        disabledFrame_ = stream.readUInt32() != 0;
        stream.readUInt32();
        leftOnly_ = stream.readUInt32() != 0;
    }
    clickMode_ = static_cast<int32_t>(stream.readUInt32());
    repeatPeriod_ = static_cast<int32_t>(stream.readUInt32());
    repeatDelay_ = static_cast<int32_t>(stream.readUInt32());
    if (version >= 7) doubleAsClick_ = stream.readUInt8() != 0;
    if (!stream.isGood()) return false;
    // These layouts name only a picture; the panel shows it.
    bool changed = panel_.setFillMode(DETAIL::PanelItem::kPictureFill);
    PictureManager* pictures = parent_ != nullptr ? parent_->getPictureManager() : nullptr;
    // The id is set even when the fill mode has already changed, as |= does not short-circuit.
    // With no parent yet the manager is null, and attach resolves the picture later.
    changed |= panel_.setPictureId(pictureId, pictures, getDefaultAlphaMode());
    if (changed) {
        fitToPicture();
        invalidate(0);
    }
    return true;
}

// Order and widths must match the version 11 path in load. A switch loaded from an older layout is
// written in the new one, its picture id now inside the panel.
bool SwitchControl::save(GP::Stream& stream)
{
    if (!Control::save(stream)) return false;
    stream.writeUInt32(switch_detail::kSwitchRecordVersion);
    stream.writeInt32(pressOffsetX_);
    stream.writeInt32(pressOffsetY_);
    if (!panel_.save(stream)) return false;
    stream.writeUInt32(static_cast<uint32_t>(state_));
    stream.writeUInt8(toggles_ ? 1 : 0);
    stream.writeUInt8(hoverFrames_ ? 1 : 0);
    stream.writeUInt8(pressedFrames_ ? 1 : 0);
    stream.writeUInt8(disabledFrame_ ? 1 : 0);
    stream.writeUInt8(leftOnly_ ? 1 : 0);
    stream.writeUInt32(static_cast<uint32_t>(clickMode_));
    stream.writeUInt32(static_cast<uint32_t>(repeatPeriod_));
    stream.writeUInt32(static_cast<uint32_t>(repeatDelay_));
    stream.writeUInt8(doubleAsClick_ ? 1 : 0);
    stream.writeString(url_);
    return stream.isGood();
}

} // namespace OV::VUX

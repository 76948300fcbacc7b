/*
 * Implements two switch buttons that open an embedded menu and stay pressed while it is up, one
 * with a drawn popup menu, the other with a list-based one. A mouse button event reaches onEvent,
 * which calls openMenu; that tells the listeners first, then marks the button pressed and shows
 * the menu. The button listens to its own menu, so a choice or a closing comes back through
 * onControlEvent, which updates the selection, passes the choice on and takes the press back. The
 * count of presses raised on opening is shared by these paths and guarded against dropping below
 * zero, since a choice and the closing after it may both lower it. Saving and loading must keep
 * the same field order.
 */
#include "vux/core/src/menus/ButtonMenuControl.h"

#include "gp/Stream.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/detail/RecordIO.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/menus/MenuHost.h"

namespace OV::VUX {

namespace {
// Versions that save writes. The caption flag exists in button records from version 2 on, so load
// skips that byte for older ones.
constexpr uint32_t kButtonMenuRecordVersion = 2;
constexpr uint32_t kButtonMenu2RecordVersion = 2;
constexpr uint32_t kButtonMenu2MenuVersion = 1;

// Whether the switch's button rule lets this press or release open the menu.
bool buttonMenuTakesButton(const SwitchControl& button, const UIA::MouseButtonRecord& mouse)
{
    return !button.isLeftButtonOnly() || mouse.button == UIA::kLeftButton;
}

// Compares the key part alone, so other bits set in the key value do not hide an Esc. A null
// record counts as no Esc.
bool buttonMenuIsEsc(void* record)
{
    const auto* key = static_cast<const UIA::KeyRecord*>(record);
    return key != nullptr && (key->key & UIA::kKeyPartMask) == UIA::kKeyEsc;
}
} // namespace

// Used by buttons whose position mode is 2, and looked up at each opening, so a change reaches
// existing buttons too. Mode 0 opens at the button's top left corner, mode 1 at its bottom left.
// The drawn menu thus covers its button by default, while the list menu hangs below it.
int32_t ButtonMenuControl::defaultPositionMode = 0;
int32_t ButtonMenuControl2::defaultPositionMode = 1;

// Drawn popup menu ------------------------------------------------------------

ButtonMenuControl::ButtonMenuControl()
{
    typeName_ = kTypeName;
    menu_.addListener(this);
}

ButtonMenuControl::~ButtonMenuControl()
{
    // Unsubscribing comes first, because closing the menu would otherwise report to a button that
    // is half destroyed.
    menu_.removeListener(this);
    if (menu_.isOpen()) menu_.closeAll();
    if (menu_.getParent() != nullptr) menu_.detach();
}

void ButtonMenuControl::setId(int32_t id)
{
    // The embedded menu carries the button's id, so both must change together.
    SwitchControl::setId(id);
    menu_.setId(id);
}

void ButtonMenuControl::openMenu(int32_t code, void* record)
{
    // Sent before the menu is placed or shown and carrying its address, so a listener can still
    // change the entries. The record is a local: its pointer must not be kept after the call.
    ButtonMenuOpeningRecord opening{{code, record}, &menu_};
    notifyListeners(ButtonMenuNotice::kOpening, &opening, true);
    const int32_t mode = positionMode_ == 2 ? defaultPositionMode : positionMode_;
    // An unknown mode leaves after the notice but before any state changes, so the button does not
    // stay pressed without a menu.
    if (mode != 0 && mode != 1) return;
    // The gesture begun here is ended by a choice or cancelled by a closing in onControlEvent. It
    // and the press count are set before the menu opens, so a notice sent while it opens would
    // find something to take back.
    beginGesture(code, record);
    pressed_ = true;
    ++pressedCount_;
    invalidate(0);
    // For a button at left 10, top 20, bottom 44, mode 0 gives (10, 20) and mode 1 gives (10, 44).
    const GP::Point at{rect_.left, mode == 0 ? rect_.top : rect_.bottom};
    // The menu captures the pointer: the release of this click reaches it, guarded.
    menu_.open(at, dynamic_cast<Form*>(parent_), true, true);
}

// While the menu is open, Esc closes it without a choice and pointer moves go to it. Button events
// are handled here just for an enabled button; the rest falls through to the switch.
bool ButtonMenuControl::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (menu_.isOpen()) {
        if (event == UIA::WindowEvent::kKeyDown && buttonMenuIsEsc(record)) {
            menu_.finish(false);
            return true;
        }
        if (event == UIA::WindowEvent::kMouseMove || event == UIA::WindowEvent::kMouseDrag) {
            pressed_ = false;
            // The button gives up the capture it may still hold from the press, then hands this
            // very move to the menu.
            if (hasCapture()) releaseMouse();
            return menu_.handleEvent(event, record, extra);
        }
    }
    if (event == UIA::WindowEvent::kMouseButton && record != nullptr && isEnabled()) {
        const auto& mouse = *static_cast<const UIA::MouseButtonRecord*>(record);
        // A press soon after one on a button near by comes as a double click: it opens the menu too.
        const bool press = mouse.click == UIA::kButtonDown || mouse.click == UIA::kDoubleClick;
        // kToggle opens on the press and kClickOnRelease on the release. Other click modes do not
        // open the menu and keep the plain switch behaviour.
        const bool opensOnPress = clickMode_ == kToggle && press;
        const bool opensOnRelease = clickMode_ == kClickOnRelease && mouse.click == UIA::kButtonUp;
        if ((opensOnPress || opensOnRelease) && !menu_.isOpen() && buttonMenuTakesButton(*this, mouse)) {
            // Calls the base Control, not SwitchControl, so the switch does not handle the click
            // as well: openMenu alone changes the pressed state and the count.
            Control::onEvent(event, record, extra);
            openMenu(UIA::WindowEvent::kMouseButton, record);
            return true;
        }
        // Swallows the other half of the click, such as the release after a kToggle press, which
        // the switch would otherwise handle as its own.
        if (clickMode_ == kToggle || clickMode_ == kClickOnRelease) return true;
    }
    return SwitchControl::onEvent(event, record, extra);
}

bool ButtonMenuControl::onControlEvent(int32_t /*controlId*/, int32_t code, void* data)
{
    if (code == PopupMenuNotice::kChosen) {
        const auto* choice = static_cast<const PopupMenuChoiceRecord*>(data);
        // A notice without a valid index is consumed, but changes neither the selection nor the
        // press.
        if (choice == nullptr || choice->index < 0) return true;
        if (choice->index != selectedIndex_) {
            selectedIndex_ = choice->index;
            invalidate(0);
        }
        // Sent even when the same item is chosen again; just the repaint above depends on a
        // change.
        ButtonMenuChoiceRecord notice{{PopupMenuNotice::kChosen, data}, selectedIndex_};
        notifyListeners(ButtonMenuNotice::kChosen, &notice, false);
        // The index counts within the menu named by the record, so the caption is read from that
        // menu. It is read after the listeners ran and shows any text they changed.
        if (captionFollowsSelection_ && choice->menu != nullptr) setText(choice->menu->getItemCaption(choice->index));
        // Takes back the press from openMenu. If a closing notice follows, it finds the count at 0
        // and leaves it there.
        if (clickMode_ == kToggle && pressedCount_ > 0) {
            --pressedCount_;
            invalidate(0);
        }
        pressed_ = false;
        releaseMouse();
        endGesture(PopupMenuNotice::kChosen, data);
        return true;
    }
    if (code == PopupMenuNotice::kClosed) {
        if (clickMode_ == kToggle && pressedCount_ > 0) {
            --pressedCount_;
            invalidate(0);
        }
        pressed_ = false;
        releaseMouse();
        // Closing cancels the gesture, where a choice ends it.
        cancelGesture(PopupMenuNotice::kClosed, data);
        return true;
    }
    return false;
}

bool ButtonMenuControl::load(GP::Stream& stream)
{
    if (!SwitchControl::load(stream)) return false;
    const uint32_t version = stream.readUInt32();
    if (!stream.isGood()) return false;
    DETAIL::checkRecordVersion(version, kButtonMenuRecordVersion, "libs/ovlibs/vux/core/src/menus/ButtonMenuControl",
                               __LINE__, "Invalid ButtonMenu control resource version!");
    // A version 1 record has no such byte, and the flag keeps the value it had.
    if (version >= 2) {
        captionFollowsSelection_ = stream.readUInt8() != 0;
        if (!stream.isGood()) return false;
    }
    return menu_.load(stream);
}

bool ButtonMenuControl::save(GP::Stream& stream)
{
    // The order is the switch's part, the version, the flag, then the menu; load reads it in the
    // same order.
    if (!SwitchControl::save(stream)) return false;
    stream.writeUInt32(kButtonMenuRecordVersion);
    stream.writeUInt8(captionFollowsSelection_ ? 1 : 0);
    return menu_.save(stream);
}

// List-based menu -------------------------------------------------------------

ButtonMenuControl2::ButtonMenuControl2()
{
    typeName_ = kTypeName;
    menu_.addListener(this);
}

ButtonMenuControl2::~ButtonMenuControl2()
{
    // Closing the menu reports to its listeners: this one is going.
    menu_.removeListener(this);
    menu_.dismiss();
}

void ButtonMenuControl2::openMenu(int32_t code, void* record)
{
    ButtonMenuOpeningRecord opening{{code, record}, &menu_};
    notifyListeners(ButtonMenuNotice::kOpening, &opening, true);
    const int32_t mode = positionMode_ == 2 ? defaultPositionMode : positionMode_;
    if (mode != 0 && mode != 1) return;
    auto* form = dynamic_cast<Form*>(parent_);
    FormManager* manager = DETAIL::formManagerOf(form);
    // Tested before the press is recorded, so a button without a form manager is not left pressed.
    // Past this point form is used without a further check.
    if (manager == nullptr) return;
    pressed_ = true;
    ++pressedCount_;
    invalidate(0);
    // The offset applies below the button alone: with left 10, bottom 44 and an offset of (2, 3)
    // the menu goes to (12, 47). The point is then converted in place from form to popup
    // coordinates.
    GP::Point at = mode == 0 ? GP::Point{rect_.left, rect_.top}
                             : GP::Point{rect_.left + offset_.x, rect_.bottom + offset_.y};
    form->formPointToPopup(at);
    menu_.openAt(at, manager);
}

bool ButtonMenuControl2::onEvent(int32_t event, void* record, intptr_t extra)
{
    // The menu counts as open while it has at least one level. The value is taken once, before
    // anything here can close or open it.
    const bool open = menu_.levelCount() > 0;
    if (open && event == UIA::WindowEvent::kKeyDown && buttonMenuIsEsc(record)) {
        menu_.dismiss();
        return true;
    }
    if (open && (event == UIA::WindowEvent::kMouseMove || event == UIA::WindowEvent::kMouseDrag)) {
        if (hasCapture()) releaseMouse();
        return menu_.handleEvent(event, record, extra);
    }
    if (event == UIA::WindowEvent::kMouseButton && record != nullptr && isEnabled()) {
        const auto& mouse = *static_cast<const UIA::MouseButtonRecord*>(record);
        // Opens on a plain press whatever the click mode is. Other button events on an enabled
        // button, including a press while the menu is open, are consumed below without reaching
        // the switch.
        if (mouse.click == UIA::kButtonDown && !open && buttonMenuTakesButton(*this, mouse)) {
            Control::onEvent(event, record, extra);
            openMenu(UIA::WindowEvent::kMouseButton, record);
            return true;
        }
        return true;
    }
    return SwitchControl::onEvent(event, record, extra);
}

// Shared by a user's choice and by selectEntry. Sub-menus and entries without a label, such as
// separators, leave the caption as it is, and so does a path that leads to no entry.
void ButtonMenuControl2::showEntryCaption(const DETAIL::MenuPath& path)
{
    if (!captionFollowsSelection_ || path.empty()) return;
    const DETAIL::MenuEntry* entry = menu_.entryAt(path);
    if (entry == nullptr || entry->getKind() == DETAIL::MenuEntry::kSubMenu) return;
    if (const auto* common = dynamic_cast<const DETAIL::CommonMenuEntry*>(entry)) setText(common->label);
}

// Selects a top-level entry from code, without sending a chosen notice itself. With three entries
// 0 to 2 are accepted; any other index returns false and changes nothing.
bool ButtonMenuControl2::selectEntry(int32_t index)
{
    if (index < 0 || index >= menu_.entryCount({})) return false;
    selectedEntry_ = index;
    chosenPath_ = {index};
    showEntryCaption(chosenPath_);
    invalidate(0);
    return true;
}

bool ButtonMenuControl2::onControlEvent(int32_t /*controlId*/, int32_t code, void* data)
{
    const auto* notice = static_cast<const MenuPathNoticeRecord*>(data);
    // Stands in when the notice has no record or no path, so the cases below can test for an empty
    // path instead of null. It must live as long as the reference to it.
    const DETAIL::MenuPath empty;
    const DETAIL::MenuPath& path = notice != nullptr && notice->path != nullptr ? *notice->path : empty;
    switch (code) {
    case MenuControlNotice::kActivated: {
        chosenPath_ = path;
        bool opensSubMenu = false;
        if (!path.empty()) {
            // The selection is kept as the top-level index: for the path {2, 1} it is 2, while
            // chosenPath_ holds the full way. An index beyond the present entries falls back to 0.
            selectedEntry_ = path.front() < menu_.entryCount({}) ? path.front() : 0;
            opensSubMenu = menu_.entryKind(path) == DETAIL::MenuEntry::kSubMenu;
            showEntryCaption(path);
            notifyListeners(ButtonMenuNotice::kChosen, data, true);
        }
        // Activating a sub-menu keeps the button pressed, since the menu goes on. The entry's kind
        // was read before the listeners ran, so their changes to the menu do not affect this test.
        if (clickMode_ == kToggle && !opensSubMenu && pressedCount_ > 0) {
            --pressedCount_;
            invalidate(0);
        }
        releaseMouse();
        return true;
    }
    case MenuControlNotice::kLevelOpening:
        // Set as a level opens and reset when the one with the empty path goes, so closing a
        // sub-menu leaves it at 1.
        state_ = 1;
        invalidate(0);
        notifyListeners(MenuControlNotice::kLevelDestroyed, data, true);
        return false;
    case MenuControlNotice::kLevelDestroyed:
        // The empty path stands for the top level, whose end means that the whole menu is gone.
        // The count may already be 0 if an activation lowered it.
        if (path.empty()) {
            state_ = 0;
            if (pressedCount_ > 0) --pressedCount_;
            endPress(MenuControlNotice::kLevelDestroyed, nullptr);
            invalidate(0);
        }
        notifyListeners(MenuControlNotice::kHovered, data, true);
        return true;
    default: return false;
    }
}

bool ButtonMenuControl2::load(GP::Stream& stream)
{
    if (!SwitchControl::load(stream)) return false;
    const uint32_t version = stream.readUInt32();
    if (!stream.isGood()) return false;
    if (version >= 2) {
        captionFollowsSelection_ = stream.readUInt8() != 0;
        if (!stream.isGood()) return false;
    }
    // The qualified call reads just the menu's Control part; the version and the entries that
    // follow are read here, as save wrote them.
    if (!menu_.Control::load(stream)) return false;
    const uint32_t menuVersion = stream.readUInt32();
    if (!stream.isGood()) return false;
    DETAIL::checkRecordVersion(menuVersion, kButtonMenu2MenuVersion, "libs/ovlibs/vux/core/src/menus/ButtonMenuControl",
                               __LINE__, "Invalid PopupMenu control resource version!");
    // The embedded menu keeps the id every popup menu control has.
    menu_.setId(PopupMenuControlBase::kControlId);
    const uint32_t count = stream.readUInt32();
    // Checking the stream on each turn ends the loop at the first failed read, even if the stored
    // count promises more entries.
    for (uint32_t i = 0; i < count && stream.isGood(); ++i) {
        const uint8_t separator = stream.readUInt8();
        if (!stream.isGood()) return false;
        // A nonzero byte is a separator and has no further fields; after a zero come the label and
        // the command id.
        if (separator != 0) {
            menu_.addMenuEntry({}, std::make_unique<DETAIL::SeparatorMenuEntry>());
            continue;
        }
        std::string label = DETAIL::readRecordText(stream);
        const int32_t id = stream.readInt32();
        if (!stream.isGood()) return false;
        menu_.addMenuEntry({}, std::make_unique<DETAIL::CommonMenuEntry>(std::move(label), id));
    }
    return stream.isGood();
}

bool ButtonMenuControl2::save(GP::Stream& stream)
{
    if (!SwitchControl::save(stream)) return false;
    stream.writeUInt32(kButtonMenu2RecordVersion);
    stream.writeUInt8(captionFollowsSelection_ ? 1 : 0);
    if (!menu_.Control::save(stream)) return false;
    stream.writeUInt32(kButtonMenu2MenuVersion);
    // Writes the count and then the top-level entries. For a label, a separator and a label it
    // stores 3 and the marker bytes 0, 1, 0, each 0 followed by its text and id.
    const int32_t count = menu_.entryCount({});
    stream.writeUInt32(static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const DETAIL::MenuEntry* entry = menu_.entryAt({i});
        const auto* common = dynamic_cast<const DETAIL::CommonMenuEntry*>(entry);
        if (common == nullptr) {
            stream.writeUInt8(1);
            continue;
        }
        stream.writeUInt8(0);
        stream.writeString(common->label);
        stream.writeInt32(common->getCommandId());
    }
    // The single writes are not checked one by one; the stream's state at the end decides the
    // result.
    return stream.isGood();
}

} // namespace OV::VUX

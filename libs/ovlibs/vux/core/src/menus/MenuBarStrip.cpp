/*
 * Turns a menu bar into a row of title cells and steers one drop-down through a shared presenter.
 * Window events enter at handleWindowEvent, go to the mouse, key or modifier handler, and end in
 * openDropDown, closeDropDown or setActive. The state is open_, focused_ and active_; the first
 * two index titles_, so a new bar has to close its drop-down before the titles are rebuilt.
 * Changes of look just set a flag, which takeDirty hands out once to whoever redraws.
 */
#include "vux/core/src/menus/MenuBarStrip.h"

#include "uia/KeyCodes.h"
#include "uia/MenuPresenter.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/frames/WindowingFrame.h"
#include "vux/core/src/menus/PopupMenu.h"
#include "vux/core/src/menus/ToolkitMenuPresenter.h"
#include "vux/resource/ResourceManager.h"

namespace OV::VUX {

namespace menu_bar_strip_detail {

constexpr int32_t kFirstTitleLeft = 4;
constexpr int32_t kTitlePadding = 8;
constexpr int32_t kVerticalPadding = 4;
// Without a font a title is this wide per byte of its text.
constexpr int32_t kFallbackCharWidth = 7;
constexpr uint32_t kBottomLineColour = 0xFF808080;
constexpr uint32_t kF10 = UIA::keyF(10);

// The keys that only modify others: they neither use nor end the bar's keyboard.
bool isModifierKey(uint32_t code)
{
    return code == 0 || code == UIA::kKeyShiftKey || code == UIA::kKeyCtrlKey || code == UIA::kKeyCapsLock;
}

} // namespace menu_bar_strip_detail

// The font comes first, since setMenuBar measures the titles with it. A line height of 14 gives a
// strip of 14 + 2 * 4 = 22; without a font the height keeps its default.
MenuBarStrip::MenuBarStrip(ToolkitMenuPresenter& presenter, UIA::MenuHost& host, WindowingFrame& frame,
                           const UIA::HMenuBar& menuBar)
    : presenter_(presenter), host_(host), frame_(frame)
{
    font_.setId(PopupMenu::defaultFontId());
    if (ResourceManager* resources = frame.getResourceManager()) font_.resolve(resources->getFontManager());
    if (const Font* font = font_.get()) height_ = font->getLineHeight() + 2 * menu_bar_strip_detail::kVerticalPadding;
    setMenuBar(menuBar);
}

MenuBarStrip::~MenuBarStrip() { font_.release(); }

// The drop-down closes while open_ still refers to the old titles. focused_ may stay stale,
// because F10, Alt and openDropDown set it anew before the bar uses it.
void MenuBarStrip::setMenuBar(const UIA::HMenuBar& menuBar)
{
    closeDropDown();
    menuBar_ = menuBar;
    active_ = false;
    layout();
    markDirty();
}

// Cells lie edge to edge with the padding inside them. Text widths of 30 and 40 give the cells 4
// to 50 and 50 to 106.
void MenuBarStrip::layout()
{
    titles_.clear();
    int32_t left = menu_bar_strip_detail::kFirstTitleLeft;
    for (int32_t position = 0; position < menuBar_.itemCount(); ++position) {
        const std::optional<UIA::MenuItem> item = menuBar_.item(position);
        // Skipped items leave no gap, so an index into titles_ can differ from the position in the
        // bar. That is why a title carries its own menu and command.
        if (!item || item->kind == UIA::MenuItem::Kind::kSeparator) continue;
        Title title;
        // Text after a tab is left out of the title. Without a tab, find returns npos and substr
        // keeps the whole text.
        title.text = item->text.substr(0, item->text.find('\t'));
        if (item->kind == UIA::MenuItem::Kind::kSubMenu) title.menu = UIA::HMenu(item->subMenu);
        title.command = item->command;
        const Font* font = font_.get();
        const int32_t textWidth = font != nullptr ? font->getTextWidth(title.text)
                                                  : int32_t(title.text.size()) * menu_bar_strip_detail::kFallbackCharWidth;
        title.left = left;
        title.right = left + textWidth + 2 * menu_bar_strip_detail::kTitlePadding;
        left = title.right;
        titles_.push_back(std::move(title));
    }
}

int32_t MenuBarStrip::titleAt(int32_t x) const
{
    // The right edge is exclusive, so an edge shared by two cells belongs to the right one.
    for (size_t i = 0; i < titles_.size(); ++i)
        if (x >= titles_[i].left && x < titles_[i].right) return int32_t(i);
    return -1;
}

FormManager* MenuBarStrip::formManager() const { return dynamic_cast<FormManager*>(frame_.getFormManager()); }

void MenuBarStrip::draw(UIA::Picture& picture) const
{
    const int32_t width = picture.width();
    if (width <= 0 || picture.height() <= 0) return;
    UIA::PictureStateGuard guard(picture, {0, 0, width, height_});
    picture.fillRect(0, 0, width, height_, PopupMenu::defaultBackground());
    picture.drawHLine(0, height_ - 1, width, menu_bar_strip_detail::kBottomLineColour);
    const Font* font = font_.get();
    const int32_t top = font != nullptr ? (height_ - font->getLineHeight()) / 2 : 0;
    for (size_t i = 0; i < titles_.size(); ++i) {
        const Title& title = titles_[i];
        // An open title is lit even when the mouse opened it and the bar lacks the keyboard.
        const bool lit = int32_t(i) == open_ || (active_ && int32_t(i) == focused_);
        if (lit) picture.fillRect(title.left, 1, title.right - title.left, height_ - 2, PopupMenu::defaultHighlight());
        if (font == nullptr) continue;
        const int32_t x = title.left + menu_bar_strip_detail::kTitlePadding;
        font->drawText(picture, x, top, title.right - x, height_ - top, title.text);
    }
}

bool MenuBarStrip::takeDirty()
{
    const bool dirty = dirty_;
    dirty_ = false;
    return dirty;
}

bool MenuBarStrip::handleWindowEvent(int32_t code, void* record)
{
    namespace E = UIA::WindowEvent;
    // Handled before the null check because it needs no record. With a drop-down open, active_ is
    // left for dropDownClosed to settle.
    if (code == E::kFocusLost) {
        // The keyboard went elsewhere: the bar no longer has it.
        altArmed_ = false;
        if (open_ < 0) setActive(false, focused_);
        return false;
    }
    if (record == nullptr) return false;
    switch (code) {
    case E::kMouseButton: return mouseButton(*static_cast<const UIA::MouseButtonRecord*>(record));
    case E::kMouseMove:
    case E::kMouseDrag: return mouseMove(*static_cast<const UIA::MouseMoveRecord*>(record));
    case E::kKeyDown: return keyDown(*static_cast<const UIA::KeyRecord*>(record));
    // Reported as not taken although the bar acts on it, so the forms can follow the modifiers
    // too.
    case E::kModifiersChanged:
        modifiersChanged(static_cast<const UIA::ModifiersRecord*>(record)->modifiers);
        return false;
    default: return false;
    }
}

bool MenuBarStrip::mouseButton(const UIA::MouseButtonRecord& mouse)
{
    // A mouse button used while Alt is held means that Alt was not pressed alone.
    altArmed_ = false;
    if (mouse.y < 0 || mouse.y >= height_) {
        // A press among the forms ends the bar's keyboard; an open menu closes itself.
        if (open_ < 0 && active_ && mouse.click != UIA::kButtonUp) setActive(false, focused_);
        return false;
    }
    if (mouse.click == UIA::kButtonUp || mouse.button != UIA::kLeftButton) return true;
    const int32_t hit = titleAt(mouse.x);
    // A press on the open title closes it again, and so does one beside the titles.
    if (hit < 0 || hit == open_) {
        closeDropDown();
        setActive(false, focused_);
        return true;
    }
    openDropDown(hit, false);
    return true;
}

bool MenuBarStrip::mouseMove(const UIA::MouseMoveRecord& mouse)
{
    if (mouse.y < 0 || mouse.y >= height_) return false;
    const int32_t hit = titleAt(mouse.x);
    // Crossing a part of the strip without a title leaves the open menu as it is.
    if (open_ >= 0 && hit >= 0 && hit != open_) openDropDown(hit, false);
    return true;
}

// Alt held alone arms the bar, and the change to nothing held fires it. With Alt and Ctrl down
// together, held equals neither case and the bar is disarmed.
void MenuBarStrip::modifiersChanged(uint32_t modifiers)
{
    const uint32_t held = modifiers & (UIA::kKeyShift | UIA::kKeyCtrl | UIA::kKeyAlt | UIA::kKeyWin);
    if (held == UIA::kKeyAlt) {
        altArmed_ = true;
        return;
    }
    if (held == 0 && altArmed_) {
        if (open_ >= 0) {
            closeDropDown();
            setActive(false, focused_);
        } else {
            setActive(!active_, 0);
        }
    }
    altArmed_ = false;
}

bool MenuBarStrip::keyDown(const UIA::KeyRecord& key)
{
    const uint32_t code = key.key & UIA::kKeyPartMask;
    const uint32_t modifiers = key.key & (UIA::kKeyShift | UIA::kKeyCtrl | UIA::kKeyAlt | UIA::kKeyWin);
    // Modifier keys leave before altArmed_ is cleared; another key means that Alt serves a chord.
    if (menu_bar_strip_detail::isModifierKey(code)) return false;
    altArmed_ = false;
    if (titles_.empty()) return false;
    // Caps Lock is no modifier of F10.
    if ((key.key & ~UIA::kKeyCapsLockOn) == menu_bar_strip_detail::kF10) {
        if (active_ || open_ >= 0) {
            closeDropDown();
            setActive(false, focused_);
        } else {
            setActive(true, 0);
        }
        return true;
    }
    if (open_ >= 0) return dropDownKey(code, modifiers);
    if (!active_) return false;
    // Chords are the accelerators' and the forms'.
    if ((modifiers & (UIA::kKeyCtrl | UIA::kKeyAlt)) != 0) {
        setActive(false, focused_);
        return false;
    }
    const int32_t count = int32_t(titles_.size());
    switch (code) {
    // Adding count - 1 steps left without a negative remainder: with 3 titles, 0 goes to (0 + 2) %
    // 3 = 2. count is not zero here, as an empty bar has returned above.
    case UIA::kKeyLeft: setActive(true, (focused_ + count - 1) % count); return true;
    case UIA::kKeyRight: setActive(true, (focused_ + 1) % count); return true;
    case UIA::kKeyDown:
    case UIA::kKeyEnter: openDropDown(focused_, true); return true;
    case UIA::kKeyEsc: setActive(false, focused_); return true;
    // The key ends the bar's keyboard and still goes on to the forms.
    default: setActive(false, focused_); return false;
    }
}

// Needs open_ to be a valid title. When the presenter has no menu, the bar lets go and passes the
// key on.
bool MenuBarStrip::dropDownKey(uint32_t code, uint32_t modifiers)
{
    PopupMenu* menu = presenter_.openMenu();
    if ((modifiers & (UIA::kKeyCtrl | UIA::kKeyAlt)) != 0 || menu == nullptr) {
        closeDropDown();
        setActive(false, focused_);
        return false;
    }
    const int32_t count = int32_t(titles_.size());
    switch (code) {
    case UIA::kKeyUp: menu->moveHighlight(-1); return true;
    case UIA::kKeyDown: menu->moveHighlight(1); return true;
    case UIA::kKeyLeft: openDropDown((open_ + count - 1) % count, true); return true;
    case UIA::kKeyRight: openDropDown((open_ + 1) % count, true); return true;
    case UIA::kKeyEnter:
        // A greyed or no highlighted item closes the menu without a command.
        menu->finish(true);
        return true;
    case UIA::kKeyEsc:
        // finish can come back into dropDownClosed, which would clear active_. The flag must
        // therefore stand around the call, so that Esc returns to the title.
        keepFocusOnClose_ = true;
        menu->finish(false);
        keepFocusOnClose_ = false;
        return true;
    // Other keys are swallowed, so the forms do not react behind an open menu.
    default: return true;
    }
}

void MenuBarStrip::openDropDown(int32_t index, bool fromKeyboard)
{
    if (index < 0 || index >= int32_t(titles_.size())) return;
    // A copy, because the host's command may replace the bar and with it titles_.
    const Title title = titles_[size_t(index)];
    FormManager* manager = formManager();
    closeDropDown();
    if (title.menu.handle() == 0) {
        // A command on the bar itself.
        setActive(false, index);
        host_.menuCommand(title.command);
        return;
    }
    focused_ = index;
    active_ = fromKeyboard || active_;
    markDirty();
    // The forms' coordinates start below the strip: the menu opens at their top.
    if (manager == nullptr || !presenter_.openIn(*manager, host_, title.menu, {title.left, 0})) return;
    // Set only once the menu is open. Until then open_ is -1, so a late close notice for the
    // previous menu changes nothing.
    open_ = index;
    if (fromKeyboard)
        if (PopupMenu* menu = presenter_.openMenu()) menu->moveHighlight(1);
}

// open_ is cleared before closeMenu, which makes dropDownClosed return at once and leaves active_
// to the caller. The host check spares a menu that the shared presenter shows for another window.
void MenuBarStrip::closeDropDown()
{
    if (open_ < 0) return;
    open_ = -1;
    markDirty();
    if (presenter_.openHost() == &host_) presenter_.closeMenu();
}

// Has an effect only for closes that closeDropDown did not start, such as a choice or a cancel in
// the menu.
void MenuBarStrip::dropDownClosed()
{
    if (open_ < 0) return;
    open_ = -1;
    if (!keepFocusOnClose_) active_ = false;
    markDirty();
}

void MenuBarStrip::setActive(bool active, int32_t focused)
{
    if (active == active_ && focused == focused_) return;
    active_ = active;
    focused_ = focused;
    markDirty();
}

} // namespace OV::VUX

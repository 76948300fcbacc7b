/*
 * Turns a windowing-layer menu into a drawn popup, shows it in the popup layer of the window's
 * form manager and hands the chosen command back to the window. openPopup leads to openIn, which
 * drops the previous menu, converts the new one and listens to it. onControlEvent then queues a
 * choice in chosen_, and deliverChosen sends it to the host. menu_, menuHost_ and manager_
 * describe the one open menu: openIn sets them together and dropMenu clears them. Hosts are held
 * by address here, so forgetHost must run before a host is destroyed.
 */
#include "vux/core/src/menus/ToolkitMenuPresenter.h"

#include "uia/Application.h"
#include "uia/Window.h"
#include "uia/WindowImpl.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/WindowingFrame.h"
#include "vux/core/src/menus/MenuBarStrip.h"
#include "vux/core/src/menus/PopupMenu.h"

#include <algorithm>

namespace OV::VUX {

ToolkitMenuPresenter::ToolkitMenuPresenter() : self_(std::make_shared<ToolkitMenuPresenter*>(this)) {}

// The shared cell is nulled first, so a job still waiting in the loop finds null. The frames then
// let go of their strips before strips_ deletes them.
ToolkitMenuPresenter::~ToolkitMenuPresenter()
{
    *self_ = nullptr;
    dropMenu();
    for (const std::unique_ptr<MenuBarStrip>& strip : strips_)
        if (strip->frame().menuBarStrip() == strip.get()) strip->frame().setMenuBarStrip(nullptr);
}

WindowingFrame* ToolkitMenuPresenter::frameOf(UIA::MenuHost& host)
{
    // Both casts may give null: the first for a host that is not a WindowImplBase, the second for
    // a window whose owner is not a toolkit frame.
    auto* impl = dynamic_cast<UIA::DETAIL::WindowImplBase*>(&host);
    return impl != nullptr ? dynamic_cast<WindowingFrame*>(impl->owner()) : nullptr;
}

MenuBarStrip* ToolkitMenuPresenter::stripOf(const UIA::MenuHost& host) const
{
    for (const std::unique_ptr<MenuBarStrip>& strip : strips_)
        if (&strip->host() == &host) return strip.get();
    return nullptr;
}

void ToolkitMenuPresenter::showMenuBar(UIA::MenuHost& host, const UIA::HMenuBar& menuBar)
{
    WindowingFrame* frame = frameOf(host);
    if (frame == nullptr) return;
    MenuBarStrip* strip = stripOf(host);
    // A new bar for a host that already has a strip only replaces the strip's content, so the
    // window keeps its size.
    if (strip != nullptr && menuBar.handle() != 0) {
        strip->setMenuBar(menuBar);
        frame->invalidateWindow();
        return;
    }
    // With a bar or without, the forms keep their room: the window grows or shrinks by the strip.
    const UIA::Size client = frame->getClientSize();
    if (strip != nullptr) {
        if (menuHost_ == &host) dropMenu();
        // The frame holds a plain pointer to the strip, so it is cleared before the erase deletes
        // the strip.
        frame->setMenuBarStrip(nullptr);
        strips_.erase(std::find_if(strips_.begin(), strips_.end(),
                                   [strip](const std::unique_ptr<MenuBarStrip>& held) { return held.get() == strip; }));
    } else if (menuBar.handle() != 0) {
        strips_.push_back(std::make_unique<MenuBarStrip>(*this, host, *frame, menuBar));
        frame->setMenuBarStrip(strips_.back().get());
    } else {
        return;
    }
    // Must come after the strip was added or removed: the client size was read before that change
    // and is put back here.
    frame->setClientSize(client);
    frame->invalidateWindow();
}

void ToolkitMenuPresenter::forgetHost(UIA::MenuHost& host)
{
    if (menuHost_ == &host) dropMenu();
    // A queued command left behind would make deliverChosen call a host that is gone.
    std::erase_if(chosen_, [&host](const Chosen& chosen) { return chosen.host == &host; });
    if (MenuBarStrip* strip = stripOf(host)) {
        if (strip->frame().menuBarStrip() == strip) strip->frame().setMenuBarStrip(nullptr);
        strips_.erase(std::find_if(strips_.begin(), strips_.end(),
                                   [strip](const std::unique_ptr<MenuBarStrip>& held) { return held.get() == strip; }));
    }
}

// Reached from the closed notice and from dropMenu. The parent check keeps a late call from
// closing another popup that has taken the layer.
void ToolkitMenuPresenter::takeOutOfLayer()
{
    // The menu was put in the layer by hand: it is taken out by hand too,
    // unless the layer already let it go.
    if (manager_ == nullptr || menu_ == nullptr || menu_->getParent() != &manager_->getPopupForm()) return;
    manager_->closePopup();
    // A closed layer's marks are dropped: the forms under the menu paint again.
    manager_->setWholeWindowDirty();
}

void ToolkitMenuPresenter::dropMenu()
{
    menuHost_ = nullptr;
    if (menu_ == nullptr) return;
    // The listener goes before closeAll, so the closed notice of this menu does not come back
    // here; takeOutOfLayer is therefore called directly below.
    menu_->removeListener(this);
    if (menu_->isOpen()) menu_->closeAll();
    takeOutOfLayer();
    manager_ = nullptr;
    // The move leaves menu_ null, so a second dropMenu returns early.
    retired_.push_back(std::move(menu_));
}

std::unique_ptr<PopupMenu> ToolkitMenuPresenter::convert(const UIA::HMenu& menu)
{
    auto converted = std::make_unique<PopupMenu>();
    for (int32_t position = 0; position < menu.itemCount(); ++position) {
        const std::optional<UIA::MenuItem> item = menu.item(position);
        if (!item) continue;
        if (item->kind == UIA::MenuItem::Kind::kSeparator) {
            converted->addSeparator();
            continue;
        }
        // The shortcut's text after the tab is not shown.
        const std::string label = item->text.substr(0, item->text.find('\t'));
        // For "Copy\tCtrl+C" the label is "Copy"; without a tab, find gives npos and the whole
        // text stays. The returned index is used below instead of position, because skipped items
        // make the two differ.
        const int32_t index = converted->addItem(label, item->command);
        if (!item->isEnabled()) converted->setSeparator(index, true);
        if ((item->flags & UIA::kMenuItemChecked) != 0) converted->setItemChecked(index, 1);
        if (item->kind == UIA::MenuItem::Kind::kSubMenu) {
            std::unique_ptr<PopupMenu> sub = convert(UIA::HMenu(item->subMenu));
            // An empty sub-menu cannot open.
            if (sub->itemCount() == 0)
                converted->setSeparator(index, true);
            else
                converted->setSubMenu(index, std::move(sub));
        }
    }
    return converted;
}

bool ToolkitMenuPresenter::openIn(FormManager& manager, UIA::MenuHost& host, const UIA::HMenu& menu,
                                  UIA::Point windowPoint)
{
    dropMenu();
    // This also deletes the menu that dropMenu has just retired.
    retired_.clear();
    // The window greys and checks its items before they are read.
    host.menuOpening(menu);
    for (int32_t position = 0; position < menu.itemCount(); ++position) {
        const std::optional<UIA::MenuItem> item = menu.item(position);
        if (item && item->kind == UIA::MenuItem::Kind::kSubMenu) host.menuOpening(UIA::HMenu(item->subMenu));
    }
    menu_ = convert(menu);
    menuHost_ = &host;
    manager_ = &manager;
    // Listener, host and manager are in place before showPopup, so dropMenu can undo the whole
    // opening when it fails.
    menu_->addListener(this);
    if (!manager.showPopup(menu_.get())) {
        dropMenu();
        return false;
    }
    // Shown by hand: the popup layer already holds it.
    Form& layer = manager.getPopupForm();
    // From window to layer coordinates: the point (120, 40) with a popup origin of (100, 30) opens
    // at (20, 10).
    UIA::Point at = windowPoint;
    at.x -= manager.getPopupOrigin().x;
    at.y -= manager.getPopupOrigin().y;
    menu_->open(at, &layer, false, true);
    return true;
}

void ToolkitMenuPresenter::openPopup(UIA::MenuHost& host, const UIA::HMenu& menu, UIA::Point screenPoint)
{
    WindowingFrame* frame = frameOf(host);
    auto* manager = frame != nullptr ? dynamic_cast<FormManager*>(frame->getFormManager()) : nullptr;
    if (manager == nullptr) return;
    UIA::Point origin{0, 0};
    // The client corner in screen coordinates is subtracted below: a screen point (500, 400) with
    // the corner at (480, 350) becomes (20, 50) in the window.
    frame->clientToScreen(origin);
    openIn(*manager, host, menu, {screenPoint.x - origin.x, screenPoint.y - origin.y});
}

void ToolkitMenuPresenter::deliverChosen()
{
    // A command may open a dialog whose menus choose again: taken one at a time.
    while (!chosen_.empty()) {
        // Copied and erased before the call, because the command may add, deliver or forget
        // entries of chosen_ while it runs.
        const Chosen next = chosen_.front();
        chosen_.erase(chosen_.begin());
        next.host->menuCommand(next.command);
    }
}

bool ToolkitMenuPresenter::onControlEvent(int32_t /*controlId*/, int32_t code, void* data)
{
    if (code == PopupMenuNotice::kChosen && menuHost_ != nullptr) {
        const auto* choice = static_cast<const PopupMenuChoiceRecord*>(data);
        // The index counts within the menu named by the record, which need not be the root menu. A
        // choice without an item is taken as handled and queues nothing.
        const PopupMenu::Item* item = choice->menu != nullptr ? choice->menu->getItem(choice->index) : nullptr;
        if (item == nullptr) return true;
        chosen_.push_back({menuHost_, static_cast<int32_t>(item->id)});
        UIA::Application* application = UIA::Application::instance();
        // Without an application, or off its loop thread, the command runs at once instead of as a
        // posted job.
        if (application == nullptr || !application->isLoopThread()) {
            deliverChosen();
            return true;
        }
        // The job holds its own share of self_, so the cell outlives the presenter. A job whose
        // commands were already delivered by an earlier one finds the queue empty.
        application->postJob([self = self_] {
            if (*self != nullptr) (*self)->deliverChosen();
        });
        return true;
    }
    if (code == PopupMenuNotice::kClosed) {
        takeOutOfLayer();
        // menuHost_ stays set after a close until dropMenu, so the host's strip can still be found
        // here.
        if (MenuBarStrip* strip = menuHost_ != nullptr ? stripOf(*menuHost_) : nullptr) strip->dropDownClosed();
        return true;
    }
    return false;
}

} // namespace OV::VUX

#pragma once
// Shows the windowing layer's menus with the toolkit's drawing: a window's
// menu bar as a strip above its forms (MenuBarStrip), drop-down and context
// menus as drawn popup menus in the popup layer of its window's form manager.
// The window is asked to update the items first, and a chosen item goes back
// to it as its command. UI thread.

#include "uia/MenuPresenter.h"
#include "vux/core/src/controls/ControlEvents.h"

#include <memory>
#include <vector>

namespace OV::VUX {

class FormManager;
class MenuBarStrip;
class PopupMenu;
class WindowingFrame;

class ToolkitMenuPresenter : public UIA::MenuPresenter, public ControlListener {
public:
    ToolkitMenuPresenter();
    ~ToolkitMenuPresenter() override;

    void showMenuBar(UIA::MenuHost& host, const UIA::HMenuBar& menuBar) override;
    void openPopup(UIA::MenuHost& host, const UIA::HMenu& menu, UIA::Point screenPoint) override;
    void forgetHost(UIA::MenuHost& host) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    // The point is in the manager's coordinates. False when the menu could not be shown.
    bool openIn(FormManager& manager, UIA::MenuHost& host, const UIA::HMenu& menu, UIA::Point windowPoint);
    // Closes the open menu without a choice.
    void closeMenu() { dropMenu(); }
    UIA::MenuHost* openHost() const { return menuHost_; }
    // The bar shown for the host; null for none.
    MenuBarStrip* stripOf(const UIA::MenuHost& host) const;
    // The toolkit frame of a window; null for other windows.
    static WindowingFrame* frameOf(UIA::MenuHost& host);
    // The drawn menu for a windowing-layer menu: greyed items cannot be chosen.
    static std::unique_ptr<PopupMenu> convert(const UIA::HMenu& menu);

    PopupMenu* openMenu() const { return menu_.get(); }

    // Runs the commands chosen so far (what a posted job does).
    void deliverChosen();

private:
    void dropMenu();
    void takeOutOfLayer();

    struct Chosen {
        UIA::MenuHost* host;
        int32_t command;
    };

    std::unique_ptr<PopupMenu> menu_;
    UIA::MenuHost* menuHost_ = nullptr;
    FormManager* manager_ = nullptr;
    // A menu may go while its own event runs: deleted at the next opening.
    std::vector<std::unique_ptr<PopupMenu>> retired_;
    std::vector<std::unique_ptr<MenuBarStrip>> strips_;
    // A command runs once the menu is gone, from the loop, as a system's menu
    // sends it; hosts that go first drop theirs.
    std::vector<Chosen> chosen_;
    // Null once the presenter is gone: a job posted for it then does nothing.
    std::shared_ptr<ToolkitMenuPresenter*> self_;
};

} // namespace OV::VUX

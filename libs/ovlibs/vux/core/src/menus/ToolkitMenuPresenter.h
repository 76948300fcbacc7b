#pragma once
// Shows the windowing layer's drop-down and context menus with the toolkit's
// drawn popup menus: a menu opens in the popup layer of its window's form
// manager, the window is asked to update the items first, and a chosen item
// goes back to it as its command. It draws no menu bar.

#include "uia/MenuPresenter.h"
#include "vux/core/src/controls/ControlEvents.h"

#include <memory>
#include <vector>

namespace OV::VUX {

class FormManager;
class PopupMenu;

class ToolkitMenuPresenter : public UIA::MenuPresenter, public ControlListener {
public:
    ToolkitMenuPresenter();
    ~ToolkitMenuPresenter() override;

    void showMenuBar(UIA::MenuHost& host, const UIA::HMenuBar& menuBar) override;
    void openPopup(UIA::MenuHost& host, const UIA::HMenu& menu, UIA::Point screenPoint) override;
    void forgetHost(UIA::MenuHost& host) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    // The point is in the manager's window coordinates.
    void openIn(FormManager& manager, UIA::MenuHost& host, const UIA::HMenu& menu, UIA::Point windowPoint);
    // The drawn menu for a windowing-layer menu: greyed items cannot be chosen.
    static std::unique_ptr<PopupMenu> convert(const UIA::HMenu& menu);

    PopupMenu* openMenu() const { return menu_.get(); }

private:
    void dropMenu();

    std::unique_ptr<PopupMenu> menu_;
    UIA::MenuHost* menuHost_ = nullptr;
    FormManager* manager_ = nullptr;
    // A menu may go while its own event runs: deleted at the next opening.
    std::vector<std::unique_ptr<PopupMenu>> retired_;
};

} // namespace OV::VUX

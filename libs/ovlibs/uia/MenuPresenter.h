#pragma once
// Menus have no native look here: the toolkit installs a presenter that
// shows a window's menu bar and opens drop-down and context menus, and
// reports back to the window through its `MenuHost`.

#include "uia/Geometry.h"
#include "uia/Menu.h"

namespace OV::UIA {

// The window a shown menu belongs to.
class MenuHost {
public:
    virtual ~MenuHost() = default;
    // Before a menu opens, so that its items can be updated.
    virtual void menuOpening(const HMenu& menu) = 0;
    // An item was chosen.
    virtual void menuCommand(int32_t command) = 0;
};

class MenuPresenter {
public:
    virtual ~MenuPresenter() = default;
    // A menu bar without a handle takes the host's bar away.
    virtual void showMenuBar(MenuHost& host, const HMenuBar& menuBar) = 0;
    virtual void openPopup(MenuHost& host, const HMenu& menu, Point screenPoint) = 0;
    // The host goes away: nothing of it may be called any more.
    virtual void forgetHost(MenuHost& host) = 0;
};

// On the UI thread; null while none is installed (menus are then not shown).
void setMenuPresenter(MenuPresenter* presenter);
MenuPresenter* menuPresenter();

} // namespace OV::UIA

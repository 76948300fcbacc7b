#pragma once
// What windows ask of the application object: events they offer it, its quit
// request, the main window it knows, its accelerators and the presenter that
// shows menus. The application installs itself; without one, windows offer
// nothing further and a closed main window quits nothing.

#include <cstdint>

namespace OV::UIA {

class WindowBase;

class WindowApplication {
public:
    virtual ~WindowApplication() = default;
    // Events a window did not handle (keys, commands, menus) and the events
    // meant for the application alone; `extra` is the window for 10002 and drags.
    virtual bool handleWindowEvent(int32_t code, void* data, WindowBase* window) = 0;
    virtual bool quitRequested() const = 0;
    virtual bool quit() = 0;
    // The main window registers itself once its native window exists.
    virtual void setMainWindow(WindowBase* window) = 0;
    virtual WindowBase* mainWindow() const = 0;
    // The command of an accelerator key value; 0 for none.
    virtual int32_t lookupAccelerator(uint32_t key) const = 0;
};

// UI thread.
WindowApplication* windowApplication();
void setWindowApplication(WindowApplication* application);

} // namespace OV::UIA

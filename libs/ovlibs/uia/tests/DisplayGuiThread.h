#pragma once
// A UI thread of its own for tests on the test program's X display: the
// application's loop with video, and the box service on it.

#include "GuiThreadForTests.h"

#include "uia/Application.h"
#include "uia/BMessage.h"

#include "gp/MessageBox.h"
#include "platform/DisplayMessageBox.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace display_loop {

// The UI thread with video on the test's X server and the box service.
class DisplayGuiThread {
public:
    DisplayGuiThread()
        : gui_(
              [] {
                  platform::enableDisplayMessageBoxes();
                  BMessage::StartService(std::this_thread::get_id(), "Tessaro");
              },
              [] {
                  BMessage::DestroyMessageService();
                  platform::disableDisplayMessageBoxes();
              },
              "x11")
    {
        unsetenv("SDL_VIDEODRIVER");
    }
    ~DisplayGuiThread()
    {
        gui_.stop();
        OV::GP::setMessageBoxCaption("Orvelle");
    }
    bool onDisplay() const { return gui_.opened() && gui_.videoDriver() == "x11"; }

private:
    GuiThreadForTests gui_;
};

// Polls the server; generous, for busy machines.
template <typename Condition>
bool waitFor(Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace display_loop

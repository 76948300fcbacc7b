#pragma once
// A UI thread of its own for tests on the test program's X display: the
// application's loop with video, and the box service on it.

#include "uia/Application.h"
#include "uia/BMessage.h"

#include "gp/MessageBox.h"
#include "platform/DisplayMessageBox.h"
#include "platform/ManualResetEvent.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace display_loop {

// The UI thread with video on the test's X server and the box service.
class DisplayGuiThread {
public:
    DisplayGuiThread()
    {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        thread_ = std::thread([this] {
            // Made on its own thread, which is the UI thread from now on.
            loop_ = std::make_unique<OV::UIA::Application>();
            opened_ = loop_->open(OV::UIA::Application::Video::kWanted);
            platform::enableDisplayMessageBoxes();
            BMessage::initMessageBoxService(std::this_thread::get_id(), "Tessaro");
            videoDriver_ = loop_->videoDriver();
            running_.set();
            if (opened_)
                loop_->run();
            BMessage::stopMessageBoxService();
            platform::disableDisplayMessageBoxes();
            loop_->close();
        });
        running_.wait();
        unsetenv("SDL_VIDEODRIVER");
    }
    ~DisplayGuiThread()
    {
        loop_->quit();
        thread_.join();
        OV::GP::setMessageBoxCaption("Orvelle");
    }
    bool onDisplay() const { return opened_ && videoDriver_ == "x11"; }

private:
    std::unique_ptr<OV::UIA::Application> loop_;
    platform::ManualResetEvent running_;
    bool opened_ = false;
    std::string videoDriver_;
    std::thread thread_;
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

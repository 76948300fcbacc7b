// The program's run of the application: the loop, the start from the command
// line and the stop.

#include "app/BApp.h"

#include "abframework/InterfaceHAF.h"
#include "app/DeviceList.h"
#include "platform/DisplayMessageBox.h"
#include "platform/TerminalAnswer.h"
#include "uia/AppModule.h"
#include "uia/BMessage.h"
#include "uia/Monitors.h"

#include <fmt/core.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

BApp::BApp() = default;

BApp::~BApp()
{
    stop(false);
}

BApp::BApp(CommandLine command, const platform::TerminalAnswer* answers)
    : command_(std::move(command)), answers_(answers)
{
}

bool BApp::OpenLoop()
{
    // A display is where the user looks: video, and the boxes on it.
    const char* display = std::getenv("DISPLAY");
    const bool wantsVideo = display != nullptr && *display != '\0';
    if (!open(wantsVideo ? Video::kWanted : Video::kNone)) {
        fmt::print(stderr, "{}: the UI thread's event queue could not be opened\n", kProductName);
        return false;
    }
    loopOpen_ = true;
    onDisplay_ = videoDriver() == "x11";
    if (wantsVideo && !onDisplay_)
        fmt::print(stderr, "{}: the display {} cannot be reached; messages go to the terminal\n", kProductName,
                   display);
    if (onDisplay_) {
        platform::enableDisplayMessageBoxes();
        BMessage::initMessageBoxService(std::this_thread::get_id(), kProductName);
    }
    return true;
}

void BApp::CloseLoop()
{
    if (!loopOpen_)
        return;
    if (onDisplay_) {
        BMessage::stopMessageBoxService();
        platform::disableDisplayMessageBoxes();
        onDisplay_ = false;
    }
    close();
    loopOpen_ = false;
}

bool BApp::start()
{
    const auto quitting = [this] { return answers_ != nullptr && answers_->isQuitting(); };
    OV::UIA::setHostType(OV::UIA::kHostStandalone);
    exitCode_ = 1;
    if (!OpenLoop() || !Open())
        return false;
    saveOnStop_ = false;
    if (command_.action == CommandLine::Action::kListDevices) {
        fmt::print("{}", ListDevices(*GetInterface()));
        exitCode_ = 0;
        return false;
    }
    // Nothing is started or saved for a name that means no device.
    if (!command_.device.empty() && FindAudioDevices(*GetInterface(), command_.device).empty()) {
        fmt::print(stderr, "{}: no audio device or driver is called \"{}\". The audio devices are:\n{}", kProductName,
                   command_.device, DescribeAudioDevices(*GetInterface()));
        exitCode_ = 2;
        return false;
    }
    saveOnStop_ = true;
    if (quitting() || !StartAudio(command_.device)) {
        exitCode_ = quitting() ? 0 : 1;
        return false;
    }
    if (!command_.file.empty() && !quitting())
        OpenFile(command_.file);
    if (command_.follow == CommandLine::Follow::kMidiClock || command_.follow == CommandLine::Follow::kNone)
        FollowMidiClock(command_.follow == CommandLine::Follow::kMidiClock);
    else if (command_.follow == CommandLine::Follow::kLink)
        JoinLinkSession();
    StartUsageData(this, OV::UIA::monitorList());
    fmt::print("{}: playing on {}; Ctrl-C quits\n", kProductName, DescribeDevice());
    std::fflush(stdout);
    exitCode_ = 0;
    return true;
}

int32_t BApp::run()
{
    if (answers_ != nullptr && answers_->isQuitting())
        quit();
    OV::UIA::Application::run();
    fmt::print("{}: quitting\n", kProductName);
    return exitCode_;
}

void BApp::stop(bool)
{
    Stop(saveOnStop_);
    CloseLoop();
}

// The program's run of the application: the loop, the start from the command
// line and the stop, and the jobs and delayed calls of the UI thread.

#include "app/BApp.h"

#include "abframework/InterfaceHAF.h"
#include "app/DeviceList.h"
#include "platform/DisplayMessageBox.h"
#include "platform/TerminalAnswer.h"
#include "uia/AppModule.h"
#include "uia/BMessage.h"
#include "uia/InvokeInGuiThread.h"

#include <fmt/core.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

// One call of callLater: a one-shot timer of the UI thread's event queue.
class BApp::DelayedCall : public OV::UIA::EventTarget {
public:
    DelayedCall(BApp& app, CallId id, Job job) : app_(app), id_(id), job_(std::move(job)) {}
    bool Start(uint32_t milliseconds) { return (timer_ = startTimer(milliseconds)) != 0; }
    bool onEvent(int32_t event) override
    {
        if (event != kTimerEvent)
            return false;
        killTimer(timer_);
        Job job = std::move(job_);
        app_.cancelCallLater(id_); // destroys this
        job();
        return true;
    }

private:
    BApp& app_;
    CallId id_;
    Job job_;
    OV::UIA::EventQueue::TimerId timer_ = 0;
};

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
    if (!loop_.open(wantsVideo ? OV::UIA::MessageLoop::Video::kWanted : OV::UIA::MessageLoop::Video::kNone)) {
        fmt::print(stderr, "{}: the UI thread's event queue could not be opened\n", kProductName);
        return false;
    }
    loopOpen_ = true;
    onDisplay_ = loop_.videoDriver() == "x11";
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
    loop_.close();
    loopOpen_ = false;
}

bool BApp::start()
{
    const auto quitting = [this] { return answers_ != nullptr && answers_->isQuitting(); };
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
    fmt::print("{}: playing on {}; Ctrl-C quits\n", kProductName, DescribeDevice());
    std::fflush(stdout);
    exitCode_ = 0;
    return true;
}

int32_t BApp::run()
{
    if (answers_ != nullptr && answers_->isQuitting())
        loop_.quit();
    loop_.run();
    fmt::print("{}: quitting\n", kProductName);
    return exitCode_;
}

void BApp::stop(bool)
{
    std::map<CallId, std::unique_ptr<DelayedCall>> calls;
    {
        std::lock_guard lock(callsMutex_);
        calls.swap(calls_);
    }
    calls.clear();
    Stop(saveOnStop_);
    CloseLoop();
}

bool BApp::quit()
{
    loop_.quit();
    return true;
}

void BApp::postJob(Job job) { OV::UIA::InvokeInGuiThread::Invoke(std::move(job), false); }

BApp::CallId BApp::callLater(int64_t delayMicroseconds, Job job)
{
    const uint32_t milliseconds = delayMicroseconds > 0 ? uint32_t(delayMicroseconds / 1000) : 0;
    if (milliseconds == 0) {
        postJob(std::move(job));
        return 0;
    }
    // The timer starts outside the lock: the UI thread takes the lock inside
    // the event queue's while a call runs.
    const CallId id = nextCall_.fetch_add(1) + 1;
    auto call = std::make_unique<DelayedCall>(*this, id, std::move(job));
    if (!call->Start(milliseconds))
        return 0;
    std::lock_guard lock(callsMutex_);
    calls_.emplace(id, std::move(call));
    return id;
}

void BApp::cancelCallLater(CallId id)
{
    std::unique_ptr<DelayedCall> call;
    {
        std::lock_guard lock(callsMutex_);
        const auto it = calls_.find(id);
        if (it == calls_.end())
            return;
        call = std::move(it->second);
        calls_.erase(it);
    }
}

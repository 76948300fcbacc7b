#include "platform/UiEventPump.h"

#include "platform/NativeWindow.h"
#include "platform/NativeWindowRouting.h"
#include "platform/NativeWindowX11.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <thread>

namespace platform {

namespace {

// The event type of wake-ups; 0 while no pump is open.
std::atomic<uint32_t> wakeEventType{0};
// Set by the first wake after the pump took its events; cleared by the pump.
std::atomic<bool> wakeQueued{false};
// Wakes under way: close waits for them, so no wake pushes into an event
// queue that SDL is tearing down.
std::atomic<int32_t> wakesInFlight{0};

bool startVideoSubsystem()
{
    // Windows live as long as the program says, not until the last one closes;
    // capture is taken and released by the windows alone.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Presses count as one run of clicks only a few pixels apart, as on the
    // desktops: SDL's 32 made a click on a button and a double click on the
    // list row under it three presses of one run, whose fourth was a second
    // double click.
    SDL_SetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_RADIUS, "4");
    // A sampler has no reason to keep the screen saver away (and SDL would
    // ask the session bus to).
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Window surfaces straight on the X server: a texture framebuffer would
    // put a new X window (without its properties) under the SDL window.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The display's driver, or the one SDL_VIDEODRIVER names (offscreen in
    // tests that want no display); without either, no video.
    native_x11::tolerateEventsToGoneWindows();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    native_x11::endProcessWhenDisplayIsLost();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    const std::string driver = SDL_GetCurrentVideoDriver();
    if ((asked == nullptr || *asked == 0) && (driver == "offscreen" || driver == "dummy")) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    native_window_routing::videoStarted();
    return true;
}

} // namespace

bool UiEventPump::open(Video video)
{
    if (open_)
        return true;
    // The program decides itself what an interrupt means.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
        return false;
    eventsStarted_ = true;
    if (video == Video::kWanted)
        startVideo();
    const uint32_t type = SDL_RegisterEvents(1);
    if (type == uint32_t(-1)) {
        close();
        return false;
    }
    open_ = true;
    wakeQueued.store(false);
    wakeEventType.store(type);
    return true;
}

void UiEventPump::close()
{
    if (!eventsStarted_)
        return;
    wakeEventType.store(0);
    // A wake that read the type before the store above finishes first; one
    // that starts later sees 0 (both sides are sequentially consistent).
    while (wakesInFlight.load() != 0)
        std::this_thread::yield();
    stopVideo();
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    SDL_Quit();
    open_ = false;
    eventsStarted_ = false;
}

void UiEventPump::wake()
{
    wakesInFlight.fetch_add(1);
    const uint32_t type = wakeEventType.load();
    if (type != 0 && !wakeQueued.exchange(true)) {
        SDL_Event event{};
        event.type = type;
        if (SDL_PushEvent(&event) != 1)
            wakeQueued.store(false); // lost: let the next wake try again
    }
    wakesInFlight.fetch_sub(1);
}

bool UiEventPump::startVideo()
{
    if (!eventsStarted_)
        return false;
    if (!videoStarted_ && startVideoSubsystem()) {
        videoStarted_ = true;
        videoDriver_ = SDL_GetCurrentVideoDriver();
    }
    return videoStarted_;
}

void UiEventPump::stopVideo()
{
    if (!videoStarted_)
        return;
    native_window_routing::videoStopping();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoStarted_ = false;
    videoDriver_.clear();
}

UiEventPump::WaitResult UiEventPump::waitFor(std::chrono::milliseconds timeout)
{
    if (!open_)
        return WaitResult::kQuit;
    const int limit = int(std::clamp<int64_t>(timeout.count(), 0, INT32_MAX));
    SDL_Event event;
    WaitResult result = WaitResult::kTimedOut;
    bool have = limit == 0 ? SDL_PollEvent(&event) == 1 : SDL_WaitEventTimeout(&event, limit) == 1;
    while (have) {
        if (event.type == SDL_QUIT)
            result = WaitResult::kQuit;
        else if (result != WaitResult::kQuit)
            result = WaitResult::kWoken;
        if (event.type != wakeEventType.load())
            native_window_routing::route(event);
        have = SDL_PollEvent(&event) == 1;
    }
    // Cleared after the queue is empty: a wake from now on pushes a new event.
    // An exchange, not a store, so that what a waker posted before its wake is
    // visible to the caller once it sees the flag.
    wakeQueued.exchange(false);
    return result;
}

bool UiEventPump::idleAfterDisplayRoundTrip()
{
    if (!open_)
        return true;
    if (videoStarted_)
        NativeWindow::syncWithDisplay();
    SDL_PumpEvents();
    return SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_FALSE;
}

} // namespace platform

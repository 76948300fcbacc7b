#pragma once
// The UI thread's wait for work, on SDL's event queue. Any thread may wake the
// waiting UI thread; the UI thread sleeps until woken, until a system event
// arrives, or until its next timer is due. Window and input events it takes
// go to their native windows. Without a display (and without an
// SDL_VIDEODRIVER that needs none) the pump runs on the event queue alone.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace platform {

class UiEventPump {
public:
    enum class Video { kNone, kWanted };
    enum class WaitResult { kWoken, kTimedOut, kQuit };

    UiEventPump() = default;
    UiEventPump(const UiEventPump&) = delete;
    UiEventPump& operator=(const UiEventPump&) = delete;
    ~UiEventPump() { close(); }

    // On the UI thread; one pump is open at a time. False when SDL's event
    // queue could not be started.
    bool open(Video video);
    void close();
    bool isOpen() const { return open_; }
    // Empty when the pump runs without video.
    const std::string& videoDriver() const { return videoDriver_; }
    bool hasVideo() const { return videoStarted_; }

    // On the UI thread, on an open pump: start video later (true when it runs)
    // or stop it before the pump closes. Native windows need video.
    bool startVideo();
    void stopVideo();

    // Any thread: makes the current or next wait return. Does nothing while no
    // pump is open. Wake-ups that arrive before the wait returns count as one.
    static void wake();

    // On the UI thread: returns once woken (also by a wake before the call), on
    // a system quit request, or after the timeout. Takes every event that is
    // waiting, so that the next wait sleeps again; window handlers run inside.
    WaitResult waitFor(std::chrono::milliseconds timeout);
    // On the UI thread: true when no event waits, asked after a round trip to
    // the display, so that whatever it sent before is counted too.
    bool idleAfterDisplayRoundTrip();

private:
    bool open_ = false;
    bool eventsStarted_ = false;
    bool videoStarted_ = false;
    std::string videoDriver_;
};

} // namespace platform

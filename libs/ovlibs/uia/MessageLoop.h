#pragma once
// The UI thread's loop: delivers posted events (and with them the queued UI
// jobs) and due timers of the EventQueue, and sleeps in between until an event
// is posted, a timer is due or a quit is asked for. Runs with a display, on a
// display-less video driver, or without video at all.

#include "platform/UiEventPump.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace OV::UIA {

class MessageLoop {
public:
    using Video = platform::UiEventPump::Video;

    // The longest sleep when nothing is due, so that a lost wake-up costs no more.
    static constexpr std::chrono::milliseconds kLongestWait{500};

    MessageLoop() = default;
    MessageLoop(const MessageLoop&) = delete;
    MessageLoop& operator=(const MessageLoop&) = delete;

    // On the thread that will run the loop. False when no event queue could be had.
    bool open(Video video);
    void close() { pump_.close(); }
    const std::string& videoDriver() const { return pump_.videoDriver(); }

    // Runs until quit() or a quit request of the system; 0 then.
    int32_t run();
    // Any thread; also before run(), which then returns after one pass.
    void quit();
    bool quitRequested() const { return quitRequested_.load(); }

private:
    platform::UiEventPump pump_;
    std::atomic<bool> quitRequested_{false};
};

} // namespace OV::UIA

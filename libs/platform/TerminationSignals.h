#pragma once
// Ctrl-C and SIGTERM as a request to end rather than a sudden death. The
// signals are blocked in the creating thread, and so in every thread it starts
// afterwards; a watcher thread reads them from a signal descriptor and calls
// the handler there, so nothing runs inside a signal handler.

#include <functional>
#include <thread>

namespace platform {

class TerminationSignals {
public:
    // Called on the watcher thread with the signal number, once per signal.
    using Handler = std::function<void(int signal)>;

    // Create before other threads start, so that they inherit the mask.
    explicit TerminationSignals(Handler handler);
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;
    // Stops the watcher and unblocks the signals in the creating thread.
    ~TerminationSignals();

    // False when the descriptors could not be made: the signals then keep
    // their default action.
    bool isWatching() const { return watcher_.joinable(); }

private:
    void watch();

    Handler handler_;
    int signalFd_ = -1;
    int stopFd_ = -1;
    std::thread watcher_;
};

} // namespace platform

#pragma once
// A test's questions whether the program has settled, and its answers. A test
// that runs the program hands it one end of a socket pair as
// TESSARO_SETTLE_SOCKET=FD; each line "N T" the test writes asks the UI loop
// to write back "settled N" once the loop has taken everything that came
// before the question, has nothing left to do for it, and has run its timers
// T times since (what they count down, a sub-menu's delay, a caret's blink,
// is then done or shown). Without the variable nothing is read or written,
// and no thread runs.

#include <atomic>
#include <cstdint>
#include <thread>

namespace platform {

class SettleRequests {
public:
    // On the UI thread, once the UI event pump is open: reads the environment
    // and starts the reader, which wakes the pump for every question.
    SettleRequests();
    ~SettleRequests();
    SettleRequests(const SettleRequests&) = delete;
    SettleRequests& operator=(const SettleRequests&) = delete;

    bool enabled() const { return socket_ >= 0; }
    struct Question {
        uint64_t number = 0;
        uint32_t ticks = 0;
    };
    // Any thread: the latest question; number 0 before the first.
    Question latest() const;
    // UI thread: answers question `number` (and with it every earlier one).
    void answer(uint64_t number);

private:
    void read();

    int socket_ = -1;
    int stop_[2] = {-1, -1};
    // The latest question's ticks in the low 32 bits, its number above.
    std::atomic<uint64_t> latest_{0};
    std::thread reader_;
};

} // namespace platform

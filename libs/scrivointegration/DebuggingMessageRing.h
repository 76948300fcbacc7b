#pragma once
// Script messages on their way from the threads that run scripts to the UI
// thread's sender. Any number of threads push at once without locks or
// allocation; one consumer drains. A full ring drops the message and counts it.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

namespace ov::scrivo::tessaro_debugging {

struct MessageFixedSize {
    static constexpr size_t kTextCapacity = 256;

    int32_t slot = -1;  // rack slot; -1 for the multi's scripts
    int32_t script = 0;
    int64_t line = 0;
    int32_t kind = 0;
    int64_t wallTime = 0;
    int64_t engineTime = 0;
    char text[kTextCapacity] = {};  // cut to 255 bytes, always terminated
    bool hasVariable = false;
    int32_t variable = 0;
    bool hasElement = false;
    int32_t element = 0;

    void setText(const char* source)
    {
        std::strncpy(text, source != nullptr ? source : "", kTextCapacity - 1);
        text[kTextCapacity - 1] = '\0';
    }
};

class DebuggingMessageRing {
public:
    static constexpr size_t kCapacity = 10000;

    DebuggingMessageRing();

    // Any thread; false (and counted) when the ring is full.
    bool push(const MessageFixedSize& message);
    // The consumer only: the oldest message, false when there is none.
    bool pop(MessageFixedSize& message);
    // The consumer only: the drops since the last call.
    uint64_t takeDropped() { return dropped_.exchange(0); }

private:
    struct Cell {
        std::atomic<uint64_t> sequence;
        MessageFixedSize message;
    };
    std::unique_ptr<Cell[]> cells_;
    alignas(64) std::atomic<uint64_t> writeIndex_{0};
    alignas(64) uint64_t readIndex_ = 0;
    alignas(64) std::atomic<uint64_t> dropped_{0};
};

} // namespace ov::scrivo::tessaro_debugging

#pragma once
// A MIDI stream: blocks of timed events handed over at once and played to
// an output connection at their millisecond by a sender thread of the
// stream's own, so that messages leave at their own time although the host
// hands them over once per audio buffer. Each block comes back through the
// done callback once played, or when the stream stops.

#include "platform/Event.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace platform::midi {

class OutputConnection;

// The payload of a block is a run of events, each a StreamEvent, a long
// one followed by its bytes padded to a multiple of 4.
struct StreamEvent {
    // Milliseconds after the stream's previous event (in this block or an
    // earlier one); the first event after a restart counts from 0.
    uint32_t delta;
    uint32_t streamId;
    // A short message: status in bits 0-7, data bytes in 8-15 and 16-23, 0
    // in 24-31. A long one: kLongEvent | its length.
    uint32_t event;
};
static_assert(sizeof(StreamEvent) == 12);

constexpr uint32_t kLongEvent = 0x80000000u;
constexpr uint32_t kLongEventLengthMask = 0x00FFFFFFu;

constexpr uint32_t shortEvent(uint8_t status, uint8_t data1, uint8_t data2)
{
    return uint32_t(status) | uint32_t(data1) << 8 | uint32_t(data2) << 16;
}

// One block handed to a stream; its owner keeps it alive until it comes back.
struct StreamBuffer {
    uint8_t* data = nullptr;
    uint32_t bufferLength = 0;
    uint32_t bytesRecorded = 0;
    // The owner's.
    void* user = nullptr;
    // The stream's while the block is queued.
    StreamBuffer* next = nullptr;
};

class MidiStream {
public:
    // A block played or given up. On the sender thread, or on the thread that
    // stops or destroys the stream; it must not call the stream.
    using Done = void (*)(StreamBuffer* buffer, void* context);

    virtual ~MidiStream() = default;
    // The clock starts at 0 and blocks play from now on. True when running.
    virtual bool restart() = 0;
    // Hands back every queued block, played or not, before it returns.
    virtual bool stop() = 0;
    // Milliseconds since the restart; false when not running.
    virtual bool position(uint32_t* milliseconds) = 0;
    // The host clock (microseconds) the position runs on.
    virtual uint64_t hostTimeUs() = 0;
    // Queues a block; false, the block not taken, when not running. Never
    // blocks, locks or allocates: the audio thread calls it.
    virtual bool out(StreamBuffer* buffer) = 0;
};

class ThreadedMidiStream final : public MidiStream {
public:
    // `port` must outlive the stream.
    ThreadedMidiStream(OutputConnection& port, Done done, void* context);
    // Hands back what is still queued and waits for the sender thread.
    ~ThreadedMidiStream() override;
    ThreadedMidiStream(const ThreadedMidiStream&) = delete;
    ThreadedMidiStream& operator=(const ThreadedMidiStream&) = delete;

    bool restart() override;
    bool stop() override;
    bool position(uint32_t* milliseconds) override;
    uint64_t hostTimeUs() override;
    bool out(StreamBuffer* buffer) override;

    // Messages the connection refused, and malformed events skipped.
    uint64_t unsentMessages() const { return unsent_.load(std::memory_order_relaxed); }

private:
    void run();
    // Under the mutex. Moves what out() pushed to the end of the queue.
    void takeIncoming();
    // Under the mutex. Plays what is due; the microseconds until the next
    // event, or 0 when nothing is queued.
    uint64_t playDue();
    // Under the mutex.
    void sendEvent(const StreamBuffer& buffer, const StreamEvent& event);
    void handBackAll();

    OutputConnection& port_;
    Done done_;
    void* context_;
    // Pushed by out() without a lock, newest first.
    std::atomic<StreamBuffer*> incoming_{nullptr};
    std::atomic<bool> running_{false};
    std::atomic<uint64_t> startUs_{0};
    std::atomic<uint64_t> unsent_{0};
    Event wake_;
    // The sender's state; restart, stop and the destructor take it too.
    std::mutex mutex_;
    StreamBuffer* queueHead_ = nullptr;
    StreamBuffer* queueTail_ = nullptr;
    // Into the block at the head of the queue.
    uint32_t readOffset_ = 0;
    // Stream time of the last event played.
    uint64_t cursorMs_ = 0;
    bool quit_ = false;
    std::thread thread_;
};

} // namespace platform::midi

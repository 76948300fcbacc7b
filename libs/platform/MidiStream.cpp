/*
 * Plays blocks of timed MIDI events to an output connection from a sender thread. out() pushes
 * blocks onto a lock-free list; the sender moves them to an ordered queue, plays what is due and
 * sleeps until the next event or a wake-up. The queue, the read offset and the stream time are
 * shared with restart and stop under one mutex. Blocks go back through the done callback when
 * their events run out, or together when the stream stops, restarts or is destroyed.
 */
#include "platform/MidiStream.h"

#include "platform/HostClock.h"
#include "platform/MidiOutputConnection.h"
#include "platform/ThreadName.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace platform::midi {

namespace {

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8. Lengths here have at most 24 bits, so
// the addition cannot overflow.
uint32_t paddedToFour(uint32_t bytes) { return (bytes + 3) & ~3u; }

} // namespace

ThreadedMidiStream::ThreadedMidiStream(OutputConnection& port, Done done, void* context)
    : port_(port), done_(done), context_(context)
{
    thread_ = std::thread([this] { run(); });
}

ThreadedMidiStream::~ThreadedMidiStream()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        running_.store(false, std::memory_order_release);
    }
    wake_.set();
    thread_.join();
    // The sender has been joined, so the queue needs no lock any more.
    handBackAll();
}

bool ThreadedMidiStream::restart()
{
    std::lock_guard lock(mutex_);
    if (running_.load(std::memory_order_relaxed))
        return true;
    // A block pushed while the stream stopped belongs to the time before.
    handBackAll();
    cursorMs_ = 0;
    readOffset_ = 0;
    startUs_.store(currentTimeUs(), std::memory_order_relaxed);
    // Stored last, with release: whoever sees the stream running through an acquire load also sees
    // the new start time.
    running_.store(true, std::memory_order_release);
    wake_.set();
    return true;
}

bool ThreadedMidiStream::stop()
{
    // Cleared before the mutex is taken, so out() already refuses new blocks while this waits for
    // the sender to finish a pass.
    running_.store(false, std::memory_order_release);
    std::lock_guard lock(mutex_);
    handBackAll();
    cursorMs_ = 0;
    readOffset_ = 0;
    return true;
}

bool ThreadedMidiStream::position(uint32_t* milliseconds)
{
    if (!running_.load(std::memory_order_acquire)) {
        *milliseconds = 0;
        return false;
    }
    *milliseconds = uint32_t((currentTimeUs() - startUs_.load(std::memory_order_relaxed)) / 1000);
    return true;
}

uint64_t ThreadedMidiStream::hostTimeUs() { return currentTimeUs(); }

bool ThreadedMidiStream::out(StreamBuffer* buffer)
{
    if (buffer == nullptr || !running_.load(std::memory_order_acquire))
        return false;
    StreamBuffer* head = incoming_.load(std::memory_order_relaxed);
    do {
        // Set anew on each try, because a failed exchange loads the current head. The release on
        // success publishes the link and the block's contents to takeIncoming().
        buffer->next = head;
    } while (!incoming_.compare_exchange_weak(head, buffer, std::memory_order_release, std::memory_order_relaxed));
    wake_.set();
    return true;
}

void ThreadedMidiStream::run()
{
    setCurrentThreadName("MIDI stream");
    std::unique_lock lock(mutex_);
    while (!quit_) {
        uint64_t waitUs = 0;
        if (running_.load(std::memory_order_relaxed)) {
            takeIncoming();
            waitUs = playDue();
        }
        lock.unlock();
        // Zero stands for no time limit. playDue() returns at least 1 while an event is pending,
        // so the two cases cannot be confused.
        if (waitUs == 0)
            wake_.wait();
        else
            wake_.waitFor(std::chrono::microseconds(waitUs));
        lock.lock();
    }
}

void ThreadedMidiStream::takeIncoming()
{
    // Newest first as pushed: turned round, it keeps the order of out().
    StreamBuffer* reversed = nullptr;
    // One exchange takes the whole list. After pushes A, B, C it reads C, B, A and is turned back
    // to A, B, C before joining the queue.
    for (StreamBuffer* buffer = incoming_.exchange(nullptr, std::memory_order_acquire); buffer != nullptr;) {
        StreamBuffer* next = buffer->next;
        buffer->next = reversed;
        reversed = buffer;
        buffer = next;
    }
    for (StreamBuffer* buffer = reversed; buffer != nullptr;) {
        StreamBuffer* next = buffer->next;
        buffer->next = nullptr;
        if (queueTail_ != nullptr)
            queueTail_->next = buffer;
        else
            queueHead_ = buffer;
        queueTail_ = buffer;
        buffer = next;
    }
}

uint64_t ThreadedMidiStream::playDue()
{
    while (queueHead_ != nullptr) {
        StreamBuffer* buffer = queueHead_;
        const uint32_t recorded = std::min(buffer->bytesRecorded, buffer->bufferLength);
        // Fewer than 12 bytes left means the block is finished. With 24 recorded, events are read
        // at 0 and 12, and at 24 the block goes back; an empty block goes back at once.
        if (readOffset_ + sizeof(StreamEvent) > recorded) {
            queueHead_ = buffer->next;
            if (queueHead_ == nullptr)
                queueTail_ = nullptr;
            readOffset_ = 0;
            // Unlinked before the callback, since the block is its owner's again from then on.
            buffer->next = nullptr;
            done_(buffer, context_);
            continue;
        }
        StreamEvent event;
        // Copied out because the event may not be aligned within the block.
        std::memcpy(&event, buffer->data + readOffset_, sizeof(event));
        const uint64_t dueMs = cursorMs_ + event.delta;
        const uint64_t dueUs = startUs_.load(std::memory_order_relaxed) + dueMs * 1000;
        const uint64_t nowUs = currentTimeUs();
        // readOffset_ has not moved, so the same event is read again after the wait.
        if (dueUs > nowUs)
            return dueUs - nowUs;
        // Advances to the due time, not the actual one, so lateness does not add up. From 100 ms,
        // a delta of 20 is due at 120 ms even if sent at 123.
        cursorMs_ = dueMs;
        sendEvent(*buffer, event);
    }
    return 0;
}

void ThreadedMidiStream::sendEvent(const StreamBuffer& buffer, const StreamEvent& event)
{
    const uint32_t recorded = std::min(buffer.bytesRecorded, buffer.bufferLength);
    const uint32_t bytesAt = readOffset_ + uint32_t(sizeof(StreamEvent));
    if ((event.event & kLongEvent) == 0) {
        readOffset_ = bytesAt;
        if ((event.event >> 24) != 0)
            return; // no message: a marker of some other kind
        // The status is in the lowest byte: 0x007F3C90 is sent as 90 3C 7F.
        const uint8_t bytes[3] = {uint8_t(event.event), uint8_t(event.event >> 8), uint8_t(event.event >> 16)};
        const size_t length = shortMessageLength(bytes[0]);
        if (length == 0 || !port_.sendMessage(bytes, length))
            unsent_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const uint32_t length = event.event & kLongEventLengthMask;
    // playDue() made sure the header fits, so the subtraction cannot wrap.
    if (length > recorded - bytesAt) {
        // Runs past the block: nothing after it can be trusted.
        readOffset_ = recorded;
        unsent_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // The last event may lack its padding: 5 bytes at offset 12 move on to 20, or to 17 when the
    // block ends there.
    readOffset_ = bytesAt + std::min(paddedToFour(length), recorded - bytesAt);
    if (!port_.sendMessage(buffer.data + bytesAt, length))
        unsent_.fetch_add(1, std::memory_order_relaxed);
}

// Under the mutex, or once the sender thread has gone.
void ThreadedMidiStream::handBackAll()
{
    // Brings in blocks still on the lock-free list, so they go back too, after the older ones.
    // readOffset_ is left for restart and stop to reset.
    takeIncoming();
    while (queueHead_ != nullptr) {
        StreamBuffer* buffer = queueHead_;
        queueHead_ = buffer->next;
        buffer->next = nullptr;
        done_(buffer, context_);
    }
    queueTail_ = nullptr;
}

} // namespace platform::midi

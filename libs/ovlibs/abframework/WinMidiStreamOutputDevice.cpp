/*
 * Turns each buffer's short messages into pool blocks of timed stream events, and queues SysEx on
 * the same stream in heap blocks. Deltas count from the last scheduled event, so send and
 * sendSysEx compute a delta and hand its block over under one mutex; otherwise the stream's order
 * and lastScheduled_ would drift apart. A block belongs to the stream from a successful handOver
 * until the done callback releases it, which takes no lock.
 */
#include "abframework/WinMidiStreamOutputDevice.h"

#include "ab/EventList.h"
#include "ab/MidiSysExEvent.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace OV::HAF {

namespace {

using platform::midi::StreamEvent;

// Returns `node` itself when it already is a short message, so a caller moves on by passing
// node->next; null at the end of the list.
const AB::EventNode* firstShortMessage(const AB::EventNode* node)
{
    while (node != nullptr && node->event.kind != AB::MidiEvent::kShortMessage)
        node = node->next;
    return node;
}

uint64_t countShortMessages(const AB::EventNode* node)
{
    uint64_t count = 0;
    for (; node != nullptr; node = node->next)
        count += node->event.kind == AB::MidiEvent::kShortMessage ? 1 : 0;
    return count;
}

// 13 becomes 16, and 16 stays 16.
uint32_t paddedToFour(uint32_t bytes) { return (bytes + 3) & ~3u; }

} // namespace

WinMidiStreamOutputDevice::WinMidiStreamOutputDevice(BaseDriver* driver, platform::midi::MidiOutputs& outputs,
                                                     unsigned index, std::string name, int32_t duplicateIndex,
                                                     std::string systemName)
    : WinMidiOutputDevice(driver, index, std::move(name), duplicateIndex, std::move(systemName)), outputs_(outputs)
{
}

WinMidiStreamOutputDevice::~WinMidiStreamOutputDevice()
{
    // The stream hands back what it holds while the pool still exists.
    running_.store(false, std::memory_order_release);
    // The stream goes before the port because it was opened on that port's connection.
    stream_.reset();
    port_.reset();
}

bool WinMidiStreamOutputDevice::open()
{
    if (open_)
        return false;
    port_ = outputs_.openPort(index_, systemName_);
    if (!port_)
        return false;
    // `this` comes back as the context of each done callback, so the device must stay where it is
    // while the stream exists.
    stream_ = outputs_.openStream(*port_, &WinMidiStreamOutputDevice::streamOutputDone, this);
    if (!stream_) {
        // A failed open keeps nothing, so it can be tried again.
        port_.reset();
        return false;
    }
    open_ = true;
    return true;
}

int32_t WinMidiStreamOutputDevice::close()
{
    if (!open_)
        return 0;
    if (isRunning())
        return 1;
    std::lock_guard lock(mutex_);
    stream_.reset();
    port_.reset();
    open_ = false;
    return 0;
}

bool WinMidiStreamOutputDevice::start()
{
    if (!open_ || isRunning())
        return false;
    std::lock_guard lock(mutex_);
    // The stream handed every block back when it stopped.
    lastScheduled_ = 0;
    for (OutputBlock& block : pool_) {
        block.inUse.exchange(kFree);
        block.header = {};
        std::memset(block.payload, 0, sizeof(block.payload));
    }
    // A stream that does not restart leaves the device open but not running.
    const bool restarted = stream_->restart();
    running_.store(restarted, std::memory_order_release);
    return restarted;
}

int32_t WinMidiStreamOutputDevice::stop()
{
    if (!isRunning())
        return 0;
    // Cleared before the lock is taken, so a sendSysEx waiting for the mutex sees the stop once it
    // gets in and frees its block instead of queueing it.
    running_.store(false, std::memory_order_release);
    std::lock_guard lock(mutex_);
    // Blocks may come back while the mutex is held here; release does not take it, so their
    // callbacks cannot deadlock with this call.
    return stream_->stop() ? 0 : 1;
}

bool WinMidiStreamOutputDevice::send(const AB::EventList& events)
{
    const AB::EventNode* node = firstShortMessage(events.head());
    if (!isRunning() || node == nullptr)
        return true;
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
        countRefused(countShortMessages(node));
        return true;
    }
    uint32_t position = 0;
    // Without a position, times count from 0. An event 5 ms ahead then has target 5, and with
    // lastScheduled_ at 2000 it gets delta 0 and goes out right after the last one.
    if (!stream_->position(&position))
        position = 0;
    // Read once per buffer, so its events keep their spacing even when they spread over several
    // blocks.
    const uint64_t now = stream_->hostTimeUs();
    while (node != nullptr) {
        OutputBlock* block = takePoolBlock();
        if (block == nullptr) {
            countRefused(countShortMessages(node));
            break;
        }
        // scheduleDelta moves lastScheduled_ with each event; handOver needs the old value if the
        // stream refuses the block.
        const uint32_t before = lastScheduled_;
        uint32_t written = 0;
        // Ends with `node` at the first message not yet written, where the next block goes on. 300
        // messages fill blocks of 128, 128 and 44.
        for (; node != nullptr && written < kEventsPerBlock; node = firstShortMessage(node->next)) {
            const AB::MidiEvent& event = node->event;
            const StreamEvent timed{scheduleDelta(event.hostTime, position, now), 0,
                                    platform::midi::shortEvent(event.status(), event.data1(), event.data2())};
            std::memcpy(block->payload + written * sizeof(StreamEvent), &timed, sizeof(timed));
            ++written;
        }
        // A refused block does not end the send: the messages after it still get a block of their
        // own.
        if (!handOver(block, written * uint32_t(sizeof(StreamEvent)), before))
            countRefused(written);
    }
    return true;
}

bool WinMidiStreamOutputDevice::sendSysEx(std::shared_ptr<AB::MidiSysExEvent> event)
{
    if (!isRunning() || event == nullptr)
        return false;
    const uint32_t length = sysExLength(*event);
    // A message that is too long gets no block and shares the path of a failed allocation. The
    // payload is one StreamEvent followed by the message padded to four bytes.
    OutputBlock* block = length <= platform::midi::kMaxMessageBytes
                             ? makeHeapBlock(paddedToFour(length) + uint32_t(sizeof(StreamEvent)))
                             : nullptr;
    if (block == nullptr) {
        countRefused(1);
        return false;
    }
    writeSysEx(*event, block->payload + sizeof(StreamEvent));
    std::lock_guard lock(mutex_);
    // Stopped and closed meanwhile by the UI thread?
    if (!isRunning()) {
        // The stream never had this block, so no done callback will free it.
        release(block);
        return false;
    }
    uint32_t scheduled = lastScheduled_;
    uint32_t position = 0;
    // When the position cannot be read, `scheduled` stays at lastScheduled_ and the delta comes
    // out as 0.
    if (stream_->position(&position))
        scheduled = position;
    const uint32_t before = lastScheduled_;
    // Events already scheduled later keep the stream's time where it is:
    // the stream counts deltas from its own last event.
    const StreamEvent timed{scheduled > lastScheduled_ ? scheduled - lastScheduled_ : 0, 0,
                            platform::midi::kLongEvent | length};
    // With the last event at 100 and the stream at 130, the delta is 30 and the mark moves to 130;
    // with the stream at 80, the delta is 0 and the mark stays at 100.
    lastScheduled_ = std::max(lastScheduled_, scheduled);
    std::memcpy(block->payload, &timed, sizeof(timed));
    if (handOver(block, paddedToFour(length) + uint32_t(sizeof(StreamEvent)), before))
        return true;
    countRefused(1);
    return false;
}

size_t WinMidiStreamOutputDevice::heapBlockBytes(uint32_t payloadBytes)
{
    // OutputBlock already has room for 1536 payload bytes: 1000 adds nothing, 2000 adds 464.
    return sizeof(OutputBlock) + (payloadBytes > kPoolPayloadBytes ? payloadBytes - kPoolPayloadBytes : 0);
}

void WinMidiStreamOutputDevice::streamOutputDone(platform::midi::StreamBuffer* buffer, void* context)
{
    static_cast<WinMidiStreamOutputDevice*>(context)->release(static_cast<OutputBlock*>(buffer->user));
}

bool WinMidiStreamOutputDevice::reconnect() { return port_->reconnect(index_, systemName_); }

WinMidiStreamOutputDevice::OutputBlock* WinMidiStreamOutputDevice::takePoolBlock()
{
    for (OutputBlock& block : pool_) {
        // Marking a block that is in use changes nothing; the done callback
        // only ever clears the word.
        if ((block.inUse.exchange(kPoolBlockInUse) & kPoolBlockInUse) == 0) {
            // The old word had the bit clear, so the block was free and now belongs to this call.
            block.header = {};
            return &block;
        }
    }
    return nullptr;
}

WinMidiStreamOutputDevice::OutputBlock* WinMidiStreamOutputDevice::makeHeapBlock(uint32_t payloadBytes)
{
    void* memory = ::operator new(heapBlockBytes(payloadBytes), std::nothrow);
    if (memory == nullptr)
        return nullptr;
    auto* block = new (memory) OutputBlock;
    block->inUse.store(kHeapBlock);
    // Measured from the start of the allocation, so the clearing also covers the tail beyond the
    // struct and leaves the padding after a SysEx message zero.
    const size_t header = size_t(block->payload - static_cast<uint8_t*>(memory));
    std::memset(block->payload, 0, heapBlockBytes(payloadBytes) - header);
    return block;
}

void WinMidiStreamOutputDevice::release(OutputBlock* block)
{
    // The address alone decides: whatever lies outside pool_ came from makeHeapBlock.
    if (block >= pool_ && block < pool_ + kPoolBlocks) {
        block->inUse.exchange(kFree);
        return;
    }
    // Built with placement new on raw memory, so it is destroyed and freed in two steps.
    block->~OutputBlock();
    ::operator delete(block);
}

// With the stream at 100, an event 2600 us ahead gets target 100 + 3100 / 1000 = 103; if the last
// event was at 101, the delta is 2.
uint32_t WinMidiStreamOutputDevice::scheduleDelta(uint64_t hostTime, uint32_t position, uint64_t now)
{
    // Rounded to the nearest millisecond; an event already due goes now.
    const uint32_t target = hostTime >= now ? position + uint32_t((hostTime - now + 500) / 1000) : position;
    // Deltas cannot go back, so an earlier event goes out together with the last one and the mark
    // stays.
    if (target < lastScheduled_)
        return 0;
    const uint32_t delta = target - lastScheduled_;
    lastScheduled_ = target;
    return delta;
}

bool WinMidiStreamOutputDevice::handOver(OutputBlock* block, uint32_t bytes, uint32_t before)
{
    block->header.data = block->payload;
    block->header.bufferLength = bytes;
    block->header.bytesRecorded = bytes;
    block->header.user = block;
    block->header.next = nullptr;
    if (stream_->out(&block->header))
        return true;
    // The stream's own last event is still the one at `before`; keeping the later mark would make
    // the following deltas too short.
    lastScheduled_ = before;
    release(block);
    return false;
}

} // namespace OV::HAF

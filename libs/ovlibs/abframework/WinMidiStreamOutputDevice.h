#pragma once
// The output device the driver makes: it opens its port as a MIDI stream and
// hands over each audio buffer's events as one block of millisecond-timed
// events, so that every message leaves at its own millisecond although the
// host sends once per buffer. Times are rounded to the nearest millisecond
// against the stream's own clock, so output timing does not depend on when
// in the buffer cycle the audio thread runs.
//
// Blocks come from a pool of four held inside the device, each for 128
// events; the audio thread never allocates. A buffer of more events fills
// further free pool blocks; what finds none is refused and counted. A block
// comes back through the stream's done callback once played.

#include "abframework/WinMidiOutputDevice.h"
#include "platform/MidiOutputPorts.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace OV::HAF {

class WinMidiStreamOutputDevice final : public WinMidiOutputDevice {
public:
    static constexpr uint32_t kPoolBlocks = 4;
    static constexpr uint32_t kPoolPayloadBytes = 1536;
    static constexpr uint32_t kEventsPerBlock = kPoolPayloadBytes / sizeof(platform::midi::StreamEvent);
    // In-use words.
    static constexpr uint32_t kFree = 0;
    static constexpr uint32_t kPoolBlockInUse = 0x100;
    static constexpr uint32_t kHeapBlock = 0x100100;

    struct OutputBlock {
        // Changed only with atomic exchanges for a pool block.
        std::atomic<uint32_t> inUse{kFree};
        // Its user field points back to the block.
        platform::midi::StreamBuffer header;
        // A heap block's payload runs on past the end.
        alignas(4) uint8_t payload[kPoolPayloadBytes];
    };

    WinMidiStreamOutputDevice(BaseDriver* driver, platform::midi::MidiOutputs& outputs, unsigned index, std::string name,
                              int32_t duplicateIndex, std::string systemName);
    ~WinMidiStreamOutputDevice() override;

    bool open() override;
    // 1 while running (nothing changes); else 0.
    int32_t close() override;
    // The stream's clock restarts at 0.
    bool start() override;
    // Blocks still queued come back before it returns. 0 when not running.
    int32_t stop() override;
    // Audio thread. The buffer's short messages, timed; always true. Never
    // allocates and never waits: a send that finds sendSysEx holding the
    // device, or no free block, refuses what is left and counts it.
    bool send(const AB::EventList& events) override;
    // Not for the audio thread: the block comes from the heap. Scheduled at
    // the stream's current position; false unless running, when longer
    // than the port takes in one piece, or when the stream refused it.
    bool sendSysEx(std::shared_ptr<AB::MidiSysExEvent> event) override;

    // The in-use word of pool block `block`.
    uint32_t getPoolBlockState(uint32_t block) const { return pool_[block].inUse.load(); }
    // Bytes of a heap block for a payload of `payloadBytes`.
    static size_t heapBlockBytes(uint32_t payloadBytes);

private:
    static void streamOutputDone(platform::midi::StreamBuffer* buffer, void* context);
    bool reconnect() override;
    // Audio thread only: pool blocks are taken by one thread.
    OutputBlock* takePoolBlock();
    static OutputBlock* makeHeapBlock(uint32_t payloadBytes);
    // Any thread: back to the pool, or to the heap.
    void release(OutputBlock* block);
    // Under the mutex: the delta of an event at `hostTime`, the last
    // scheduled time moved on.
    uint32_t scheduleDelta(uint64_t hostTime, uint32_t position, uint64_t now);
    // Under the mutex: hands the block's `bytes` to the stream; a refused
    // block is released and the last scheduled time set back to `before`.
    bool handOver(OutputBlock* block, uint32_t bytes, uint32_t before);

    platform::midi::MidiOutputs& outputs_;
    std::unique_ptr<platform::midi::OutputConnection> port_;
    std::unique_ptr<platform::midi::MidiStream> stream_;
    // Serialises the position query, the scheduling state and the hand-over
    // between send (which only tries it) and sendSysEx, start and stop.
    std::mutex mutex_;
    // Milliseconds since start of the last event handed to the stream.
    uint32_t lastScheduled_ = 0;
    OutputBlock pool_[kPoolBlocks];
};

} // namespace OV::HAF

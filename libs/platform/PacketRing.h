#pragma once
// Whole packets of audio between two threads, one writing and one reading:
// a fixed number of slots of one packet each, allocated up front, so that
// neither side allocates, locks or waits. A slot is written in place, then
// committed with its frame count, flags and stream position; the reader
// looks at the oldest committed slot in place, then pops it.

#include <atomic>
#include <cstdint>
#include <vector>

namespace platform::audio {

struct PacketInfo {
    uint32_t frames = 0;
    uint32_t flags = 0;
    uint64_t position = 0;
};

class PacketRing {
public:
    // Not while either side runs (nor clear).
    void allocate(uint32_t slots, uint32_t slotBytes)
    {
        storage_.assign(size_t(slots) * slotBytes, 0);
        packets_.assign(slots, PacketInfo{});
        slotBytes_ = slotBytes;
        clear();
    }
    void clear()
    {
        written_.store(0);
        read_.store(0);
    }

    // The writer: the slot to fill, null when every slot is full.
    uint8_t* writeSlot()
    {
        const uint64_t written = written_.load(std::memory_order_relaxed);
        if (packets_.empty() || written - read_.load(std::memory_order_acquire) >= packets_.size())
            return nullptr;
        return slot(written);
    }
    void commit(const PacketInfo& packet)
    {
        const uint64_t written = written_.load(std::memory_order_relaxed);
        packets_[written % packets_.size()] = packet;
        written_.store(written + 1, std::memory_order_release);
    }

    // The reader: the oldest packet, false when none is committed.
    bool peek(uint8_t** data, PacketInfo* packet)
    {
        const uint64_t read = read_.load(std::memory_order_relaxed);
        if (packets_.empty() || written_.load(std::memory_order_acquire) == read)
            return false;
        *data = slot(read);
        *packet = packets_[read % packets_.size()];
        return true;
    }
    void pop() { read_.store(read_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
    // Drops every committed packet, while the writer may go on.
    void dropQueued() { read_.store(written_.load(std::memory_order_acquire), std::memory_order_release); }

    // Either side.
    uint32_t queuedPackets() const { return uint32_t(written_.load() - read_.load()); }

private:
    uint8_t* slot(uint64_t index) { return storage_.data() + size_t(index % packets_.size()) * slotBytes_; }

    std::vector<uint8_t> storage_;
    std::vector<PacketInfo> packets_;
    uint32_t slotBytes_ = 0;
    std::atomic<uint64_t> written_{0};
    std::atomic<uint64_t> read_{0};
};

} // namespace platform::audio

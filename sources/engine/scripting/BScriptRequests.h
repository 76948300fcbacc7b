#pragma once
// What running scripts leave for other readers: controllers whose delivery
// they asked for, script slots the front end should refresh, and the ids of
// their asynchronous operations. Written on the audio thread, read and
// cleared on any thread; lock-free, nothing allocates.

#include <atomic>
#include <cstdint>

class BScriptRequests {
public:
    static constexpr int32_t kSlots = 64;
    // Controllers 0..127 and 128, the pitch bend.
    static constexpr int32_t kLastController = 128;
    static constexpr int32_t kScriptSlots = 8;

    // True when the request is new; false for a pending one or one outside
    // the slots and controllers.
    bool RequestControllerDelivery(int32_t slot, int32_t controller)
    {
        if (!IsController(slot, controller))
            return false;
        const uint64_t bit = uint64_t(1) << (controller & 63);
        return (deliveries_[slot][controller >> 6].fetch_or(bit, std::memory_order_acq_rel) & bit) == 0;
    }
    bool IsControllerDeliveryRequested(int32_t slot, int32_t controller) const
    {
        return IsController(slot, controller) &&
               ((deliveries_[slot][controller >> 6].load(std::memory_order_acquire) >> (controller & 63)) & 1u) != 0;
    }
    void ClearControllerDeliveryRequest(int32_t slot, int32_t controller)
    {
        if (IsController(slot, controller))
            deliveries_[slot][controller >> 6].fetch_and(~(uint64_t(1) << (controller & 63)),
                                                         std::memory_order_acq_rel);
    }

    // Rack slot 0..63, -1 the multi; script slots outside 0..7 are ignored.
    void MarkSlotRefresh(int32_t rackSlot, int32_t scriptSlot)
    {
        if (scriptSlot < 0 || scriptSlot >= kScriptSlots || rackSlot < -1 || rackSlot >= kSlots)
            return;
        refresh_[RefreshIndex(rackSlot)].fetch_or(uint8_t(1u << scriptSlot), std::memory_order_relaxed);
    }
    // The marks of the slot, bit per script slot, cleared by the taking; slot
    // 64 reads the multi's too.
    uint8_t TakeSlotRefresh(int32_t rackSlot)
    {
        if (rackSlot > kSlots)
            return 0;
        return refresh_[RefreshIndex(rackSlot)].exchange(0, std::memory_order_relaxed);
    }

    // Ids stay positive: past the largest the count starts at 1 again.
    int32_t NextAsyncId()
    {
        int32_t current = asyncIds_.load(std::memory_order_relaxed);
        int32_t next = 0;
        do {
            next = current >= 0x7FFFFFFF || current < 0 ? 1 : current + 1;
        } while (!asyncIds_.compare_exchange_weak(current, next, std::memory_order_relaxed));
        return next;
    }

private:
    static bool IsController(int32_t slot, int32_t controller)
    {
        return slot >= 0 && slot < kSlots && controller >= 0 && controller <= kLastController;
    }
    // The multi's marks are kept after the rack's.
    static int32_t RefreshIndex(int32_t rackSlot) { return rackSlot < 0 ? kSlots : rackSlot; }

    std::atomic<uint64_t> deliveries_[kSlots][3] = {};
    std::atomic<uint8_t> refresh_[kSlots + 1] = {};
    std::atomic<int32_t> asyncIds_{0};
};

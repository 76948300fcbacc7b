#pragma once
// The suspended script callbacks of an engine: a fixed pool of wait records
// built with the engine and the list of those pending. The audio thread takes
// and returns records without allocating; records keep the order in which
// they were made, which breaks ties between equal stamps.

#include "script/ScriptWaitRecord.h"

#include <array>
#include <cstdint>

class BScriptWaitList {
public:
    static constexpr int32_t kCapacity = 1024;

    BScriptWaitList();
    BScriptWaitList(const BScriptWaitList&) = delete;
    BScriptWaitList& operator=(const BScriptWaitList&) = delete;

    // A record with default fields, pending from now on; null when the pool is empty.
    ScriptWaitRecord* Allocate();
    // Takes a record out of the pending list (it stays out of the pool until Free).
    bool Detach(ScriptWaitRecord* record);
    // Returns a detached or pending record to the pool; anything else is ignored.
    void Free(ScriptWaitRecord* record);

    int32_t GetPendingCount() const { return pendingCount_; }
    ScriptWaitRecord* GetPending(int32_t index) const { return pending_[static_cast<size_t>(index)]; }

    // The earliest pending record due before `limit` (1/1024 frames) that
    // `eligible` accepts; ties go to the older record. Async waits are due
    // only once their stamp was brought down.
    template <class Eligible>
    ScriptWaitRecord* FindDue(int64_t limit, Eligible&& eligible) const
    {
        ScriptWaitRecord* best = nullptr;
        for (int32_t i = 0; i < pendingCount_; ++i) {
            ScriptWaitRecord* record = pending_[static_cast<size_t>(i)];
            if (record->remainingBeats >= 0.0 || record->timeStamp >= limit ||
                (best != nullptr && record->timeStamp >= best->timeStamp) || !eligible(*record))
                continue;
            best = record;
        }
        return best;
    }

    // Every record of the callback instance gets stamp 0 and 0 beats; flag 1
    // also clears its may-wait flag. A negative id does nothing.
    void Stop(int32_t instanceId, int32_t flag);
    // Whether a pending record waits for the asynchronous operation.
    bool IsAsyncPending(int32_t asyncId) const;
    // The operation ended: its waiting records become due at once.
    void CompleteAsync(int32_t asyncId);

    // The waits of an instrument that moved follow it to its new index.
    void MoveInstrument(int32_t from, int32_t to)
    {
        for (int32_t i = 0; i < pendingCount_; ++i)
            if (pending_[static_cast<size_t>(i)]->instrumentSlot == from)
                pending_[static_cast<size_t>(i)]->instrumentSlot = to;
    }

    // After a rate change, `factor` the new rate over the old: each timed wait
    // keeps the time it has left, so its stamp, counted in frames, scales.
    // Asynchronous waits and tick waits (counted in beats) stay.
    void FollowRate(double factor);
    // A tick wait whose remaining beats fit before `blockTime` from its stamp
    // becomes a time wait; `beatsPerFrame` at the current tempo.
    void ScheduleTickWaits(int64_t blockTime, double beatsPerFrame);
    // The end of a sub-block of `blockTime` units over which the transport
    // advanced `blockBeats`: pending stamps lose the span (not below 0), tick
    // waits the beats after their stamp. Records `skip` accepts stay as they are.
    template <class Skip>
    void Age(int64_t blockTime, double blockBeats, Skip&& skip)
    {
        for (int32_t i = 0; i < pendingCount_; ++i) {
            ScriptWaitRecord& record = *pending_[static_cast<size_t>(i)];
            if (record.asyncId >= 0 && record.timeStamp >= ScriptWaitRecord::kAsyncStamp)
                continue;
            if (skip(record))
                continue;
            if (record.remainingBeats >= 0.0 && blockTime > 0) {
                const int64_t from = record.timeStamp < 0 ? 0 : record.timeStamp;
                if (from < blockTime) {
                    const double share = static_cast<double>(blockTime - from) / static_cast<double>(blockTime);
                    record.remainingBeats = record.remainingBeats - share * blockBeats;
                    if (record.remainingBeats < 0.0)
                        record.remainingBeats = 0.0;
                }
            }
            record.timeStamp = record.timeStamp > blockTime ? record.timeStamp - blockTime : 0;
        }
    }

    // Detaches every pending record `matches` accepts and calls `drop` with
    // it before returning it to the pool.
    template <class Matches, class Drop>
    int32_t RemoveIf(Matches&& matches, Drop&& drop)
    {
        int32_t removed = 0;
        for (int32_t i = 0; i < pendingCount_;) {
            ScriptWaitRecord* record = pending_[static_cast<size_t>(i)];
            if (!matches(*record)) {
                ++i;
                continue;
            }
            Detach(record);
            drop(*record);
            Free(record);
            ++removed;
        }
        return removed;
    }

private:
    int32_t IndexOf(const ScriptWaitRecord* record) const;

    std::array<ScriptWaitRecord, kCapacity> records_{};
    std::array<ScriptWaitRecord*, kCapacity> free_{};
    int32_t freeCount_ = 0;
    // In the order of making.
    std::array<ScriptWaitRecord*, kCapacity> pending_{};
    int32_t pendingCount_ = 0;
    // 0 free, 1 pending, 2 detached.
    std::array<uint8_t, kCapacity> state_{};
};

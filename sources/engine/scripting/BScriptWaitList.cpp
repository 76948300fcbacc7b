/*
 * Manages script waits in a fixed pool, with a stack of free records, a packed array of pending
 * ones and a state per record. Allocate makes a record pending, Detach takes it off the array
 * while its callback runs, and Free returns it to the stack. The other methods scan the pending
 * array and change stamps in place, so they do not reach a detached record.
 */
#include "engine/scripting/BScriptWaitList.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr uint8_t kFree = 0;
constexpr uint8_t kPending = 1;
constexpr uint8_t kDetached = 2;
} // namespace

BScriptWaitList::BScriptWaitList()
{
    // Handed out from the front of the pool first.
    for (int32_t i = 0; i < kCapacity; ++i)
        free_[static_cast<size_t>(i)] = &records_[static_cast<size_t>(kCapacity - 1 - i)];
    freeCount_ = kCapacity;
}

// Gives -1 for a pointer outside the pool, which Detach and Free take as nothing to do.
int32_t BScriptWaitList::IndexOf(const ScriptWaitRecord* record) const
{
    if (record < records_.data() || record >= records_.data() + kCapacity)
        return -1;
    return static_cast<int32_t>(record - records_.data());
}

ScriptWaitRecord* BScriptWaitList::Allocate()
{
    // A full pool yields null, which the caller has to handle.
    if (freeCount_ == 0)
        return nullptr;
    ScriptWaitRecord* record = free_[static_cast<size_t>(--freeCount_)];
    *record = ScriptWaitRecord{};
    state_[static_cast<size_t>(IndexOf(record))] = kPending;
    pending_[static_cast<size_t>(pendingCount_++)] = record;
    return record;
}

// Leaves the record's contents alone and keeps it off the free stack, so Allocate cannot hand it
// out before Free.
bool BScriptWaitList::Detach(ScriptWaitRecord* record)
{
    const int32_t index = IndexOf(record);
    if (index < 0 || state_[static_cast<size_t>(index)] != kPending)
        return false;
    for (int32_t i = 0; i < pendingCount_; ++i) {
        if (pending_[static_cast<size_t>(i)] != record)
            continue;
        // Shifts instead of swapping in the last entry, which keeps the order of allocation: A, B,
        // C without A is B, C.
        for (int32_t j = i + 1; j < pendingCount_; ++j)
            pending_[static_cast<size_t>(j - 1)] = pending_[static_cast<size_t>(j)];
        --pendingCount_;
        break;
    }
    state_[static_cast<size_t>(index)] = kDetached;
    return true;
}

void BScriptWaitList::Free(ScriptWaitRecord* record)
{
    const int32_t index = IndexOf(record);
    // A second Free is ignored; otherwise the record would lie on the stack twice and serve two
    // waits.
    if (index < 0 || state_[static_cast<size_t>(index)] == kFree)
        return;
    if (state_[static_cast<size_t>(index)] == kPending)
        Detach(record);
    state_[static_cast<size_t>(index)] = kFree;
    free_[static_cast<size_t>(freeCount_++)] = record;
}

// Removes nothing: the waits become due and still have to be resumed or dropped by the caller.
void BScriptWaitList::Stop(int32_t instanceId, int32_t flag)
{
    if (instanceId < 0)
        return;
    for (int32_t i = 0; i < pendingCount_; ++i) {
        ScriptWaitRecord& record = *pending_[static_cast<size_t>(i)];
        if (record.instanceId != instanceId)
            continue;
        record.timeStamp = 0;
        // A tick wait that was stopped is a time wait that is due now.
        record.remainingBeats = record.remainingBeats >= 0.0 ? -1.0 : record.remainingBeats;
        if (flag == 1)
            record.mayWait = 0;
    }
}

bool BScriptWaitList::IsAsyncPending(int32_t asyncId) const
{
    if (asyncId < 0)
        return false;
    for (int32_t i = 0; i < pendingCount_; ++i)
        if (pending_[static_cast<size_t>(i)]->asyncId == asyncId)
            return true;
    return false;
}

// Does not stop at the first match, as several waits may share an id.
void BScriptWaitList::CompleteAsync(int32_t asyncId)
{
    if (asyncId < 0)
        return;
    for (int32_t i = 0; i < pendingCount_; ++i) {
        ScriptWaitRecord& record = *pending_[static_cast<size_t>(i)];
        if (record.asyncId == asyncId)
            record.timeStamp = 0;
    }
}

void BScriptWaitList::FollowRate(double factor)
{
    // Written as a negation so that NaN is refused too.
    if (!(factor > 0.0) || factor == 1.0)
        return;
    // Far beyond any wait a sub-block clock reaches (as MicrosecondsToStamp).
    constexpr double kLongest = 4.0e18;
    for (int32_t i = 0; i < pendingCount_; ++i) {
        ScriptWaitRecord& record = *pending_[static_cast<size_t>(i)];
        // An unfinished async wait carries a marker stamp, not a time, so scaling must not touch
        // it.
        const bool async = record.asyncId >= 0 && record.timeStamp >= ScriptWaitRecord::kAsyncStamp;
        if (async || record.remainingBeats >= 0.0 || record.timeStamp <= 0)
            continue;
        // With factor 0.5 a stamp of 1001 becomes 501. The cap applies before the cast, which is
        // undefined beyond the int64 range.
        record.timeStamp = static_cast<int64_t>(std::min(std::round(double(record.timeStamp) * factor), kLongest));
    }
}

void BScriptWaitList::ScheduleTickWaits(int64_t blockTime, double beatsPerFrame)
{
    if (!(beatsPerFrame > 0.0))
        return;
    for (int32_t i = 0; i < pendingCount_; ++i) {
        ScriptWaitRecord& record = *pending_[static_cast<size_t>(i)];
        if (record.remainingBeats < 0.0)
            continue;
        const int64_t from = record.timeStamp < 0 ? 0 : record.timeStamp;
        // At 1/64 beat per frame, 0.5 beats are 32 frames or 32768 units. A block of 65536
        // schedules that wait; one of 32768 does not, as the end must lie strictly inside.
        const double units = std::floor(record.remainingBeats / beatsPerFrame * 1024.0);
        if (static_cast<double>(from) + units < static_cast<double>(blockTime)) {
            record.timeStamp = from + static_cast<int64_t>(units);
            // Negative beats make it a plain time wait, which later calls skip.
            record.remainingBeats = -1.0;
        }
    }
}

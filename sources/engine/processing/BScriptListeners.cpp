/*
 * Keeps the registrations packed and sorted by instrument slot, script slot and kind, one per key.
 * Add shifts later entries up to make room, while Remove and a zero rate close the gaps without
 * changing the order. Set goes through SetRate first and falls back to Add for a new key.
 */
#include "engine/processing/BScriptListeners.h"

#include <tuple>

bool BScriptListeners::Add(int32_t instrumentSlot, int32_t scriptSlot, int32_t kind, int32_t rate)
{
    if (kind < kTransportStart || kind > kBeatTimer)
        return false;
    const auto key = std::tie(instrumentSlot, scriptSlot, kind);
    int32_t at = 0;
    for (; at < count_; ++at) {
        const Registration& r = entries_[at];
        const auto other = std::tie(r.instrumentSlot, r.scriptSlot, r.kind);
        if (other == key)
            return true;
        // The first greater key marks the place: among kinds 1 and 4 of one script, kind 3 stops
        // at index 1.
        if (key < other)
            break;
    }
    // Tested after the search, so a key already present succeeds even in a full list.
    if (count_ >= kCapacity)
        return false;
    // Runs from the end down, so each entry is copied before it is overwritten.
    for (int32_t i = count_; i > at; --i)
        entries_[i] = entries_[i - 1];
    entries_[at] = Registration{instrumentSlot, scriptSlot, kind, rate, 0, 0};
    ++count_;
    return true;
}

void BScriptListeners::Remove(int32_t instrumentSlot, int32_t scriptSlot)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < count_; ++i)
        if (entries_[i].instrumentSlot != instrumentSlot || entries_[i].scriptSlot != scriptSlot)
            entries_[kept++] = entries_[i];
    count_ = kept;
}

bool BScriptListeners::SetRate(int32_t instrumentSlot, int32_t scriptSlot, int32_t kind, int32_t rate,
                               bool microseconds)
{
    for (int32_t i = 0; i < count_; ++i) {
        Registration& r = entries_[i];
        if (r.instrumentSlot != instrumentSlot || r.scriptSlot != scriptSlot || r.kind != kind)
            continue;
        if (rate == 0) {
            for (int32_t k = i + 1; k < count_; ++k)
                entries_[k - 1] = entries_[k];
            --count_;
        } else {
            r.rate = rate;
            r.microseconds = microseconds;
        }
        return true;
    }
    return false;
}

bool BScriptListeners::Set(int32_t instrumentSlot, int32_t scriptSlot, int32_t kind, int32_t rate, bool microseconds)
{
    if (kind < kTransportStart || kind > kBeatTimer)
        return false;
    // Dropping a key that has no registration counts as success.
    if (SetRate(instrumentSlot, scriptSlot, kind, rate, microseconds) || rate == 0)
        return true;
    if (!Add(instrumentSlot, scriptSlot, kind, rate))
        return false;
    // Add takes no unit, so the new entry is found again by its key to set it.
    for (int32_t i = 0; i < count_; ++i)
        if (entries_[i].instrumentSlot == instrumentSlot && entries_[i].scriptSlot == scriptSlot &&
            entries_[i].kind == kind)
            entries_[i].microseconds = microseconds;
    return true;
}

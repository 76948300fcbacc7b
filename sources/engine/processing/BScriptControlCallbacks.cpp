/*
 * Hands requests over without a lock. A compare-exchange to kFilling gives one thread sole use of
 * an entry, its fields are stored relaxed, and the release store of kReady publishes them to
 * whoever claims it next. Post tries Merge first when allowed, then takes the first free entry.
 */
#include "engine/processing/BScriptControlCallbacks.h"

bool BScriptControlCallbacks::Merge(const Request& request)
{
    for (Entry& entry : entries_) {
        int32_t expected = kReady;
        if (!entry.state.compare_exchange_strong(expected, kFilling, std::memory_order_acq_rel))
            continue;
        const bool same = entry.instrumentIndex.load(std::memory_order_relaxed) == request.instrumentIndex &&
                          entry.scriptSlot.load(std::memory_order_relaxed) == request.scriptSlot &&
                          entry.controlId.load(std::memory_order_relaxed) == request.controlId;
        if (same) {
            entry.mouseEventType.store(request.mouseEventType, std::memory_order_relaxed);
            entry.mouseOver.store(request.mouseOver, std::memory_order_relaxed);
            // A fresh number moves the entry behind the others: with 5 and 6 waiting and posted_
            // at 7, merging into 5 makes it 7, after 6.
            entry.sequence.store(posted_.fetch_add(1, std::memory_order_relaxed), std::memory_order_relaxed);
        }
        // Given back whether or not it matched. ready_ stays as it is, since the entry was counted
        // when posted.
        entry.state.store(kReady, std::memory_order_release);
        if (same)
            return true;
    }
    return false;
}

bool BScriptControlCallbacks::Post(const Request& request, bool merge)
{
    if (merge && Merge(request))
        return true;
    for (Entry& entry : entries_) {
        int32_t expected = kFree;
        if (!entry.state.compare_exchange_strong(expected, kFilling, std::memory_order_acq_rel))
            continue;
        entry.instrumentIndex.store(request.instrumentIndex, std::memory_order_relaxed);
        entry.scriptSlot.store(request.scriptSlot, std::memory_order_relaxed);
        entry.controlId.store(request.controlId, std::memory_order_relaxed);
        entry.controlKind.store(request.controlKind, std::memory_order_relaxed);
        entry.mouseEventType.store(request.mouseEventType, std::memory_order_relaxed);
        entry.mouseOver.store(request.mouseOver, std::memory_order_relaxed);
        entry.sequence.store(posted_.fetch_add(1, std::memory_order_relaxed), std::memory_order_relaxed);
        entry.state.store(kReady, std::memory_order_release);
        ready_.fetch_add(1, std::memory_order_acq_rel);
        return true;
    }
    return false;
}

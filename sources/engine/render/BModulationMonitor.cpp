/*
 * Carries values from the render thread's plain cells to atomic ones: Write fills a cell, Publish
 * copies it across, and each read uses up one count of its mark.
 */
#include "engine/render/BModulationMonitor.h"

void BModulationMonitor::Publish()
{
    if (clearPending_.exchange(false, std::memory_order_acq_rel)) {
        written_.fill({});
        anyWritten_ = false;
    }
    if (!anyWritten_)
        return;
    for (size_t i = 0; i < written_.size(); ++i) {
        Written& cell = written_[i];
        if (cell.mark <= 0)
            continue;
        shown_[i].value.store(cell.value, std::memory_order_relaxed);
        // Stored after the value, with release: a reader that acquires this mark also sees the
        // value.
        shown_[i].mark.store(cell.mark, std::memory_order_release);
        cell.mark = 0;
    }
    anyWritten_ = false;
}

bool BModulationMonitor::Read(int32_t cell, float& value)
{
    return cell >= 0 && cell < kCells && ReadShown(shown_[static_cast<size_t>(cell)], value);
}

bool BModulationMonitor::ReadSourceInput(int32_t source, float& value)
{
    return source >= 0 && source < kSources && ReadShown(sources_[static_cast<size_t>(source)], value);
}

bool BModulationMonitor::ReadShown(Shown& shown, float& value)
{
    int16_t mark = shown.mark.load(std::memory_order_acquire);
    while (mark > 0 && !shown.mark.compare_exchange_weak(mark, static_cast<int16_t>(mark - 1),
                                                         std::memory_order_acq_rel))
        ;
    // The mark still holds the count from before the decrement. From 7, six reads succeed (7 down
    // to 2); the seventh returns false and leaves value untouched.
    if (mark < 2)
        return false;
    value = shown.value.load(std::memory_order_relaxed);
    return true;
}

void BModulationMonitor::Clear()
{
    for (Shown& shown : shown_)
        shown.mark.store(0, std::memory_order_relaxed);
    for (Shown& shown : sources_)
        shown.mark.store(0, std::memory_order_relaxed);
    // The written half has no atomics, so the next Publish empties it.
    clearPending_.store(true, std::memory_order_release);
}

#include "engine/core/BFormManager.h"

#include "formats/files/BPath.h"

namespace {

// Lowers a counter by one unless it is 0 already; the value before.
int32_t LowerFormCount(std::atomic<int32_t>& counter)
{
    int32_t previous = counter.load(std::memory_order_acquire);
    while (previous > 0 && !counter.compare_exchange_weak(previous, previous - 1, std::memory_order_acq_rel)) {
    }
    return previous;
}

} // namespace

void BFormManager::SetEngineBusy(bool busy)
{
    if (busy) {
        if (busy_.fetch_add(1, std::memory_order_acq_rel) == 0)
            EnableInput(false);
        return;
    }
    // An unmatched end is a caller's slip: it must not drive the count negative.
    if (LowerFormCount(busy_) == 1) {
        EnableInput(true);
        RefreshAll();
    }
}

void BFormManager::BeginWaitCursor()
{
    if (waitCursor_.fetch_add(1, std::memory_order_acq_rel) == 0)
        ShowWaitCursor(true);
}

void BFormManager::EndWaitCursor()
{
    if (LowerFormCount(waitCursor_) == 1)
        ShowWaitCursor(false);
}

void BFormManager::LocateSample(BPath& result, const BPath&)
{
    result = BPath();
}

void BFormManager::LocateFolder(BPath& result, const BPath&)
{
    result = BPath();
}

void BFormManager::ChooseScriptArrayFile(BPath& result, const BPath&, bool)
{
    result = BPath();
}

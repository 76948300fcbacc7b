#pragma once
// What the automation tab changes of the existing assignments. UI thread.

#include <cstdint>

enum class BAutomationField : int32_t { kRangeStart, kRangeEnd, kSoftTakeover };

class BAutomationEdits {
public:
    // One field of the assignment a removal with the same arguments would
    // remove: its range start or end (clamped to 0..1) or its soft takeover
    // (value above 0 on). False when none matched.
    virtual bool Edit(int32_t programIndex, int32_t groupIndex, int32_t slot, int32_t genericIndex,
                      int32_t parameterId, int32_t kind, int32_t number, BAutomationField field, float value) = 0;
    // Whether assignments were added, removed or relinked since the last call.
    virtual bool TakeChanged() = 0;

protected:
    ~BAutomationEdits() = default;
};

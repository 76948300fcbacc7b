#pragma once
// The beat machine: plays a zone's slices, each with its own attack and
// release ramps.

#include "engine/machines/BMachineBase.h"

#include <cstdint>

class BSlice : public BMachineBase {
public:
    BSlice();
    BMachineBase* CloneInto(void* memory) const override;
    void CopyState(const BSoundObj& other) override;
    void ApplySourceParameters(const BParSrcMode& block, float engineRate) override;
    // The slices restart with every note; the start position is not used.
    void StartNote(double) override {}

    // Milliseconds to frames at `engineRate`, rounded half up.
    static int32_t MillisecondsToFrames(float milliseconds, float engineRate);

    int32_t attackFrames = 0;
    int32_t releaseFrames = 0;

protected:
    BSlice(const BSlice&) = default;
};

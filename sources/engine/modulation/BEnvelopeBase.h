#pragma once
// Common frame of the envelopes: the finished and pending state the engine
// reads around a render, the skip-sustain request of the voice start and the
// kind bits that tell the engine which parameter-modulation inputs to wire.

#include "engine/units/BContMod.h"

#include <cstdint>

class BEnvelopeBase : public BContMod {
public:
    // Kind bits; the engine wires the inputs of the kinds it finds.
    static constexpr int32_t kAHDSR = 1;
    static constexpr int32_t kDBD = 2;
    static constexpr int32_t kZQ3 = 4;

    enum Pending : uint8_t { kNothingPending = 0, kStarted = 1, kReleaseRequested = 2 };

    // Stage lengths of stages that last until something ends them, and the
    // release countdown when no release is requested.
    static constexpr int32_t kForever = 2147483647;

    BEnvelopeBase();
    ~BEnvelopeBase() override = default;

    // Restart: not finished, started (inputs are read at the next render) and
    // allowed to sustain.
    void ClearRetrigger(int32_t offset) override;
    bool IsFinished() const override { return finished != 0; }
    BEnvelopeBase* AsEnvelope() override { return this; }
    void SetPhase(const BModPhase& phase) override {}
    void GetPhase(BModPhase& phase) override {}
    void CopyPhaseState(const BContMod& other) override {}
    virtual void SetOneShot(int32_t on) {}

    uint8_t finished = 0;
    uint8_t pending = kNothingPending;
    // Bit 0: refresh the inputs before a render while started; bit 1: while a
    // release is requested.
    uint8_t refreshMask = 0;
    uint8_t skipSustain = 0;
    int32_t kind = 0;

protected:
    // A tick count from a float, truncated; never negative and never the
    // forever length, also for NaN or huge times.
    static int32_t TruncateTicks(float ticks);
};

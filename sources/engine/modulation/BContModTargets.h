#pragma once
// A modulator of kind X with room for N targets (1 to 16) inside the object.
// One class per count keeps modulator and targets one contiguous block that a
// voice copies in one go, and every loop over the entries bounded by N.

#include "engine/units/BContMod.h"
#include "engine/units/BContModTarget.h"

#include <cstdint>

template <class X, int N>
class BContModTargets : public X {
    static_assert(N >= 1 && N <= 16, "a modulator has 1 to 16 targets");

public:
    static constexpr int32_t kTargetCount = N;

    // The entries are built in ascending order after X and destroyed from the
    // last to the first, each releasing its chain.
    BContModTargets()
    {
        this->targetsOffset = static_cast<int32_t>(reinterpret_cast<const char*>(targets) -
                                                   reinterpret_cast<const char*>(static_cast<BContMod*>(this)));
        this->targetCount = N;
    }
    ~BContModTargets() override = default;

    int32_t GetTargetCount() const override { return N; }
    BContModTargetSpan& GetTargets(BContModTargetSpan& span) override
    {
        span.entries = targets;
        span.count = N;
        return span;
    }

    BContModTarget targets[N];
};

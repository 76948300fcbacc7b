#pragma once
// The morph filter's transform areas and plans: one slot per render thread
// plus one, each with two channels of 3200 time samples and 1602 bins, and
// single- and two-channel forward and inverse 3200-point plans made on those
// very areas. One workspace serves every morph effect of the process: it is
// made (and planned) by the first morph effect's creation, off the audio
// thread, and lives until the process ends. Slot a is used only by the
// thread of index a, so slots run concurrently without a lock.

#include <complex>
#include <cstdint>

namespace platform {
class FloatRealTransform;
}

struct BDyxFftWorkspace {
    static constexpr int32_t kSlots = 17;
    static constexpr int32_t kTransform = 3200;
    static constexpr int32_t kBins = 1602;
    // The last bin the product touches: bins 0..1600.
    static constexpr int32_t kUsedBins = 1601;

    // The shared workspace, made on first use; editing or loading thread.
    static BDyxFftWorkspace& Shared();

    BDyxFftWorkspace(const BDyxFftWorkspace&) = delete;
    BDyxFftWorkspace& operator=(const BDyxFftWorkspace&) = delete;
    ~BDyxFftWorkspace();

    float* Time(int32_t slot, int32_t channel) { return time[slot] + channel * kTransform; }
    std::complex<float>* Bins(int32_t slot, int32_t channel) { return frequency[slot] + channel * kBins; }

    alignas(64) float time[kSlots][2 * kTransform];
    std::complex<float> frequency[kSlots][2 * kBins];
    platform::FloatRealTransform* forwardOne[kSlots];
    platform::FloatRealTransform* inverseOne[kSlots];
    platform::FloatRealTransform* forwardTwo[kSlots];
    platform::FloatRealTransform* inverseTwo[kSlots];

private:
    BDyxFftWorkspace();
    void DestroyPlans();
};

static_assert(sizeof(BDyxFftWorkspace) == 871488, "the workspace record keeps its size");

#pragma once
// The pair mix of PendingGains::MixPairInto eight frames at a time, where the
// processor has AVX2 (asked once). Every sample gets the same multiplies and
// adds in the same order as the four-wide loops, so the result is the same to
// the bit.

#include <cstdint>

namespace pending_gains_wide {

// Both kernels mix all `frames`: left/right = (copy) or += source x g[0] x
// ... x g[K - 1] (x gain where scale). The twin form takes one source and one
// gain row for both sides.
using TwinKernel = void (*)(float* left, float* right, const float* source, const float* g, float gain,
                            int32_t frames);
using PairKernel = void (*)(float* left, float* right, const float* sourceLeft, const float* sourceRight,
                            const float* gl, const float* gr, float gainLeft, float gainRight, int32_t frames);

constexpr int32_t kMaxGains = 4;

// By [held gains K][scale][copy]; null throughout without AVX2.
struct Kernels {
    TwinKernel twin[kMaxGains + 1][2][2];
    PairKernel pair[kMaxGains + 1][2][2];
};
extern const Kernels kernels;

} // namespace pending_gains_wide

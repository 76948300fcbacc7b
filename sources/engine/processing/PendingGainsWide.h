#pragma once
// The pair mix of PendingGains::MixPairInto eight frames at a time, where the
// processor has AVX2 (asked once). Every sample gets the same multiplies and
// adds in the same order as the four-wide loops, so the result is the same to
// the bit; the caller mixes the frames past the returned count.

#include <cstdint>

namespace pending_gains_wide {

// Frames from the start mixed, a multiple of 8: left/right = (copy) or +=
// source x g[0] x ... x g[count - 1] (x gain where scale). The twin form
// takes one source and one gain row for both sides. 0 without AVX2.
int32_t MixTwin(float* left, float* right, const float* source, const float* g, int32_t count, float gain,
                bool scale, bool copy, int32_t frames);
int32_t MixPair(float* left, float* right, const float* sourceLeft, const float* sourceRight, const float* gl,
                const float* gr, int32_t count, float gainLeft, float gainRight, bool scale, bool copy,
                int32_t frames);

} // namespace pending_gains_wide

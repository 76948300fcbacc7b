/*
 * Applies up to four held gains and an optional last gain to one or two source channels, eight
 * frames at a time, and adds the result to a stereo pair or overwrites it. MixTwin and MixPair
 * choose a kernel compiled for the exact gain count and flags, so the inner loops hold no run-time
 * branches on them. Both return how many frames they finished from the start; the frames from
 * there on are untouched and remain for the caller.
 */
#include "engine/processing/PendingGainsWide.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TESSARO_WIDE_MIX 1
#endif

namespace pending_gains_wide {

#ifdef TESSARO_WIDE_MIX
namespace {

// Asked once: the kernels below run only where the processor has them.
const bool wideMixAvailable = [] {
    // This initialiser can run before main, when the processor model may not have been read yet.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

// Each side is stored before the other is read, as the frame-by-frame loop
// does, so a side that is also a source reads what that loop would.
template <int32_t K, bool Scale, bool Copy>
__attribute__((target("avx2"))) int32_t WideTwin(float* left, float* right, const float* source, const float* g,
                                                 float gain, int32_t frames)
{
    // One element at least, since C++ has no arrays of length zero; with K at 0 it is never read.
    __m256 h[K > 0 ? K : 1];
    for (int32_t k = 0; k < K; ++k)
        h[k] = _mm256_set1_ps(g[k]);
    const __m256 s = _mm256_set1_ps(gain);
    // Rounds down to a multiple of eight: 21 frames give 16, and the last five are left over.
    const int32_t wide = frames & ~7;
    for (int32_t i = 0; i < wide; i += 8) {
        __m256 a = _mm256_loadu_ps(source + i);
        // The gains are applied one after another and not folded into one product first, because
        // float rounding depends on the order of the multiplications.
        for (int32_t k = 0; k < K; ++k)
            a = _mm256_mul_ps(a, h[k]);
        if constexpr (Scale)
            a = _mm256_mul_ps(a, s);
        if constexpr (Copy) {
            _mm256_storeu_ps(left + i, a);
            _mm256_storeu_ps(right + i, a);
        } else {
            // The right side is loaded only after the left is stored, so when both point to the
            // same buffer it receives the signal twice.
            _mm256_storeu_ps(left + i, _mm256_add_ps(_mm256_loadu_ps(left + i), a));
            _mm256_storeu_ps(right + i, _mm256_add_ps(_mm256_loadu_ps(right + i), a));
        }
    }
    return wide;
}

// The two-source form: each side has its own source, held gains and last gain, while the gain
// count and both flags are shared.
template <int32_t K, bool Scale, bool Copy>
__attribute__((target("avx2"))) int32_t WidePair(float* left, float* right, const float* sourceLeft,
                                                 const float* sourceRight, const float* gl, const float* gr,
                                                 float gainLeft, float gainRight, int32_t frames)
{
    __m256 l[K > 0 ? K : 1];
    __m256 r[K > 0 ? K : 1];
    for (int32_t k = 0; k < K; ++k) {
        l[k] = _mm256_set1_ps(gl[k]);
        r[k] = _mm256_set1_ps(gr[k]);
    }
    const __m256 sl = _mm256_set1_ps(gainLeft);
    const __m256 sr = _mm256_set1_ps(gainRight);
    const int32_t wide = frames & ~7;
    for (int32_t i = 0; i < wide; i += 8) {
        // Both sources are read before either side is stored, so a side may be its own source.
        __m256 a = _mm256_loadu_ps(sourceLeft + i);
        __m256 b = _mm256_loadu_ps(sourceRight + i);
        for (int32_t k = 0; k < K; ++k) {
            a = _mm256_mul_ps(a, l[k]);
            b = _mm256_mul_ps(b, r[k]);
        }
        if constexpr (Scale) {
            a = _mm256_mul_ps(a, sl);
            b = _mm256_mul_ps(b, sr);
        }
        if constexpr (Copy) {
            _mm256_storeu_ps(left + i, a);
            _mm256_storeu_ps(right + i, b);
        } else {
            _mm256_storeu_ps(left + i, _mm256_add_ps(_mm256_loadu_ps(left + i), a));
            _mm256_storeu_ps(right + i, _mm256_add_ps(_mm256_loadu_ps(right + i), b));
        }
    }
    return wide;
}

using TwinKernel = int32_t (*)(float*, float*, const float*, const float*, float, int32_t);
using PairKernel = int32_t (*)(float*, float*, const float*, const float*, const float*, const float*, float, float,
                               int32_t);

// [held gains][scale][copy]
template <int32_t K>
constexpr TwinKernel kTwinRow[2][2] = {{WideTwin<K, false, false>, WideTwin<K, false, true>},
                                       {WideTwin<K, true, false>, WideTwin<K, true, true>}};
// The flags serve as indices, false as 0 and true as 1: kPairRow<2>[1][0] applies two held gains
// and the last gain, then adds to the output.
template <int32_t K>
constexpr PairKernel kPairRow[2][2] = {{WidePair<K, false, false>, WidePair<K, false, true>},
                                       {WidePair<K, true, false>, WidePair<K, true, true>}};

// Turns the run-time count into a template argument. A count outside 0 to 4 has no kernel, and the
// null result makes MixTwin return 0.
TwinKernel TwinOf(int32_t count, bool scale, bool copy)
{
    switch (count) {
    case 0: return kTwinRow<0>[scale][copy];
    case 1: return kTwinRow<1>[scale][copy];
    case 2: return kTwinRow<2>[scale][copy];
    case 3: return kTwinRow<3>[scale][copy];
    case 4: return kTwinRow<4>[scale][copy];
    default: return nullptr;
    }
}

PairKernel PairOf(int32_t count, bool scale, bool copy)
{
    switch (count) {
    case 0: return kPairRow<0>[scale][copy];
    case 1: return kPairRow<1>[scale][copy];
    case 2: return kPairRow<2>[scale][copy];
    case 3: return kPairRow<3>[scale][copy];
    case 4: return kPairRow<4>[scale][copy];
    default: return nullptr;
    }
}

} // namespace
#endif

int32_t MixTwin(float* left, float* right, const float* source, const float* g, int32_t count, float gain,
                bool scale, bool copy, int32_t frames)
{
#ifdef TESSARO_WIDE_MIX
    // Below eight frames no full register can be filled, so the kernel is not even looked up.
    if (wideMixAvailable && frames >= 8)
        if (const TwinKernel kernel = TwinOf(count, scale, copy))
            return kernel(left, right, source, g, gain, frames);
#endif
    // Zero means that nothing was written, so all frames are still to be mixed.
    return 0;
}

// Takes the same decisions as MixTwin; `gl` and `gr` must each hold `count` gains.
int32_t MixPair(float* left, float* right, const float* sourceLeft, const float* sourceRight, const float* gl,
                const float* gr, int32_t count, float gainLeft, float gainRight, bool scale, bool copy,
                int32_t frames)
{
#ifdef TESSARO_WIDE_MIX
    if (wideMixAvailable && frames >= 8)
        if (const PairKernel kernel = PairOf(count, scale, copy))
            return kernel(left, right, sourceLeft, sourceRight, gl, gr, gainLeft, gainRight, frames);
#endif
    return 0;
}

} // namespace pending_gains_wide

#undef TESSARO_WIDE_MIX

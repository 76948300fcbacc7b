/*
 * Mixes one or two source channels into a left and a right buffer with AVX2, multiplying by up to
 * four held gains and an optional routing gain. Each kernel spreads its gains over vectors once,
 * runs whole spans of eight frames, then puts the last one to seven frames through the same span
 * function under a mask, so the tail gets the same arithmetic. Callers pick a kernel from the
 * table by gain count, scale and copy, and use their own loops where the entry is null.
 */
#include "engine/renderdata/PendingGainsWide.h"

#include "platform/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TESSARO_WIDE_MIX 1
#endif

namespace pending_gains_wide {

#ifdef TESSARO_WIDE_MIX
namespace {

// The attribute lets these helpers use AVX2 while the rest of the file stays runnable on any x86
// processor. It names avx2 without fma: with fma the compiler could fuse a multiply and an add
// into one rounding, and the bits could differ from the four-wide loops.
#define TESSARO_WIDE __attribute__((target("avx2"), always_inline)) inline

// Eight frames, or the first `mask` lanes of them: a lane left out is neither
// read nor written.
struct WideSpan {
    bool masked;
    __m256i mask;
};

// Lanes left out load as zero and cannot fault, so a tail may end at the last float of a buffer.
TESSARO_WIDE __m256 WideLoad(const float* p, const WideSpan& span)
{
    return span.masked ? _mm256_maskload_ps(p, span.mask) : _mm256_loadu_ps(p);
}

TESSARO_WIDE void WideStore(float* p, __m256 v, const WideSpan& span)
{
    if (span.masked)
        _mm256_maskstore_ps(p, span.mask, v);
    else
        _mm256_storeu_ps(p, v);
}

// Each side is stored before the other is read, as the frame-by-frame loop
// does, so a side that is also a source reads what that loop would.
template <int32_t K, bool Scale, bool Copy>
TESSARO_WIDE void WideTwinSpan(float* left, float* right, const float* source, const __m256* h, __m256 s,
                               const WideSpan& span)
{
    __m256 a = WideLoad(source, span);
    // One gain at a time, in row order: a product of the gains worked out beforehand could round
    // differently.
    for (int32_t k = 0; k < K; ++k)
        a = _mm256_mul_ps(a, h[k]);
    if constexpr (Scale)
        a = _mm256_mul_ps(a, s);
    if constexpr (Copy) {
        WideStore(left, a, span);
        WideStore(right, a, span);
    } else {
        WideStore(left, _mm256_add_ps(WideLoad(left, span), a), span);
        WideStore(right, _mm256_add_ps(WideLoad(right, span), a), span);
    }
}

template <int32_t K, bool Scale, bool Copy>
TESSARO_WIDE void WidePairSpan(float* left, float* right, const float* sourceLeft, const float* sourceRight,
                               const __m256* l, const __m256* r, __m256 sl, __m256 sr, const WideSpan& span)
{
    // Both sources are loaded before either side is stored, so writing left cannot change what
    // right is made from in this span.
    __m256 a = WideLoad(sourceLeft, span);
    __m256 b = WideLoad(sourceRight, span);
    for (int32_t k = 0; k < K; ++k) {
        a = _mm256_mul_ps(a, l[k]);
        b = _mm256_mul_ps(b, r[k]);
    }
    if constexpr (Scale) {
        a = _mm256_mul_ps(a, sl);
        b = _mm256_mul_ps(b, sr);
    }
    if constexpr (Copy) {
        WideStore(left, a, span);
        WideStore(right, b, span);
    } else {
        WideStore(left, _mm256_add_ps(WideLoad(left, span), a), span);
        WideStore(right, _mm256_add_ps(WideLoad(right, span), b), span);
    }
}

TESSARO_WIDE WideSpan TailSpan(int32_t rest)
{
    // With rest = 3, the compare 3 > {0, 1, ... 7} sets lanes 0 to 2 to all ones and the others to
    // zero; the masked load and store look at each lane's top bit.
    return {true, _mm256_cmpgt_epi32(_mm256_set1_epi32(rest), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7))};
}

template <int32_t K, bool Scale, bool Copy>
__attribute__((target("avx2"))) void WideTwin(float* left, float* right, const float* source, const float* g,
                                              float gain, int32_t frames)
{
    // An array cannot have zero length, so K = 0 keeps one unused element.
    __m256 h[K > 0 ? K : 1];
    for (int32_t k = 0; k < K; ++k)
        h[k] = _mm256_set1_ps(g[k]);
    const __m256 s = _mm256_set1_ps(gain);
    const WideSpan whole{false, _mm256_setzero_si256()};
    // Sixteen frames a turn: half the loop's own count and branches; the
    // spans still run in frame order.
    int32_t i = 0;
    // For 29 frames: one turn of sixteen, one span of eight, then a masked tail of five.
    for (; i + 16 <= frames; i += 16) {
        WideTwinSpan<K, Scale, Copy>(left + i, right + i, source + i, h, s, whole);
        WideTwinSpan<K, Scale, Copy>(left + i + 8, right + i + 8, source + i + 8, h, s, whole);
    }
    // Fewer than sixteen frames are left here, so at most one whole span fits.
    if (i + 8 <= frames) {
        WideTwinSpan<K, Scale, Copy>(left + i, right + i, source + i, h, s, whole);
        i += 8;
    }
    if (i < frames)
        WideTwinSpan<K, Scale, Copy>(left + i, right + i, source + i, h, s, TailSpan(frames - i));
}

template <int32_t K, bool Scale, bool Copy>
__attribute__((target("avx2"))) void WidePair(float* left, float* right, const float* sourceLeft,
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
    const WideSpan whole{false, _mm256_setzero_si256()};
    int32_t i = 0;
    for (; i + 16 <= frames; i += 16) {
        WidePairSpan<K, Scale, Copy>(left + i, right + i, sourceLeft + i, sourceRight + i, l, r, sl, sr, whole);
        WidePairSpan<K, Scale, Copy>(left + i + 8, right + i + 8, sourceLeft + i + 8, sourceRight + i + 8, l, r, sl,
                                     sr, whole);
    }
    if (i + 8 <= frames) {
        WidePairSpan<K, Scale, Copy>(left + i, right + i, sourceLeft + i, sourceRight + i, l, r, sl, sr, whole);
        i += 8;
    }
    if (i < frames)
        WidePairSpan<K, Scale, Copy>(left + i, right + i, sourceLeft + i, sourceRight + i, l, r, sl, sr,
                                     TailSpan(frames - i));
}

#undef TESSARO_WIDE

// The indices follow the template order, scale then copy. All kernels of a form share one
// signature, so a swapped pair would still compile and mix wrongly.
template <int32_t K>
void FillRow(Kernels& k)
{
    k.twin[K][0][0] = WideTwin<K, false, false>;
    k.twin[K][0][1] = WideTwin<K, false, true>;
    k.twin[K][1][0] = WideTwin<K, true, false>;
    k.twin[K][1][1] = WideTwin<K, true, true>;
    k.pair[K][0][0] = WidePair<K, false, false>;
    k.pair[K][0][1] = WidePair<K, false, true>;
    k.pair[K][1][0] = WidePair<K, true, false>;
    k.pair[K][1][1] = WidePair<K, true, true>;
}

} // namespace
#endif

// Chosen once, before any render: the kernels run only where the
// processor has them.
const Kernels kernels = [] {
    // Value-initialised, so every entry not filled below is null, which callers test for.
    Kernels k{};
#ifdef TESSARO_WIDE_MIX
    if (platform::ProcessorHasAvx2()) {
        // One row for each count from 0 to kMaxGains; a count without its row would stay null and
        // fall back to the frame loops.
        FillRow<0>(k);
        FillRow<1>(k);
        FillRow<2>(k);
        FillRow<3>(k);
        FillRow<4>(k);
    }
#endif
    return k;
}();

} // namespace pending_gains_wide

#undef TESSARO_WIDE_MIX

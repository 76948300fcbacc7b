// The eight-frame runs. Their functions alone are compiled for AVX2
// (by attribute, so the rest of the engine runs anywhere), and only with the
// plain multiplies and adds of the one-frame form: no fused multiply-add.

#include "engine/renderdata/LagrangeRunAvx2.h"

#include "engine/patch/BSampleBlockCache.h"
#include "engine/renderdata/BSampleReaders.h"
#include "platform/CpuFeatures.h"

#include <atomic>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

const bool lagrangeAvx2Machine = platform::ProcessorHasAvx2();
const bool lagrangeSixteenMachine = lagrangeAvx2Machine && platform::ProcessorHasAvx512();
// Relaxed: a plain load on the audio thread.
std::atomic<bool> lagrangeAvx2On{lagrangeAvx2Machine};

#if defined(__x86_64__)

struct LagrangeWeightsEight {
    __m256 w0, w1, w2, w3;
};

// LagrangeWeights' operations in its order, for eight fractions given as
// their 24-bit integers n = x * 2^24. Each product is then the fractions'
// times a power of two and rounds alike (none comes near the ends of the
// float range), so the last factor carries 2^-72, and the first weight's
// minus: two operations fewer than scaling x first.
[[gnu::target("avx2"), gnu::always_inline]] inline LagrangeWeightsEight WeightsOfEight(__m256 n)
{
    const __m256 one = _mm256_set1_ps(0x1p24f);
    const __m256 half = _mm256_set1_ps(0x1p-73f);
    const __m256 sixth = _mm256_set1_ps((1.0f / 6.0f) * 0x1p-72f);
    const __m256 minusSixth = _mm256_set1_ps(-(1.0f / 6.0f) * 0x1p-72f);
    const __m256 xp1 = _mm256_add_ps(n, one);
    const __m256 xm1 = _mm256_sub_ps(n, one);
    const __m256 xm2 = _mm256_sub_ps(n, _mm256_set1_ps(0x1p25f));
    const __m256 xp1x = _mm256_mul_ps(xp1, n);
    return {_mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(n, xm1), xm2), minusSixth),
            _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(xp1, xm1), xm2), half),
            _mm256_mul_ps(_mm256_mul_ps(xp1x, xm2), half), _mm256_mul_ps(_mm256_mul_ps(xp1x, xm1), sixth)};
}

// The points of frames j and j + 4, from the frame before each index.
template <class Index>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 EightRow(const float* d, const Index* x, int32_t j)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(d + x[j] - 1)), _mm_loadu_ps(d + x[j + 4] - 1), 1);
}

// Eight frames' outputs of one channel: frames j and j + 4 in one register,
// turned within each half so each point lines up with its weights, summed
// lane by lane in ApplyLagrange's order.
template <class Index>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 LagrangeEight(const float* d, const Index* x,
                                                                      const LagrangeWeightsEight& w)
{
    const __m256 r0 = EightRow(d, x, 0);
    const __m256 r1 = EightRow(d, x, 1);
    const __m256 r2 = EightRow(d, x, 2);
    const __m256 r3 = EightRow(d, x, 3);
    const __m256 t0 = _mm256_unpacklo_ps(r0, r1);
    const __m256 t1 = _mm256_unpacklo_ps(r2, r3);
    const __m256 t2 = _mm256_unpackhi_ps(r0, r1);
    const __m256 t3 = _mm256_unpackhi_ps(r2, r3);
    const __m256 ym1 = _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(t0), _mm256_castps_pd(t1)));
    const __m256 y0 = _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(t0), _mm256_castps_pd(t1)));
    const __m256 y1 = _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(t2), _mm256_castps_pd(t3)));
    const __m256 y2 = _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(t2), _mm256_castps_pd(t3)));
    const __m256 sum = _mm256_add_ps(_mm256_mul_ps(w.w0, ym1), _mm256_mul_ps(w.w1, y0));
    const __m256 difference = _mm256_sub_ps(sum, _mm256_mul_ps(w.w2, y1));
    return _mm256_add_ps(difference, _mm256_mul_ps(w.w3, y2));
}

// The channels as a run takes them, in locals (the stores may alias
// anything); kChannels 0: any count up to the cache's, a fixed count unrolls.
template <int32_t kChannels>
struct EightChannels {
    static constexpr int32_t kSlots = kChannels > 0 ? kChannels : BSampleBlockCache::kMaxChannels;
    EightChannels(const float* const* data, int32_t channels, float* const* out)
        : count(kChannels > 0 ? kChannels : channels)
    {
        for (int32_t c = 0; c < count; ++c) {
            in[c] = data[c];
            to[c] = out[c];
        }
    }
    int32_t Count() const { return kChannels > 0 ? kChannels : count; }

    // Outputs k to k + 7 of every channel from their positions, 64 bits
    // wide in the order that one shuffle of high words and one of low words
    // gives frames 0 to 7: frames 0, 1, 4, 5 and 2, 3, 6, 7.
    [[gnu::target("avx2"), gnu::always_inline]] inline void Eight(int32_t k, __m256i p0145, __m256i p2367) const
    {
        const __m256 a = _mm256_castsi256_ps(p0145);
        const __m256 b = _mm256_castsi256_ps(p2367);
        alignas(32) int32_t index[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(index),
                           _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
        // Read back from memory: eight loads cost less than the lane
        // extractions the compilers would make of the register.
        asm("" : "+m"(index));
        EightAt(k, index, _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))));
    }

    // The same from the frames' indices and the low words of their
    // positions, frames 0 to 7 in order.
    template <class Index>
    [[gnu::target("avx2"), gnu::always_inline]] inline void EightAt(int32_t k, const Index* index, __m256i low) const
    {
        // The low words' top 24 bits: the fractions' integers, exact in a float.
        const LagrangeWeightsEight w = WeightsOfEight(_mm256_cvtepi32_ps(_mm256_srli_epi32(low, 8)));
        for (int32_t c = 0; c < Count(); ++c)
            _mm256_storeu_ps(to[c] + k, LagrangeEight(in[c], index, w));
    }

    // The same, for frames whose windows all lie in the 11 frames from
    // `first` (a step of at most one frame): each of the four points is one
    // row from `first` on, picked lane by lane at the frames' indices past
    // `first` in place of eight loads and their transposes.
    [[gnu::target("avx2"), gnu::always_inline]] inline void EightNear(int32_t k, int64_t first, __m256i near,
                                                                     __m256i low) const
    {
        const LagrangeWeightsEight w = WeightsOfEight(_mm256_cvtepi32_ps(_mm256_srli_epi32(low, 8)));
        for (int32_t c = 0; c < Count(); ++c) {
            const float* d = in[c] + first;
            const __m256 ym1 = _mm256_permutevar8x32_ps(_mm256_loadu_ps(d), near);
            const __m256 y0 = _mm256_permutevar8x32_ps(_mm256_loadu_ps(d + 1), near);
            const __m256 y1 = _mm256_permutevar8x32_ps(_mm256_loadu_ps(d + 2), near);
            const __m256 y2 = _mm256_permutevar8x32_ps(_mm256_loadu_ps(d + 3), near);
            const __m256 sum = _mm256_add_ps(_mm256_mul_ps(w.w0, ym1), _mm256_mul_ps(w.w1, y0));
            const __m256 difference = _mm256_sub_ps(sum, _mm256_mul_ps(w.w2, y1));
            _mm256_storeu_ps(to[c] + k, _mm256_add_ps(difference, _mm256_mul_ps(w.w3, y2)));
        }
    }

    const float* in[kSlots];
    float* to[kSlots];
    int32_t count;
};

template <int32_t kChannels>
[[gnu::target("avx2")]] int32_t FixedRunEight(const float* const* data, int32_t channels, float* const* out,
                                              int32_t k, int32_t frames, int64_t& position, int64_t step)
{
    const EightChannels<kChannels> run(data, channels, out);
    int64_t at = position;
    // The low words step on their own: a 32-bit add wraps as the low word
    // of the 64-bit sum does. The indices come from the position in integer
    // registers, sparing the stores and loads that take them out of a vector.
    const auto word = [](int64_t p) { return int32_t(uint32_t(uint64_t(p) & 0xffffffffu)); };
    __m256i low = _mm256_add_epi32(_mm256_set1_epi32(word(at)), _mm256_mullo_epi32(_mm256_set1_epi32(word(step)),
                                                                                   _mm256_setr_epi32(0, 1, 2, 3, 4,
                                                                                                     5, 6, 7)));
    const __m256i advance = _mm256_set1_epi32(word(8 * step));
    if (step >= 0 && step <= 4294967296LL && frames - k >= 8) {
        // A step of at most one frame: the eight frames lie within 8 of the
        // first's index, and their windows in the 11 frames from the frame
        // before it. The rows read only frames up to the last the run reads
        // (the last output's frame after next); the steps after go below.
        const int64_t last = ((at + int64_t(frames - k - 1) * step) >> 32) + 2;
        // Frames 0, 1, 4, 5 and 2, 3, 6, 7 from the fraction: one shuffle of
        // their high words gives their indices past the first's, in order.
        const __m256i steps0145 = _mm256_setr_epi64x(0, step, 4 * step, 5 * step);
        const __m256i steps2367 = _mm256_setr_epi64x(2 * step, 3 * step, 6 * step, 7 * step);
        for (; k + 8 <= frames && (at >> 32) + 9 <= last; k += 8) {
            const __m256i fraction = _mm256_set1_epi64x(at & 0xffffffffLL);
            const __m256 p0145 = _mm256_castsi256_ps(_mm256_add_epi64(fraction, steps0145));
            const __m256 p2367 = _mm256_castsi256_ps(_mm256_add_epi64(fraction, steps2367));
            const __m256i near = _mm256_castps_si256(_mm256_shuffle_ps(p0145, p2367, _MM_SHUFFLE(3, 1, 3, 1)));
            run.EightNear(k, (at >> 32) - 1, near, low);
            low = _mm256_add_epi32(low, advance);
            at += 8 * step;
        }
    }
    for (; k + 8 <= frames; k += 8) {
        const int64_t index[8] = {at >> 32,           (at + step) >> 32,     (at + 2 * step) >> 32,
                                  (at + 3 * step) >> 32, (at + 4 * step) >> 32, (at + 5 * step) >> 32,
                                  (at + 6 * step) >> 32, (at + 7 * step) >> 32};
        run.EightAt(k, index, low);
        low = _mm256_add_epi32(low, advance);
        at += 8 * step;
    }
    position = at;
    return k;
}

// Sixteen frames a step: their windows lie in 32 frames from the first
// frame before, loaded as two masked rows (nothing past the last frame the
// runs read is touched) and picked lane by lane with two-row permutes in
// place of sixteen loads and their transposes. The arithmetic is
// WeightsOfEight's and LagrangeEight's, lane by lane.
constexpr int64_t kSixteenMaxStep = 27LL * 4294967296LL / 15;

[[gnu::target("avx512f,avx512vl"), gnu::always_inline]] inline __m512 SixteenWeightsSum(__m512 n, __m512 ym1,
                                                                                       __m512 y0, __m512 y1,
                                                                                       __m512 y2)
{
    const __m512 one = _mm512_set1_ps(0x1p24f);
    const __m512 half = _mm512_set1_ps(0x1p-73f);
    const __m512 sixth = _mm512_set1_ps((1.0f / 6.0f) * 0x1p-72f);
    const __m512 minusSixth = _mm512_set1_ps(-(1.0f / 6.0f) * 0x1p-72f);
    const __m512 xp1 = _mm512_add_ps(n, one);
    const __m512 xm1 = _mm512_sub_ps(n, one);
    const __m512 xm2 = _mm512_sub_ps(n, _mm512_set1_ps(0x1p25f));
    const __m512 xp1x = _mm512_mul_ps(xp1, n);
    const __m512 w0 = _mm512_mul_ps(_mm512_mul_ps(_mm512_mul_ps(n, xm1), xm2), minusSixth);
    const __m512 w1 = _mm512_mul_ps(_mm512_mul_ps(_mm512_mul_ps(xp1, xm1), xm2), half);
    const __m512 w2 = _mm512_mul_ps(_mm512_mul_ps(xp1x, xm2), half);
    const __m512 w3 = _mm512_mul_ps(_mm512_mul_ps(xp1x, xm1), sixth);
    const __m512 sum = _mm512_add_ps(_mm512_mul_ps(w0, ym1), _mm512_mul_ps(w1, y0));
    const __m512 difference = _mm512_sub_ps(sum, _mm512_mul_ps(w2, y1));
    return _mm512_add_ps(difference, _mm512_mul_ps(w3, y2));
}

template <int32_t kChannels>
[[gnu::target("avx512f,avx512vl")]] int32_t FixedRunSixteen(const float* const* data, int32_t channels,
                                                           float* const* out, int32_t k, int32_t frames,
                                                           int64_t& position, int64_t step)
{
    const EightChannels<kChannels> run(data, channels, out);
    int64_t at = position;
    // Positions from the first frame's own index: its fraction plus j steps.
    const __m512i steps0 =
        _mm512_setr_epi64(0, step, 2 * step, 3 * step, 4 * step, 5 * step, 6 * step, 7 * step);
    const __m512i steps8 = _mm512_add_epi64(steps0, _mm512_set1_epi64(8 * step));
    const __m512i lowWords = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i highWords = _mm512_add_epi32(lowWords, _mm512_set1_epi32(1));
    const __m512i tap = _mm512_set1_epi32(1);
    for (; k + 16 <= frames; k += 16) {
        const int64_t fraction = at & 0xffffffffLL;
        const __m512i from = _mm512_set1_epi64(fraction);
        const __m512i p0 = _mm512_add_epi64(from, steps0);
        const __m512i p8 = _mm512_add_epi64(from, steps8);
        // Each frame's index past the first's, 0 to 27.
        const __m512i i0 = _mm512_permutex2var_epi32(p0, highWords, p8);
        const __m512i low = _mm512_permutex2var_epi32(p0, lowWords, p8);
        // Every lane kept: the plain forms' undefined sources set off a
        // false uninitialised warning in some compilers.
        const __m512i top = _mm512_maskz_srli_epi32(__mmask16(0xffffu), low, 8);
        const __m512 n = _mm512_maskz_cvtepi32_ps(__mmask16(0xffffu), top);
        const __m512i i1 = _mm512_add_epi32(i0, tap);
        const __m512i i2 = _mm512_add_epi32(i1, tap);
        const __m512i i3 = _mm512_add_epi32(i2, tap);
        // The frames read: from the first's frame before to the last's
        // frame after next.
        const auto reads = int32_t((fraction + 15 * step) >> 32) + 4;
        const uint32_t mask = reads >= 32 ? ~0u : (1u << reads) - 1u;
        const auto first = int32_t(at >> 32) - 1;
        for (int32_t c = 0; c < run.Count(); ++c) {
            const float* d = run.in[c] + first;
            const __m512 a = _mm512_maskz_loadu_ps(__mmask16(mask & 0xffffu), d);
            const __m512 b = _mm512_maskz_loadu_ps(__mmask16(mask >> 16), d + 16);
            _mm512_storeu_ps(run.to[c] + k,
                             SixteenWeightsSum(n, _mm512_permutex2var_ps(a, i0, b), _mm512_permutex2var_ps(a, i1, b),
                                               _mm512_permutex2var_ps(a, i2, b), _mm512_permutex2var_ps(a, i3, b)));
        }
        at += 16 * step;
    }
    position = at;
    return k;
}

// Four ResampleSteps from the clamped ratios: scaled and rounded up from a
// half in doubles as the scalar form does, truncated, and made an integer by
// way of 2^52, where a double's last place is 1 (the values stay below 2^41).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i FixedStepsOfFour(__m256d ratio)
{
    const __m256d big = _mm256_set1_pd(0x1p52);
    const __m256d x = _mm256_add_pd(_mm256_mul_pd(ratio, _mm256_set1_pd(4294967296.0)), _mm256_set1_pd(0.5));
    const __m256d whole = _mm256_round_pd(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    return _mm256_sub_epi64(_mm256_castpd_si256(_mm256_add_pd(whole, big)), _mm256_castpd_si256(big));
}

// Four lanes' sums of the lanes before them.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i SumsBefore(__m256i s)
{
    // s0 | s0+s1 | s1+s2 | s2+s3, then the lower half added to the upper.
    __m256i t = _mm256_add_epi64(s, _mm256_blend_epi32(_mm256_permute4x64_epi64(s, _MM_SHUFFLE(2, 1, 0, 0)),
                                                       _mm256_setzero_si256(), 0x03));
    t = _mm256_add_epi64(t, _mm256_permute2x128_si256(t, t, 0x08));
    return _mm256_sub_epi64(t, s);
}

template <int32_t kChannels>
[[gnu::target("avx2")]] int32_t VariableRunEight(const float* const* data, int32_t channels, float* const* out,
                                                 int32_t k, int32_t frames, int64_t& position, int64_t stop,
                                                 float rate, const float* factors)
{
    const EightChannels<kChannels> run(data, channels, out);
    int64_t at = position;
    const __m256 r = _mm256_set1_ps(rate);
    for (; k + 8 <= frames; k += 8) {
        __m256 ratio = _mm256_mul_ps(r, _mm256_loadu_ps(factors + k));
        // ResampleStep's clamp: not above 0 (NaN too) gives 0.
        ratio = _mm256_and_ps(_mm256_min_ps(ratio, _mm256_set1_ps(kMaxReadRatio)),
                              _mm256_cmp_ps(ratio, _mm256_setzero_ps(), _CMP_GT_OQ));
        const __m256i s0123 = FixedStepsOfFour(_mm256_cvtps_pd(_mm256_castps256_ps128(ratio)));
        const __m256i s4567 = FixedStepsOfFour(_mm256_cvtps_pd(_mm256_extractf128_ps(ratio, 1)));
        const __m256i base = _mm256_set1_epi64x(at);
        const __m256i p0123 = _mm256_add_epi64(base, SumsBefore(s0123));
        // Frame 4 from frame 3 and its step.
        const __m256i last0123 = _mm256_permute4x64_epi64(_mm256_add_epi64(p0123, s0123), _MM_SHUFFLE(3, 3, 3, 3));
        const __m256i p4567 = _mm256_add_epi64(last0123, SumsBefore(s4567));
        // Steps are never negative: the eighth position is the furthest.
        const __m128i p67 = _mm256_extracti128_si256(p4567, 1);
        const int64_t eighth = _mm_extract_epi64(p67, 1);
        if (eighth >= stop)
            break;
        run.Eight(k, _mm256_permute2x128_si256(p0123, p4567, 0x20), _mm256_permute2x128_si256(p0123, p4567, 0x31));
        at = eighth + _mm_extract_epi64(_mm256_extracti128_si256(s4567, 1), 1);
    }
    position = at;
    return k;
}

// Apart from the eight-frame runs' dispatch, so that a machine without the
// sixteen-frame runs keeps that dispatch as it was.
[[gnu::noinline]] int32_t FixedRunSixteenThenEight(const float* const* data, int32_t channels, float* const* out,
                                                   int32_t k, int32_t frames, int64_t& at, int64_t step)
{
    if (frames - k >= 16 && step >= 0 && step <= kSixteenMaxStep) {
        if (channels == 1)
            k = FixedRunSixteen<1>(data, channels, out, k, frames, at, step);
        else if (channels == 2)
            k = FixedRunSixteen<2>(data, channels, out, k, frames, at, step);
        else
            k = FixedRunSixteen<0>(data, channels, out, k, frames, at, step);
        if (frames - k < 8)
            return k;
    }
    if (channels == 1)
        return FixedRunEight<1>(data, channels, out, k, frames, at, step);
    if (channels == 2)
        return FixedRunEight<2>(data, channels, out, k, frames, at, step);
    return FixedRunEight<0>(data, channels, out, k, frames, at, step);
}

#endif

} // namespace

bool LagrangeAvx2Runs() { return lagrangeAvx2On.load(std::memory_order_relaxed); }

void SetLagrangeAvx2Runs(bool on) { lagrangeAvx2On.store(on && lagrangeAvx2Machine, std::memory_order_relaxed); }

int32_t LagrangeFixedRunAvx2(const float* const* data, int32_t channels, float* const* out, int32_t k,
                             int32_t frames, int64_t& at, int64_t step)
{
#if defined(__x86_64__)
    if (!LagrangeAvx2Runs())
        return k;
    if (lagrangeSixteenMachine)
        return FixedRunSixteenThenEight(data, channels, out, k, frames, at, step);
    if (channels == 1)
        return FixedRunEight<1>(data, channels, out, k, frames, at, step);
    if (channels == 2)
        return FixedRunEight<2>(data, channels, out, k, frames, at, step);
    return FixedRunEight<0>(data, channels, out, k, frames, at, step);
#else
    (void)data;
    (void)channels;
    (void)out;
    (void)frames;
    (void)at;
    (void)step;
    return k;
#endif
}

int32_t LagrangeVariableRunAvx2(const float* const* data, int32_t channels, float* const* out, int32_t k,
                                int32_t frames, int64_t& at, int64_t stop, float rate, const float* factors)
{
#if defined(__x86_64__)
    if (!LagrangeAvx2Runs())
        return k;
    if (channels == 1)
        return VariableRunEight<1>(data, channels, out, k, frames, at, stop, rate, factors);
    if (channels == 2)
        return VariableRunEight<2>(data, channels, out, k, frames, at, stop, rate, factors);
    return VariableRunEight<0>(data, channels, out, k, frames, at, stop, rate, factors);
#else
    (void)data;
    (void)channels;
    (void)out;
    (void)frames;
    (void)at;
    (void)stop;
    (void)rate;
    (void)factors;
    return k;
#endif
}

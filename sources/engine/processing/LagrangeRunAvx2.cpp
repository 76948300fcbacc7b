// The eight-frame fixed-rate run. Its functions alone are compiled for AVX2
// (by attribute, so the rest of the engine runs anywhere), and only with the
// plain multiplies and adds of the one-frame form: no fused multiply-add.

#include "engine/processing/LagrangeRunAvx2.h"

#include "engine/processing/BSampleBlockCache.h"

#include <atomic>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

#if defined(__x86_64__)
bool Avx2OfThisMachine()
{
    // Before main the cpu model may not be read yet.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}
#else
bool Avx2OfThisMachine() { return false; }
#endif

const bool lagrangeAvx2Machine = Avx2OfThisMachine();
// Relaxed: a plain load on the audio thread.
std::atomic<bool> lagrangeAvx2On{lagrangeAvx2Machine};

#if defined(__x86_64__)

struct LagrangeWeightsEight {
    __m256 w0, w1, w2, w3;
};

// LagrangeWeights' operations in its order, for eight fractions.
[[gnu::target("avx2"), gnu::always_inline]] inline LagrangeWeightsEight WeightsOfEight(__m256 x)
{
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 sixth = _mm256_set1_ps(1.0f / 6.0f);
    const __m256 xp1 = _mm256_add_ps(x, one);
    const __m256 xm1 = _mm256_sub_ps(x, one);
    const __m256 xm2 = _mm256_sub_ps(x, _mm256_set1_ps(2.0f));
    const __m256 xp1x = _mm256_mul_ps(xp1, x);
    return {_mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_xor_ps(x, _mm256_set1_ps(-0.0f)), xm1), xm2), sixth),
            _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(xp1, xm1), xm2), half),
            _mm256_mul_ps(_mm256_mul_ps(xp1x, xm2), half), _mm256_mul_ps(_mm256_mul_ps(xp1x, xm1), sixth)};
}

// The points of frames j and j + 4, from the frame before each index.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 EightRow(const float* d, const int32_t* x, int32_t j)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(d + x[j] - 1)), _mm_loadu_ps(d + x[j + 4] - 1), 1);
}

// Eight frames' outputs of one channel: frames j and j + 4 in one register,
// turned within each half so each point lines up with its weights, summed
// lane by lane in ApplyLagrange's order.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 LagrangeEight(const float* d, const int32_t* x,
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

// kChannels 0: any count up to the cache's; a fixed count unrolls.
template <int32_t kChannels>
[[gnu::target("avx2")]] int32_t FixedRunEight(const float* const* data, int32_t channels, float* const* out,
                                              int32_t k, int32_t frames, int64_t& position, int64_t step)
{
    constexpr int32_t kSlots = kChannels > 0 ? kChannels : BSampleBlockCache::kMaxChannels;
    const int32_t count = kChannels > 0 ? kChannels : channels;
    // Locals throughout: the stores may alias anything.
    const float* in[kSlots];
    float* to[kSlots];
    for (int32_t c = 0; c < count; ++c) {
        in[c] = data[c];
        to[c] = out[c];
    }
    int64_t at = position;
    // The positions 64 bits wide, in the order that one shuffle of high
    // words and one of low words gives frames 0 to 7: frames 0, 1, 4, 5 and
    // 2, 3, 6, 7.
    __m256i p0145 = _mm256_setr_epi64x(at, at + step, at + 4 * step, at + 5 * step);
    __m256i p2367 = _mm256_setr_epi64x(at + 2 * step, at + 3 * step, at + 6 * step, at + 7 * step);
    const __m256i advance = _mm256_set1_epi64x(8 * step);
    const __m256 scale = _mm256_set1_ps(0x1p-24f);
    for (; k + 8 <= frames; k += 8) {
        const __m256 a = _mm256_castsi256_ps(p0145);
        const __m256 b = _mm256_castsi256_ps(p2367);
        alignas(32) int32_t index[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(index),
                           _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
        // Read back from memory: eight loads cost less than the lane
        // extractions the compilers would make of the register.
        asm("" : "+m"(index));
        // The low words' top 24 bits: the fractions, exact in a float.
        const __m256i low = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        const LagrangeWeightsEight w =
            WeightsOfEight(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(low, 8)), scale));
        for (int32_t c = 0; c < count; ++c)
            _mm256_storeu_ps(to[c] + k, LagrangeEight(in[c], index, w));
        p0145 = _mm256_add_epi64(p0145, advance);
        p2367 = _mm256_add_epi64(p2367, advance);
        at += 8 * step;
    }
    position = at;
    return k;
}

#endif

} // namespace

bool LagrangeAvx2Runs() { return lagrangeAvx2On.load(std::memory_order_relaxed); }

void SetLagrangeAvx2Runs(bool on) { lagrangeAvx2On.store(on && lagrangeAvx2Machine, std::memory_order_relaxed); }

int32_t LagrangeFixedRunAvx2(const float* const* data, int32_t channels, float* const* out, int32_t k,
                             int32_t frames, int64_t& at, int64_t step)
{
#if defined(__x86_64__)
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

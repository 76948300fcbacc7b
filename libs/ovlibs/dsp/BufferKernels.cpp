#include "dsp/BufferKernels.h"

#include "platform/CpuFeatures.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#define TESSARO_KERNELS_SSE 1
#else
#define TESSARO_KERNELS_SSE 0
#endif

namespace {

std::atomic<bool> gBufferKernelsVector{false};
std::atomic<bool> gExp2KernelVector{false};
std::atomic<bool> gWideKernels{false};

bool BufferVectorOn() { return TESSARO_KERNELS_SSE && gBufferKernelsVector.load(std::memory_order_relaxed); }

bool Aligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15u) == 0; }

bool RangesOverlap(const float* a, const float* b, int32_t frames)
{
    const auto x = reinterpret_cast<uintptr_t>(a);
    const auto y = reinterpret_cast<uintptr_t>(b);
    const uintptr_t bytes = uintptr_t(frames) * sizeof(float);
    return x < y + bytes && y < x + bytes;
}

// The scalar form: groups of 16 while the block allows it and nothing
// overlaps, then groups of 4, then single frames, from frame `k`.
template <typename FrameOp>
inline void ScalarFrames(int32_t k, int32_t frames, bool wide, FrameOp op)
{
    if (wide && frames - k >= 16)
        for (; k + 16 <= frames; k += 16)
            for (int32_t j = 0; j < 16; ++j)
                op(k + j);
    for (; k + 4 <= frames; k += 4) {
        op(k);
        op(k + 1);
        op(k + 2);
        op(k + 3);
    }
    for (; k < frames; ++k)
        op(k);
}

// The per-frame gain: the same expression in every form, so a ramp keeps its
// values whichever loop reached a frame.
inline float RampGain(float gain, float step, int32_t k) { return gain + float(k) * step; }

// max and min as the vector instructions take them: the second operand when
// the comparison fails, so NaN gives the bound.
inline float MaxAsVector(float value, float bound) { return value > bound ? value : bound; }
inline float MinAsVector(float value, float bound) { return value < bound ? value : bound; }

// floor as the vector form takes it: the truncation, one less for negative
// non-integers. Exact for the clamped arguments of the 2^x forms.
inline float Exp2Floor(float x)
{
    const float f = float(int32_t(x));
    return f > x ? f - 1.0f : f;
}

inline float FloatFromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline bool IsUnityGain(float gain) { return !(gain < 1.0f || gain > 1.0f); }

enum class MixKind { Add, AddScaled, CopyScaled };

template <MixKind kind>
inline void MixFrame(float* destination, const float* source, float gain, float step, int32_t k)
{
    if constexpr (kind == MixKind::Add)
        destination[k] += source[k];
    else if constexpr (kind == MixKind::AddScaled)
        destination[k] += source[k] * RampGain(gain, step, k);
    else
        destination[k] = source[k] * RampGain(gain, step, k);
}

template <MixKind kind>
void MixBuffer(float* destination, const float* source, float gain, const float* increment, int32_t frames)
{
    if (frames <= 0)
        return;
    const float step = increment != nullptr ? *increment : 0.0f;
    int32_t k = 0;
#if TESSARO_KERNELS_SSE
    if (BufferVectorOn() && Aligned16(destination) && Aligned16(source)) {
        const __m128 g = _mm_set1_ps(gain);
        const __m128 s = _mm_set1_ps(step);
        __m128 index = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
        const __m128 four = _mm_set1_ps(4.0f);
        for (; k + 4 <= frames; k += 4) {
            const __m128 x = _mm_load_ps(source + k);
            if constexpr (kind == MixKind::Add) {
                _mm_store_ps(destination + k, _mm_add_ps(_mm_load_ps(destination + k), x));
            } else {
                const __m128 scaled = _mm_mul_ps(x, _mm_add_ps(g, _mm_mul_ps(index, s)));
                if constexpr (kind == MixKind::AddScaled)
                    _mm_store_ps(destination + k, _mm_add_ps(_mm_load_ps(destination + k), scaled));
                else
                    _mm_store_ps(destination + k, scaled);
                index = _mm_add_ps(index, four);
            }
        }
        for (; k < frames; ++k)
            MixFrame<kind>(destination, source, gain, step, k);
        return;
    }
#endif
    const bool wide = !RangesOverlap(destination, source, frames);
    ScalarFrames(k, frames, wide, [&](int32_t i) { MixFrame<kind>(destination, source, gain, step, i); });
}

// Clamp of FastExp2's argument: far enough out that the result is already 0
// or infinity, near enough that the truncation to an integer is exact.
constexpr float kExp2Low = -130.0f;
constexpr float kExp2High = 130.0f;
// The bit pattern of +infinity, as a float: the largest pattern let through.
constexpr float kExp2Infinity = 2139095040.0f;

// Clamp of AccurateExp2's argument: floor -127 gives the exponent field 0
// and so the result 0; 128 gives the field of infinity.
constexpr float kAccurateExp2Low = -127.0f;
constexpr float kAccurateExp2High = 128.0f;
// 2^t = 1 + t x (c1 + c2 t + c3 t^2 + c4 t^3 + c5 t^4) on 0 <= t < 1, the
// relative minimax fit with 2^0 exact.
constexpr float kExp2Fraction[5] = {0x1.62e4bap-1f, 0x1.ebdb56p-3f, 0x1.c91ce6p-5f, 0x1.277856p-7f,
                                    0x1.e974fap-10f};

#if TESSARO_KERNELS_SSE
inline __m128 AccurateExp2x4(__m128 x)
{
    x = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(kAccurateExp2Low)), _mm_set1_ps(kAccurateExp2High));
    const __m128 truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(x));
    const __m128 n = _mm_sub_ps(truncated, _mm_and_ps(_mm_cmpgt_ps(truncated, x), _mm_set1_ps(1.0f)));
    const __m128 t = _mm_sub_ps(x, n);
    __m128 q = _mm_set1_ps(kExp2Fraction[4]);
    for (int32_t i = 3; i >= 0; --i)
        q = _mm_add_ps(_mm_mul_ps(q, t), _mm_set1_ps(kExp2Fraction[i]));
    const __m128 p = _mm_add_ps(_mm_set1_ps(1.0f), _mm_mul_ps(t, q));
    const __m128i exponent = _mm_add_epi32(_mm_cvttps_epi32(n), _mm_set1_epi32(127));
    return _mm_mul_ps(p, _mm_castsi128_ps(_mm_slli_epi32(exponent, 23)));
}

// Four 16-bit samples, each flipped to offset binary in the low half of its
// lane under 256's upper half: 256 + (x + 2^15) 2^-15 less 257 is x 2^-15
// exactly, without a conversion or a multiply.
inline __m128 Pcm16FromMantissas(__m128i lanes) { return _mm_sub_ps(_mm_castsi128_ps(lanes), _mm_set1_ps(257.0f)); }

// Four samples of one channel, already as integers, to floats.
inline void StoreScaledInts(float* destination, __m128i values, float scale)
{
    _mm_storeu_ps(destination, _mm_mul_ps(_mm_cvtepi32_ps(values), _mm_set1_ps(scale)));
}
#endif

inline int32_t LoadPcm16(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }

inline int32_t LoadPcm24(const uint8_t* p)
{
    return int32_t((uint32_t(p[0]) << 8) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 24)) >> 8;
}

constexpr float kPcm16Scale = 0x1p-15f;
constexpr float kPcm24Scale = 0x1p-23f;

} // namespace

void InitVectorFlags()
{
    const uint32_t word = platform::ProcessorFeatureWord();
    bool wide = false;
#if TESSARO_KERNELS_SSE
    wide = platform::ProcessorHasAvx();
#endif
    SetVectorFlags({(word & platform::kCpuFeatureSse) != 0, (word & platform::kCpuFeatureSse2) != 0, wide});
}

VectorFlags GetVectorFlags()
{
    return {gBufferKernelsVector.load(std::memory_order_relaxed), gExp2KernelVector.load(std::memory_order_relaxed),
            gWideKernels.load(std::memory_order_relaxed)};
}

void SetVectorFlags(VectorFlags flags)
{
    gBufferKernelsVector.store(flags.buffers, std::memory_order_relaxed);
    gExp2KernelVector.store(flags.exp2, std::memory_order_relaxed);
    gWideKernels.store(flags.wide, std::memory_order_relaxed);
}

bool WideKernelsOn() { return BufferVectorOn() && gWideKernels.load(std::memory_order_relaxed); }

void MixBufferAdd(float* destination, const float* source, int32_t frames)
{
    MixBuffer<MixKind::Add>(destination, source, 1.0f, nullptr, frames);
}

void MixBufferAddScaled(float* destination, const float* source, float gain, const float* increment,
                        int32_t frames)
{
    MixBuffer<MixKind::AddScaled>(destination, source, gain, increment, frames);
}

void MixBufferCopyScaled(float* destination, const float* source, float gain, const float* increment,
                         int32_t frames)
{
    MixBuffer<MixKind::CopyScaled>(destination, source, gain, increment, frames);
}

#if TESSARO_KERNELS_SSE
namespace {

// Eight frames a step from `k` on, each gain as RampGain gives it.
__attribute__((target("avx"))) int32_t scaleBufferWide(float* buffer, float gain, float step, int32_t k, int32_t frames)
{
    const __m256 g = _mm256_set1_ps(gain);
    const __m256 s = _mm256_set1_ps(step);
    const __m256 eight = _mm256_set1_ps(8.0f);
    __m256 index =
        _mm256_add_ps(_mm256_set1_ps(float(k)), _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f));
    for (; k + 8 <= frames; k += 8) {
        const __m256 gains = _mm256_add_ps(g, _mm256_mul_ps(index, s));
        _mm256_storeu_ps(buffer + k, _mm256_mul_ps(_mm256_loadu_ps(buffer + k), gains));
        index = _mm256_add_ps(index, eight);
    }
    return k;
}

} // namespace
#endif

int32_t ScaleBufferAlignedHead(float* buffer, float gain, const float* increment, int32_t frames)
{
    const float step = increment != nullptr ? *increment : 0.0f;
    int32_t k = 0;
    for (; k < frames && !Aligned16(buffer + k); ++k)
        buffer[k] *= RampGain(gain, step, k);
#if TESSARO_KERNELS_SSE
    if (frames - k >= 8 && WideKernelsOn())
        k = scaleBufferWide(buffer, gain, step, k, frames);
    const __m128 g = _mm_set1_ps(gain);
    const __m128 s = _mm_set1_ps(step);
    const __m128 four = _mm_set1_ps(4.0f);
    __m128 index = _mm_add_ps(_mm_set1_ps(float(k)), _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f));
    for (; k + 4 <= frames; k += 4) {
        _mm_store_ps(buffer + k, _mm_mul_ps(_mm_load_ps(buffer + k), _mm_add_ps(g, _mm_mul_ps(index, s))));
        index = _mm_add_ps(index, four);
    }
#else
    for (; k + 4 <= frames; k += 4)
        for (int32_t j = k; j < k + 4; ++j)
            buffer[j] *= RampGain(gain, step, j);
#endif
    return k;
}

void ScaleBuffer(float* buffer, float gain, const float* increment, int32_t frames)
{
    if (frames <= 0 || (increment == nullptr && std::fabs(gain - 1.0f) < 1e-5f))
        return;
    const float step = increment != nullptr ? *increment : 0.0f;
    const int32_t k = BufferVectorOn() ? ScaleBufferAlignedHead(buffer, gain, increment, frames) : 0;
    ScalarFrames(k, frames, true, [&](int32_t i) { buffer[i] *= RampGain(gain, step, i); });
}

#if TESSARO_KERNELS_SSE
namespace {

__attribute__((target("avx"))) int32_t scaleBufferPairWide(float* first, float* second, float gain, int32_t frames)
{
    const __m256 g = _mm256_set1_ps(gain);
    int32_t k = 0;
    for (; k + 8 <= frames; k += 8) {
        _mm256_storeu_ps(first + k, _mm256_mul_ps(_mm256_loadu_ps(first + k), g));
        _mm256_storeu_ps(second + k, _mm256_mul_ps(_mm256_loadu_ps(second + k), g));
    }
    return k;
}

} // namespace
#endif

void ScaleBufferPair(float* first, float* second, float gain, int32_t frames)
{
    if (frames <= 0 || std::fabs(gain - 1.0f) < 1e-5f)
        return;
    int32_t k = 0;
#if TESSARO_KERNELS_SSE
    // A held gain is the same product in every form: only the step differs.
    if (WideKernelsOn() && !RangesOverlap(first, second, frames))
        k = scaleBufferPairWide(first, second, gain, frames);
#endif
    if (k == 0) {
        ScaleBuffer(first, gain, nullptr, frames);
        ScaleBuffer(second, gain, nullptr, frames);
        return;
    }
    for (; k < frames; ++k) {
        first[k] *= gain;
        second[k] *= gain;
    }
}

void ApplyBalanceGain(float* buffer, const float* modulation, float offset, int32_t side, int32_t frames)
{
    if (modulation == nullptr) {
        const float gain = side != 0 ? std::clamp(offset + 1.0f, 0.0f, 1.0f) : 1.0f - std::clamp(offset, 0.0f, 1.0f);
        ScaleBuffer(buffer, gain, nullptr, frames);
        return;
    }
    if (side != 0) {
        for (int32_t k = 0; k < frames; ++k)
            buffer[k] *= std::clamp(offset + modulation[k] + 1.0f, 0.0f, 1.0f);
    } else {
        for (int32_t k = 0; k < frames; ++k)
            buffer[k] *= 1.0f - std::clamp(offset + modulation[k], 0.0f, 1.0f);
    }
}

void MixChannelSet(float* const* destinations, const float* const* sources, int32_t destinationCount,
                   int32_t sourceCount, int32_t frames, float gain, bool replace)
{
    if (destinationCount <= 0 || sourceCount <= 0 || frames <= 0)
        return;
    const bool unity = IsUnityGain(gain);
    const auto route = [&](int32_t d, int32_t s, bool overwrite) {
        float* destination = destinations[d];
        const float* source = sources[s];
        if (unity && overwrite)
            std::memmove(destination, source, sizeof(float) * size_t(frames));
        else if (unity)
            MixBufferAdd(destination, source, frames);
        else if (overwrite)
            MixBufferCopyScaled(destination, source, gain, nullptr, frames);
        else
            MixBufferAddScaled(destination, source, gain, nullptr, frames);
    };
    if (sourceCount <= destinationCount) {
        // Equal counts, one source everywhere and fewer sources all take i mod
        // sources; the first sources go one to one without a division.
        for (int32_t d = 0; d < destinationCount; ++d)
            route(d, d < sourceCount ? d : d % sourceCount, replace);
    } else {
        // Source d is the first to reach destination d; the rest add to it,
        // so a stereo voice into one channel keeps both sides.
        for (int32_t s = 0; s < sourceCount; ++s)
            route(s % destinationCount, s, replace && s < destinationCount);
    }
}

#if TESSARO_KERNELS_SSE
namespace {

const bool gPcm16WideMachine = platform::ProcessorHasAvx2();

// Mono 16-bit frames, 32 a step from `k` on: the same offset-binary
// mantissas as the four-lane form, widened by one zero extension apiece.
__attribute__((target("avx2"), always_inline)) inline void convertEightMonoPcm16(const uint8_t* source,
                                                                                float* destination)
{
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
    const __m256i lanes = _mm256_xor_si256(_mm256_cvtepu16_epi32(raw), _mm256_set1_epi32(0x43808000));
    _mm256_storeu_ps(destination, _mm256_sub_ps(_mm256_castsi256_ps(lanes), _mm256_set1_ps(257.0f)));
}

__attribute__((target("avx2"))) int32_t convertMonoPcm16Wide(const uint8_t* source, float* destination, int32_t k,
                                                             int32_t frames)
{
    for (; k + 32 <= frames; k += 32)
        for (int32_t j = 0; j < 32; j += 8)
            convertEightMonoPcm16(source + size_t(k + j) * 2, destination + k + j);
    for (; k + 8 <= frames; k += 8)
        convertEightMonoPcm16(source + size_t(k) * 2, destination + k);
    return k;
}

// One channel of stereo 16-bit frames, eight a step: each 32-bit frame's low
// half is the channel's sample. The load reaches 2 bytes into frame k + 8
// for the second channel, hence k + 8 < frames.
__attribute__((target("avx2"))) int32_t convertStereoPcm16Wide(const uint8_t* source, float* destination, int32_t k,
                                                               int32_t frames)
{
    const __m256i low16 = _mm256_set1_epi32(0xffff);
    const __m256i mantissas = _mm256_set1_epi32(0x43808000);
    const __m256 bias = _mm256_set1_ps(257.0f);
    for (; k + 8 < frames; k += 8) {
        const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + size_t(k) * 4));
        const __m256i lanes = _mm256_xor_si256(_mm256_and_si256(raw, low16), mantissas);
        _mm256_storeu_ps(destination + k, _mm256_sub_ps(_mm256_castsi256_ps(lanes), bias));
    }
    return k;
}

} // namespace
#endif

void ConvertPcm16ToFloat(int32_t channels, const uint8_t* source, float* destination, int32_t frames)
{
    const size_t stride = 2 * size_t(std::max(channels, 1));
    int32_t k = 0;
#if TESSARO_KERNELS_SSE
    // Mono and stereo, eight frames a step in loops of their own: the sample
    // blocks of the voices pass through here.
    if (stride <= 4 && gPcm16WideMachine && WideKernelsOn())
        k = stride == 2 ? convertMonoPcm16Wide(source, destination, k, frames)
                        : convertStereoPcm16Wide(source, destination, k, frames);
    if (stride == 2) {
        const __m128i flip = _mm_set1_epi16(int16_t(0x8000));
        const __m128i upper = _mm_set1_epi16(0x4380);
        // Sixteen a step while they fit: half the loop's own work per frame.
        for (; k + 16 <= frames; k += 16) {
            const __m128i* from = reinterpret_cast<const __m128i*>(source + size_t(k) * 2);
            const __m128i low = _mm_xor_si128(_mm_loadu_si128(from), flip);
            const __m128i high = _mm_xor_si128(_mm_loadu_si128(from + 1), flip);
            _mm_storeu_ps(destination + k, Pcm16FromMantissas(_mm_unpacklo_epi16(low, upper)));
            _mm_storeu_ps(destination + k + 4, Pcm16FromMantissas(_mm_unpackhi_epi16(low, upper)));
            _mm_storeu_ps(destination + k + 8, Pcm16FromMantissas(_mm_unpacklo_epi16(high, upper)));
            _mm_storeu_ps(destination + k + 12, Pcm16FromMantissas(_mm_unpackhi_epi16(high, upper)));
        }
        for (; k + 8 <= frames; k += 8) {
            const __m128i raw = _mm_xor_si128(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + size_t(k) * 2)), flip);
            _mm_storeu_ps(destination + k, Pcm16FromMantissas(_mm_unpacklo_epi16(raw, upper)));
            _mm_storeu_ps(destination + k + 4, Pcm16FromMantissas(_mm_unpackhi_epi16(raw, upper)));
        }
    } else if (stride == 4) {
        const __m128i low16 = _mm_set1_epi32(0xffff);
        const __m128i upper = _mm_set1_epi32(0x43808000);
        // The second load reaches 2 bytes into frame k + 8, hence k + 8 < frames.
        for (; k + 8 < frames; k += 8) {
            const uint8_t* p = source + size_t(k) * stride;
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
            _mm_storeu_ps(destination + k, Pcm16FromMantissas(_mm_xor_si128(_mm_and_si128(low, low16), upper)));
            _mm_storeu_ps(destination + k + 4,
                          Pcm16FromMantissas(_mm_xor_si128(_mm_and_si128(high, low16), upper)));
        }
    }
    for (; k + 4 <= frames; k += 4) {
        const uint8_t* p = source + size_t(k) * stride;
        __m128i values;
        if (stride == 2) {
            // Four contiguous samples, sign-extended by the shift back down.
            const __m128i raw = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
            values = _mm_srai_epi32(_mm_unpacklo_epi16(raw, raw), 16);
        } else if (stride == 4 && k + 4 < frames) {
            // Stereo: one load of four frames, each sample the low half of a
            // lane. The load reaches 2 bytes into the next frame, hence k + 4 < frames.
            const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            values = _mm_srai_epi32(_mm_slli_epi32(raw, 16), 16);
        } else {
            values = _mm_setr_epi32(LoadPcm16(p), LoadPcm16(p + stride), LoadPcm16(p + 2 * stride),
                                    LoadPcm16(p + 3 * stride));
        }
        StoreScaledInts(destination + k, values, kPcm16Scale);
    }
#endif
    // Blocks end anywhere at a sample's last frame: every frame is converted.
    for (; k < frames; ++k)
        destination[k] = float(LoadPcm16(source + size_t(k) * stride)) * kPcm16Scale;
}

void ConvertPcm24ToFloat(int32_t channels, const uint8_t* source, float* destination, int32_t frames)
{
#if TESSARO_KERNELS_SSE
    const size_t stride = 3 * size_t(std::max(channels, 1));
    int32_t k = 0;
    for (; k + 4 <= frames; k += 4) {
        const uint8_t* p = source + size_t(k) * stride;
        StoreScaledInts(destination + k,
                        _mm_setr_epi32(LoadPcm24(p), LoadPcm24(p + stride), LoadPcm24(p + 2 * stride),
                                       LoadPcm24(p + 3 * stride)),
                        kPcm24Scale);
    }
    ConvertPcm24ToFloatScalar(channels, source + size_t(k) * stride, destination + k, frames - k);
#else
    ConvertPcm24ToFloatScalar(channels, source, destination, frames);
#endif
}

void ConvertPcm24ToFloatScalar(int32_t channels, const uint8_t* source, float* destination, int32_t frames)
{
    const size_t stride = 3 * size_t(std::max(channels, 1));
    ScalarFrames(0, frames, false, [&](int32_t k) {
        destination[k] = float(LoadPcm24(source + size_t(k) * stride)) * kPcm24Scale;
    });
}

void ClampNegativeToZero(float* buffer, int32_t frames)
{
    int32_t k = 0;
#if TESSARO_KERNELS_SSE
    if (BufferVectorOn() && Aligned16(buffer)) {
        const __m128 zero = _mm_setzero_ps();
        for (; k + 4 <= frames; k += 4)
            _mm_store_ps(buffer + k, _mm_max_ps(_mm_load_ps(buffer + k), zero));
    }
#endif
    // As the vector max: NaN becomes 0 too, so both forms agree.
    for (; k < frames; ++k)
        buffer[k] = MaxAsVector(buffer[k], 0.0f);
}

#if TESSARO_KERNELS_SSE
namespace {

__attribute__((target("avx"), always_inline)) inline __m256 magnitudeOf(const float* at)
{
    return _mm256_and_ps(_mm256_loadu_ps(at), _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)));
}

// A max of exact values: any grouping gives the same peak, a frame read
// twice changes nothing, and a NaN is passed over as in the narrow form (the
// second operand wins). The row whole, at least 8 frames: where the frames
// are not a multiple of eight, the last eight are read again.
__attribute__((target("avx"))) float peakMagnitudeWide(const float* buffer, int32_t frames)
{
    __m256 peaks = _mm256_setzero_ps();
    int32_t k = 0;
    for (; k + 8 <= frames; k += 8)
        peaks = _mm256_max_ps(magnitudeOf(buffer + k), peaks);
    if (k < frames)
        peaks = _mm256_max_ps(magnitudeOf(buffer + frames - 8), peaks);
    const __m128 half = _mm_max_ps(_mm256_castps256_ps128(peaks), _mm256_extractf128_ps(peaks, 1));
    const __m128 pair = _mm_max_ps(half, _mm_movehl_ps(half, half));
    return _mm_cvtss_f32(_mm_max_ss(pair, _mm_shuffle_ps(pair, pair, 1)));
}

struct PeakPair {
    float first;
    float second;
};

// Both rows whole as in peakMagnitudeWide, two groups of eight a step. The
// pair is returned by value: both peaks come back in a register.
__attribute__((target("avx"))) PeakPair peakMagnitudePairWide(const float* first, const float* second, int32_t frames)
{
    __m256 a = _mm256_setzero_ps(), b = _mm256_setzero_ps();
    __m256 a2 = _mm256_setzero_ps(), b2 = _mm256_setzero_ps();
    int32_t k = 0;
    for (; k + 16 <= frames; k += 16) {
        a = _mm256_max_ps(magnitudeOf(first + k), a);
        b = _mm256_max_ps(magnitudeOf(second + k), b);
        a2 = _mm256_max_ps(magnitudeOf(first + k + 8), a2);
        b2 = _mm256_max_ps(magnitudeOf(second + k + 8), b2);
    }
    if (k + 8 <= frames) {
        a = _mm256_max_ps(magnitudeOf(first + k), a);
        b = _mm256_max_ps(magnitudeOf(second + k), b);
        k += 8;
    }
    if (k < frames) {
        a2 = _mm256_max_ps(magnitudeOf(first + frames - 8), a2);
        b2 = _mm256_max_ps(magnitudeOf(second + frames - 8), b2);
    }
    a = _mm256_max_ps(a, a2);
    b = _mm256_max_ps(b, b2);
    // Both rows' eight lanes folded side by side: first in the low half.
    const __m256 swapped = _mm256_permute2f128_ps(a, b, 0x21);
    const __m256 folded = _mm256_max_ps(_mm256_blend_ps(a, b, 0xF0), swapped);
    const __m256 pairs = _mm256_max_ps(folded, _mm256_permute_ps(folded, 0x4E));
    const __m256 ones = _mm256_max_ps(pairs, _mm256_permute_ps(pairs, 0xB1));
    return {_mm256_cvtss_f32(ones), _mm_cvtss_f32(_mm256_extractf128_ps(ones, 1))};
}

} // namespace
#endif

void PeakMagnitudePair(const float* first, const float* second, int32_t frames, float& firstPeak, float& secondPeak)
{
#if TESSARO_KERNELS_SSE
    if (frames >= 8 && WideKernelsOn()) {
        const PeakPair peaks = peakMagnitudePairWide(first, second, frames);
        firstPeak = peaks.first;
        secondPeak = peaks.second;
        return;
    }
#endif
    firstPeak = PeakMagnitude(first, frames);
    secondPeak = PeakMagnitude(second, frames);
}

float PeakMagnitude(const float* buffer, int32_t frames)
{
    int32_t k = 0;
    float peak = 0.0f;
#if TESSARO_KERNELS_SSE
    if (frames >= 8 && WideKernelsOn())
        return peakMagnitudeWide(buffer, frames);
    if (BufferVectorOn() && frames >= 4) {
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        __m128 peaks = _mm_setzero_ps();
        for (; k + 4 <= frames; k += 4)
            peaks = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(buffer + k), magnitude), peaks);
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, peaks);
        peak = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
    }
#endif
    // The max of exact values in any order is the same value.
    for (; k < frames; ++k)
        peak = std::max(peak, std::fabs(buffer[k]));
    return peak;
}

float FastExp2(float x)
{
    x = MinAsVector(MaxAsVector(x, kExp2Low), kExp2High);
    const float t = x - Exp2Floor(x);
    float scaled = (x + 127.0f - (t - t * t) * 0.33971f) * 8388608.0f;
    scaled = MinAsVector(MaxAsVector(scaled, 0.0f), kExp2Infinity);
    return FloatFromBits(uint32_t(int32_t(scaled)));
}

float AccurateExp2(float x)
{
    x = MinAsVector(MaxAsVector(x, kAccurateExp2Low), kAccurateExp2High);
    const float n = Exp2Floor(x);
    const float t = x - n;
    float q = kExp2Fraction[4];
    for (int32_t i = 3; i >= 0; --i)
        q = q * t + kExp2Fraction[i];
    return (1.0f + t * q) * FloatFromBits(uint32_t(int32_t(n) + 127) << 23);
}

void AccurateExp2InPlace(float* buffer, int32_t frames)
{
    int32_t k = 0;
#if TESSARO_KERNELS_SSE
    if (gExp2KernelVector.load(std::memory_order_relaxed))
        for (; k + 4 <= frames; k += 4)
            _mm_storeu_ps(buffer + k, AccurateExp2x4(_mm_loadu_ps(buffer + k)));
#endif
    for (; k < frames; ++k)
        buffer[k] = AccurateExp2(buffer[k]);
}

void MixSendSmoothed(float* destination, const float* source, float& gainState, float target,
                     const float* modulation, int32_t frames, bool replace)
{
    constexpr float kGlide = 1.0f / 1800.0f;
    float g = gainState;
    const float ratio = std::fabs(g + 1e-12f) / std::fabs(target + 1e-12f);
    const auto input = [&](int32_t k) { return modulation != nullptr ? source[k] * modulation[k] : source[k]; };
    if (!(ratio >= 0.999f && ratio <= 1.001f)) {
        for (int32_t k = 0; k < frames; ++k) {
            const float value = input(k) * g;
            destination[k] = replace ? value : destination[k] + value;
            g += (target - g) * kGlide;
        }
        gainState = g;
        return;
    }
    const bool wide = !RangesOverlap(destination, source, frames) &&
                      (modulation == nullptr || !RangesOverlap(destination, modulation, frames));
    ScalarFrames(0, frames, wide, [&](int32_t k) {
        const float value = input(k) * g;
        destination[k] = replace ? value : destination[k] + value;
    });
}

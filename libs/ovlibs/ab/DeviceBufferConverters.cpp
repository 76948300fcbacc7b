/*
 * Converts audio between interleaved device buffers and separate float buffers per channel, in
 * both directions. The public calls turn the sample format into a template argument once per
 * buffer, then pick an SSE2 loop for two or four channels or a portable loop otherwise. The SSE2
 * loops handle four frames at a time and hand the last zero to three to the scalar loops the
 * portable form also uses. Samples going to the device are limited to -1..1 first; integer samples
 * coming in are only scaled.
 */
#include "ab/DeviceBufferConverters.h"

#include "platform/CpuFeatures.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace OV::HAF {

namespace {

// Full scale is the largest positive code: 32767 reads as about 1.0, and -32768 lands just below
// -1.0, at about -1.00003.
const float kInt16ReadScale = std::bit_cast<float>(0x38000100u); // nearest to 1/32767
const float kInt24ReadScale = std::bit_cast<float>(0x34000001u); // nearest to 1/8388607
// Limited samples map to -32767..32767, so the code -32768 is never written; the 24-bit scale
// likewise stops at -8388607.
constexpr float kInt16WriteScale = 32767.0f;
constexpr float kInt24WriteScale = 8388607.0f;

// Read once at start-up, so choosing a form on the audio thread is one test.
const bool gDeviceConvertersHaveSse2 = (platform::ProcessorFeatureWord() & platform::kCpuFeatureSse2) != 0;

// Bytes one sample takes in the device buffer, padding included. The loops derive their frame
// stride from it: four channels of Int24 make 12 bytes.
constexpr int32_t deviceSampleBytes(DeviceSampleFormat format)
{
    switch (format) {
    case DeviceSampleFormat::Int16: return 2;
    case DeviceSampleFormat::Int24: return 3;
    case DeviceSampleFormat::Int24In32:
    case DeviceSampleFormat::Float32: return 4;
    case DeviceSampleFormat::Unsupported: break;
    }
    return 0;
}

// NaN fails both comparisons and becomes -1.
inline float limitToUnit(float v) noexcept
{
    const float low = v >= -1.0f ? v : -1.0f;
    return low <= 1.0f ? low : 1.0f;
}

// The bytes go into the top of the word so that the signed shift back down copies the sample's
// sign bit through the upper byte: 00 00 80 becomes 0x80000000, then -8388608.
inline int32_t readInt24(const uint8_t* p) noexcept
{
    const uint32_t raw = uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24;
    return static_cast<int32_t>(raw) >> 8;
}

// Stores the low 24 bits, lowest byte first, so v must already fit: -1 is stored as FF FF FF.
inline void writeInt24(uint8_t* p, int32_t v) noexcept
{
    const uint32_t u = static_cast<uint32_t>(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
    p[2] = uint8_t(u >> 16);
}

// LimitFloats affects Float32 alone. Multi-byte values are read through memcpy, so p needs no
// alignment.
template <DeviceSampleFormat F, bool LimitFloats>
inline float readDeviceSample(const uint8_t* p) noexcept
{
    if constexpr (F == DeviceSampleFormat::Int16) {
        int16_t v;
        std::memcpy(&v, p, 2);
        return float(v) * kInt16ReadScale;
    } else if constexpr (F == DeviceSampleFormat::Int24) {
        return float(readInt24(p)) * kInt24ReadScale;
    } else if constexpr (F == DeviceSampleFormat::Int24In32) {
        int32_t v;
        std::memcpy(&v, p, 4);
        // The 24 valid bits sit at the top of the container; the shift drops the low byte and
        // keeps the sign, after which the Int24 scale fits.
        return float(v >> 8) * kInt24ReadScale;
    } else {
        float v;
        std::memcpy(&v, p, 4);
        return LimitFloats ? limitToUnit(v) : v;
    }
}

// The limited value is inside the integer range, so the casts are defined.
template <DeviceSampleFormat F>
inline void writeDeviceSample(uint8_t* p, float engineSample) noexcept
{
    const float v = limitToUnit(engineSample);
    if constexpr (F == DeviceSampleFormat::Int16) {
        // The cast drops the fraction towards zero: 0.5 scales to 16383.5 and stores 16383, and
        // -0.5 stores -16383.
        const int16_t s = static_cast<int16_t>(v * kInt16WriteScale);
        std::memcpy(p, &s, 2);
    } else if constexpr (F == DeviceSampleFormat::Int24) {
        writeInt24(p, static_cast<int32_t>(v * kInt24WriteScale));
    } else if constexpr (F == DeviceSampleFormat::Int24In32) {
        // Shifted as unsigned so that a negative sample's bits move up unchanged; the padding byte
        // below them is zero.
        const uint32_t s = static_cast<uint32_t>(static_cast<int32_t>(v * kInt24WriteScale)) << 8;
        std::memcpy(p, &s, 4);
    } else {
        std::memcpy(p, &v, 4);
    }
}

// Frames [first, frames) one by one. A fixed channel count lets the compiler
// unroll the inner loop; 0 means the count is only known at run time.
template <DeviceSampleFormat F, bool LimitFloats, int32_t FixedChannels>
void captureFrames(float* const* channelBuffers, const uint8_t* device, int32_t first, int32_t frames,
                   int32_t runtimeChannels) noexcept
{
    const int32_t channels = FixedChannels ? FixedChannels : runtimeChannels;
    constexpr int32_t bytes = deviceSampleBytes(F);
    for (int32_t f = first; f < frames; ++f) {
        // The offset is computed in pointer width, so on a 64-bit build a long buffer's byte count
        // isn't held to 32 bits. Frame 3 of a stereo Int24 buffer starts at byte 18.
        const uint8_t* frame = device + intptr_t(f) * channels * bytes;
        for (int32_t c = 0; c < channels; ++c)
            channelBuffers[c][f] = readDeviceSample<F, LimitFloats>(frame + c * bytes);
    }
}

// The mirror of captureFrames without a limiting switch: writeDeviceSample limits every sample,
// floats included.
template <DeviceSampleFormat F, int32_t FixedChannels>
void renderFrames(const float* const* channelBuffers, uint8_t* device, int32_t first, int32_t frames,
                  int32_t runtimeChannels) noexcept
{
    const int32_t channels = FixedChannels ? FixedChannels : runtimeChannels;
    constexpr int32_t bytes = deviceSampleBytes(F);
    for (int32_t f = first; f < frames; ++f) {
        uint8_t* frame = device + intptr_t(f) * channels * bytes;
        for (int32_t c = 0; c < channels; ++c)
            writeDeviceSample<F>(frame + c * bytes, channelBuffers[c][f]);
    }
}

// Turns the listed channel counts into compile-time constants; other counts run the same loop with
// the run-time count, so adding a case changes speed, not results. Float input is limited here,
// unlike in captureVector.
template <DeviceSampleFormat F>
void capturePortable(float* const* channelBuffers, const uint8_t* device, int32_t frames, int32_t channels) noexcept
{
    switch (channels) {
    case 2: captureFrames<F, true, 2>(channelBuffers, device, 0, frames, channels); break;
    case 4: captureFrames<F, true, 4>(channelBuffers, device, 0, frames, channels); break;
    case 6: captureFrames<F, true, 6>(channelBuffers, device, 0, frames, channels); break;
    case 8: captureFrames<F, true, 8>(channelBuffers, device, 0, frames, channels); break;
    case 10: captureFrames<F, true, 10>(channelBuffers, device, 0, frames, channels); break;
    default: captureFrames<F, true, 0>(channelBuffers, device, 0, frames, channels); break;
    }
}

template <DeviceSampleFormat F>
void renderPortable(const float* const* channelBuffers, uint8_t* device, int32_t frames, int32_t channels) noexcept
{
    switch (channels) {
    case 2: renderFrames<F, 2>(channelBuffers, device, 0, frames, channels); break;
    case 4: renderFrames<F, 4>(channelBuffers, device, 0, frames, channels); break;
    case 6: renderFrames<F, 6>(channelBuffers, device, 0, frames, channels); break;
    case 8: renderFrames<F, 8>(channelBuffers, device, 0, frames, channels); break;
    case 10: renderFrames<F, 10>(channelBuffers, device, 0, frames, channels); break;
    default: renderFrames<F, 0>(channelBuffers, device, 0, frames, channels); break;
    }
}

#if defined(__SSE2__)

// The device samples of four frames (N x 4 of them) as N float vectors in
// device order, integers already scaled.
template <DeviceSampleFormat F, int32_t N>
inline void loadFourFrames(const uint8_t* device, __m128* out) noexcept
{
    if constexpr (F == DeviceSampleFormat::Float32) {
        for (int32_t k = 0; k < N; ++k)
            out[k] = _mm_loadu_ps(reinterpret_cast<const float*>(device) + 4 * k);
        return;
    } else {
        __m128i lanes[N];
        if constexpr (F == DeviceSampleFormat::Int16) {
            // Each 16-bit sample doubled into a 32-bit lane, then shifted down with its sign.
            for (int32_t k = 0; k < N; k += 2) {
                // One 16-byte load holds eight samples, enough for two vectors, hence the step of
                // two and the need for an even N. k counts vectors of four samples, 8 bytes each,
                // so k = 2 reads from byte 16.
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(device + 8 * k));
                lanes[k] = _mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16);
                lanes[k + 1] = _mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16);
            }
        } else if constexpr (F == DeviceSampleFormat::Int24) {
            // Each 3-byte sample into the upper bytes of a lane, then shifted down with its sign.
            const auto upper = [device](int32_t k) {
                // k counts samples here, not vectors. Reading single bytes touches exactly 12 per
                // vector, so the last group stays inside the device buffer where a 16-byte load
                // could run past it.
                const uint8_t* p = device + 3 * k;
                return static_cast<int32_t>(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24);
            };
            // _mm_set_epi32 takes the highest lane first, hence the falling indices: sample 4k
            // ends up in lane 0.
            for (int32_t k = 0; k < N; ++k)
                lanes[k] = _mm_srai_epi32(
                    _mm_set_epi32(upper(4 * k + 3), upper(4 * k + 2), upper(4 * k + 1), upper(4 * k)), 8);
        } else {
            for (int32_t k = 0; k < N; ++k)
                lanes[k] = _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(device + 16 * k)), 8);
        }
        const __m128 scale = _mm_set1_ps(F == DeviceSampleFormat::Int16 ? kInt16ReadScale : kInt24ReadScale);
        for (int32_t k = 0; k < N; ++k)
            out[k] = _mm_mul_ps(_mm_cvtepi32_ps(lanes[k]), scale);
    }
}

// N = 2: (L0 R0 L1 R1)(L2 R2 L3 R3) <-> (L0..L3)(R0..R3); N = 4: a 4x4 transpose.
template <int32_t N>
inline void deinterleaveFour(__m128* v) noexcept
{
    if constexpr (N == 2) {
        // Lanes 0 and 2 of both vectors are left samples, 1 and 3 right ones. Both results are
        // built before either input is overwritten.
        const __m128 left = _mm_shuffle_ps(v[0], v[1], _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 right = _mm_shuffle_ps(v[0], v[1], _MM_SHUFFLE(3, 1, 3, 1));
        v[0] = left;
        v[1] = right;
    } else {
        _MM_TRANSPOSE4_PS(v[0], v[1], v[2], v[3]);
    }
}

// Undoes deinterleaveFour. The 4x4 transpose is its own inverse; for two channels the unpacks pair
// L0 with R0, L1 with R1 and so on.
template <int32_t N>
inline void interleaveFour(__m128* v) noexcept
{
    if constexpr (N == 2) {
        const __m128 low = _mm_unpacklo_ps(v[0], v[1]);
        const __m128 high = _mm_unpackhi_ps(v[0], v[1]);
        v[0] = low;
        v[1] = high;
    } else {
        _MM_TRANSPOSE4_PS(v[0], v[1], v[2], v[3]);
    }
}

template <DeviceSampleFormat F, int32_t N>
void captureVector(float* const* channelBuffers, const uint8_t* device, int32_t frames) noexcept
{
    constexpr int32_t bytes = deviceSampleBytes(F);
    // Clearing the low two bits rounds down to whole groups: 7 frames give 4 here and leave frames
    // 4 to 6 to the scalar loop.
    const int32_t grouped = frames & ~3;
    for (int32_t f = 0; f < grouped; f += 4) {
        __m128 v[N];
        loadFourFrames<F, N>(device + intptr_t(f) * N * bytes, v);
        deinterleaveFour<N>(v);
        // Plain stores: the engine reads these buffers next, and streaming
        // stores that push them out of the cache measured slower.
        for (int32_t c = 0; c < N; ++c)
            _mm_storeu_ps(channelBuffers[c] + f, v[c]);
    }
    // Limiting is off to match the groups above, where loadFourFrames passes floats through as
    // they are, so a buffer's last frames are treated like the rest.
    captureFrames<F, false, N>(channelBuffers, device, grouped, frames, N);
}

template <DeviceSampleFormat F, int32_t N>
void renderVector(const float* const* channelBuffers, uint8_t* device, int32_t frames) noexcept
{
    constexpr int32_t bytes = deviceSampleBytes(F);
    const __m128 minusOne = _mm_set1_ps(-1.0f);
    const __m128 one = _mm_set1_ps(1.0f);
    const int32_t grouped = frames & ~3;
    for (int32_t f = 0; f < grouped; f += 4) {
        __m128 v[N];
        for (int32_t c = 0; c < N; ++c)
            // max returns its second operand for NaN, which makes NaN -1.
            v[c] = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(channelBuffers[c] + f), minusOne), one);
        // From here v[k] holds consecutive device samples rather than one channel.
        interleaveFour<N>(v);
        uint8_t* out = device + intptr_t(f) * N * bytes;
        if constexpr (F == DeviceSampleFormat::Float32) {
            for (int32_t k = 0; k < N; ++k)
                _mm_storeu_ps(reinterpret_cast<float*>(out) + 4 * k, v[k]);
        } else if constexpr (F == DeviceSampleFormat::Int16) {
            const __m128 scale = _mm_set1_ps(kInt16WriteScale);
            for (int32_t k = 0; k < N; k += 2) {
                // Truncates like the cast in writeDeviceSample, so grouped and leftover frames
                // round alike. The limit must come first: the conversion turns an out-of-range
                // value into the most negative integer, so a loud positive peak would flip its
                // sign.
                const __m128i a = _mm_cvttps_epi32(_mm_mul_ps(v[k], scale));
                const __m128i b = _mm_cvttps_epi32(_mm_mul_ps(v[k + 1], scale));
                // The pack saturates to 16 bits, but limited samples stay within -32767..32767 and
                // pass unchanged.
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * k), _mm_packs_epi32(a, b));
            }
        } else {
            // Rounds with the processor's mode, to nearest unless someone changed it.
            const __m128 scale = _mm_set1_ps(kInt24WriteScale);
            __m128i lanes[N];
            for (int32_t k = 0; k < N; ++k)
                lanes[k] = _mm_cvtps_epi32(_mm_mul_ps(v[k], scale));
            if constexpr (F == DeviceSampleFormat::Int24In32) {
                for (int32_t k = 0; k < N; ++k)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k), _mm_slli_epi32(lanes[k], 8));
            } else {
                // SSE2 has no general byte shuffle, so the lanes go through the stack and are
                // packed to 3 bytes one by one. The aligned store below needs the 16-byte
                // alignment.
                alignas(16) int32_t scattered[4 * N];
                for (int32_t k = 0; k < N; ++k)
                    _mm_store_si128(reinterpret_cast<__m128i*>(scattered) + k, lanes[k]);
                for (int32_t k = 0; k < 4 * N; ++k)
                    writeInt24(out + 3 * k, scattered[k]);
            }
        }
    }
    // Takes the zero to three frames left over and limits them itself, so they are passed raw.
    renderFrames<F, N>(channelBuffers, device, grouped, frames, N);
}

#endif

// The form is a request: the vector loop runs only with two or four channels and an SSE2
// processor, and a build without SSE2 drops the branch. For Float32 the choice shows in the
// result, since only the portable loop limits the input.
template <DeviceSampleFormat F>
void captureWith(DeviceConverterForm form, float* const* channelBuffers, const uint8_t* device, int32_t frames,
                 int32_t channels) noexcept
{
#if defined(__SSE2__)
    if (form == DeviceConverterForm::Vector && gDeviceConvertersHaveSse2) {
        if (channels == 2)
            return captureVector<F, 2>(channelBuffers, device, frames);
        if (channels == 4)
            return captureVector<F, 4>(channelBuffers, device, frames);
    }
#endif
    capturePortable<F>(channelBuffers, device, frames, channels);
}

template <DeviceSampleFormat F>
void renderWith(DeviceConverterForm form, const float* const* channelBuffers, uint8_t* device, int32_t frames,
                int32_t channels) noexcept
{
#if defined(__SSE2__)
    if (form == DeviceConverterForm::Vector && gDeviceConvertersHaveSse2) {
        if (channels == 2)
            return renderVector<F, 2>(channelBuffers, device, frames);
        if (channels == 4)
            return renderVector<F, 4>(channelBuffers, device, frames);
    }
#endif
    renderPortable<F>(channelBuffers, device, frames, channels);
}

// Looks at the processor alone; captureWith and renderWith still fall back to the portable loop on
// other channel counts.
DeviceConverterForm preferredForm() noexcept
{
    return gDeviceConvertersHaveSse2 ? DeviceConverterForm::Vector : DeviceConverterForm::Portable;
}

} // namespace

DeviceSampleFormat getDeviceSampleFormat(const WaveFormatExtensible& format) noexcept
{
    if (format.formatTag != kWaveFormatExtensible)
        return DeviceSampleFormat::Unsupported;
    if (format.subFormat == kSubFormatIeeeFloat)
        return DeviceSampleFormat::Float32;
    if (format.subFormat != kSubFormatPcm)
        return DeviceSampleFormat::Unsupported;
    // Container size and valid bits are both checked, because 24 valid bits may come packed in 3
    // bytes or in a 4-byte container. PCM with 32 valid bits matches none of these and is
    // Unsupported.
    if (format.bitsPerSample == 16 && format.validBitsPerSample == 16)
        return DeviceSampleFormat::Int16;
    if (format.bitsPerSample == 24 && format.validBitsPerSample == 24)
        return DeviceSampleFormat::Int24;
    if (format.bitsPerSample == 32 && format.validBitsPerSample == 24)
        return DeviceSampleFormat::Int24In32;
    return DeviceSampleFormat::Unsupported;
}

// Chooses the template once per buffer, which keeps format tests out of the sample loops.
// Unsupported returns with the channel buffers untouched, so they keep whatever they held.
void convertFromDeviceWith(DeviceConverterForm form, DeviceSampleFormat format, float* const* channelBuffers,
                           const void* deviceBuffer, int32_t frames, int32_t channels) noexcept
{
    const auto* device = static_cast<const uint8_t*>(deviceBuffer);
    switch (format) {
    case DeviceSampleFormat::Int16:
        return captureWith<DeviceSampleFormat::Int16>(form, channelBuffers, device, frames, channels);
    case DeviceSampleFormat::Int24:
        return captureWith<DeviceSampleFormat::Int24>(form, channelBuffers, device, frames, channels);
    case DeviceSampleFormat::Int24In32:
        return captureWith<DeviceSampleFormat::Int24In32>(form, channelBuffers, device, frames, channels);
    case DeviceSampleFormat::Float32:
        return captureWith<DeviceSampleFormat::Float32>(form, channelBuffers, device, frames, channels);
    case DeviceSampleFormat::Unsupported: return;
    }
}

// With Unsupported nothing is written, not even silence: the device buffer keeps its earlier
// contents.
void convertToDeviceWith(DeviceConverterForm form, DeviceSampleFormat format, const float* const* channelBuffers,
                         void* deviceBuffer, int32_t frames, int32_t channels) noexcept
{
    auto* device = static_cast<uint8_t*>(deviceBuffer);
    switch (format) {
    case DeviceSampleFormat::Int16:
        return renderWith<DeviceSampleFormat::Int16>(form, channelBuffers, device, frames, channels);
    case DeviceSampleFormat::Int24:
        return renderWith<DeviceSampleFormat::Int24>(form, channelBuffers, device, frames, channels);
    case DeviceSampleFormat::Int24In32:
        return renderWith<DeviceSampleFormat::Int24In32>(form, channelBuffers, device, frames, channels);
    case DeviceSampleFormat::Float32:
        return renderWith<DeviceSampleFormat::Float32>(form, channelBuffers, device, frames, channels);
    case DeviceSampleFormat::Unsupported: return;
    }
}

void convertFromDevice(float* const* channelBuffers, const void* deviceBuffer, int32_t frames, int32_t channels,
                       const WaveFormatExtensible& format) noexcept
{
    convertFromDeviceWith(preferredForm(), getDeviceSampleFormat(format), channelBuffers, deviceBuffer, frames,
                          channels);
}

// Takes a format already worked out, where convertFromDevice derives it from the header on each
// call.
void convertToDevice(DeviceSampleFormat format, const float* const* channelBuffers, void* deviceBuffer,
                     int32_t frames, int32_t channels) noexcept
{
    convertToDeviceWith(preferredForm(), format, channelBuffers, deviceBuffer, frames, channels);
}

} // namespace OV::HAF

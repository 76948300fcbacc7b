// The buffer kernels: every case runs with the vector forms on and off, on
// 16-byte aligned and unaligned buffers, against plain loops written here
// from the definitions; golden values pin the conversions and both forms of
// 2^x, whose errors against std::exp2 are held to what their comments say.

#include "dsp/BufferKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace buffer_kernels_test {

// The longest case runs 1800 frames. The eight floats added to each row leave room for the offsets
// of up to 3.
constexpr int32_t kMaxFrames = 2048;
constexpr int32_t kSetChannels = 6;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Holds no pointers, so memcpy makes a full working copy and memcmp can compare whole objects.
// With the rows aligned to 16 bytes, an offset of 0 gives aligned addresses, while 1 and 3 floats
// give addresses 4 and 12 bytes off.
struct Buffers {
    alignas(16) float dst[kMaxFrames + 8];
    alignas(16) float src[kMaxFrames + 8];
    alignas(16) float mod[kMaxFrames + 8];
    alignas(16) float dstSet[kSetChannels][kMaxFrames + 8];
    alignas(16) float srcSet[kSetChannels][kMaxFrames + 8];
    // The widest layout used is three channels of three bytes, nine bytes a frame.
    alignas(16) uint8_t pcm[3 * 3 * (kMaxFrames + 8)];
    float gainState = 0.0f;
};

// The buffers as a kernel sees them, `offset` floats (or bytes) in.
struct View {
    float* dst;
    float* src;
    float* mod;
    float* dstSet[kSetChannels];
    float* srcSet[kSetChannels];
    uint8_t* pcm;
    // Points at the one gain value, whatever the offset. The peak cases use it as a place for
    // their result, so that the common comparison covers it.
    float* gainState;
};

// The same offset counts bytes for pcm, so offsets 1 and 3 put 16-bit samples at odd addresses.
View MakeView(Buffers& b, int32_t offset)
{
    View v{b.dst + offset, b.src + offset, b.mod + offset, {}, {}, b.pcm + offset, &b.gainState};
    for (int32_t c = 0; c < kSetChannels; ++c) {
        v.dstSet[c] = b.dstSet[c] + offset;
        v.srcSet[c] = b.srcSet[c] + offset;
    }
    return v;
}

using Run = std::function<void(const View&, int32_t frames)>;

// One call of a kernel with what it is checked against. The setup runs before the input is copied
// for the reference, so both sides start from the same data. An empty function means that the step
// is left out.
struct KernelCase {
    std::string what;
    int32_t frames;
    Run kernel;
    Run reference;
    // Inputs beyond the default pattern, written at the view's start.
    std::function<void(const View&)> setup;
    // Golden values of the result, checked after the kernel ran (beside
    // the reference, or instead of it).
    std::function<void(const View&)> golden;
};

// A fixed pattern of ordinary values in -1.5..1.5 and bytes.
void FillPattern(Buffers& b)
{
    // A fixed seed makes every run and every copy see the same data.
    uint32_t state = 12345;
    const auto next = [&] {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits, centred on zero, convert to float without rounding: 0 becomes -1.5
        // and 2^23 becomes 0.
        return float(int32_t(state >> 8) - (1 << 23)) / float(1 << 23) * 1.5f;
    };
    for (float& x : b.dst) x = next();
    for (float& x : b.src) x = next();
    for (float& x : b.mod) x = next();
    for (auto& channel : b.dstSet)
        for (float& x : channel) x = next();
    for (auto& channel : b.srcSet)
        for (float& x : channel) x = next();
    for (uint8_t& x : b.pcm) {
        // Called to advance the state alone; the byte comes from the state's top eight bits.
        next();
        x = uint8_t(state >> 24);
    }
    b.gainState = 0.25f;
}

// --- Plain loops from the definitions.

float RefExp2(float x)
{
    // Taken out first: a NaN would pass both range checks below and reach the conversion to an
    // integer, which is undefined for it.
    if (std::isnan(x))
        return 0.0f;
    const float f = std::floor(x);
    const float t = x - f;
    // Computes the bit pattern of the result as a number. A float 2^e has the bits (e + 127) x
    // 2^23, so x + 127 alone would draw straight lines between the powers of two, and the parabola
    // in t bends them towards the curve. At x = 0.5, t - t x t is 0.25, the correction 0.0849 and
    // the sum 127.4151, which reads back as 1.4151 against a true 1.4142.
    const float y = (x + 127.0f - (t - t * t) * 0.33971f) * 8388608.0f;
    // Reached from x = -127 downwards. It also keeps negative values away from the unsigned
    // conversion.
    if (y <= 0.0f)
        return 0.0f;
    // 255 x 2^23, the bit pattern of infinity, reached at x = 128.
    if (y >= 2139095040.0f)
        return kInf;
    const auto bits = uint32_t(y);
    float r;
    std::memcpy(&r, &bits, 4);
    return r;
}

// A NaN fails both comparisons and is returned as it is.
float RefClamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Lists the routes as pairs of destination and source, then mixes pair after pair. Equal counts go
// one to one, a single source feeds every destination, a single destination sums every source, and
// otherwise the shorter side repeats: 2 sources onto 6 are read as 0, 1, 0, 1, 0, 1, while 6 onto
// 2 go to 0, 1, 0, 1, 0, 1. The order of the pairs is also the order of the additions, which
// matters for equal bits.
void RefMixChannelSet(const View& v, int32_t d, int32_t s, int32_t frames, float gain, bool replace)
{
    std::vector<std::pair<int32_t, int32_t>> pairs;
    if (d == s)
        for (int32_t i = 0; i < d; ++i) pairs.emplace_back(i, i);
    else if (s == 1)
        for (int32_t i = 0; i < d; ++i) pairs.emplace_back(i, 0);
    else if (d == 1)
        for (int32_t i = 0; i < s; ++i) pairs.emplace_back(0, i);
    else if (s < d)
        for (int32_t i = 0; i < d; ++i) pairs.emplace_back(i, i % s);
    else
        for (int32_t i = 0; i < s; ++i) pairs.emplace_back(i % d, i);
    // Asked as a negation, so that a NaN gain, which is neither below nor above 1, counts as
    // unity.
    const bool unity = !(gain < 1.0f || gain > 1.0f);
    bool written[kSetChannels] = {};
    for (auto [to, from] : pairs) {
        for (int32_t k = 0; k < frames; ++k) {
            const float x = unity ? v.srcSet[from][k] : v.srcSet[from][k] * gain;
            // When replacing, only the first source of a destination overwrites it and later ones
            // add. Otherwise a stereo source mixed into one channel would keep only its second
            // half.
            v.dstSet[to][k] = replace && !written[to] ? x : v.dstSet[to][k] + x;
        }
        // Set after the whole block: set inside the frame loop, it would turn replacing into
        // adding from the second frame on.
        written[to] = true;
    }
}

// The gain moves towards the target by 1/1800 of the remaining distance per frame and is stored at
// the end, so the next block goes on from there.
void RefSend(const View& v, float target, bool withMod, int32_t frames, bool replace)
{
    float g = *v.gainState;
    // The small constant keeps two zero gains from giving 0/0: their ratio is 1 and the gain stays
    // put. From 0 to 1 the ratio is almost 0 and the gain glides; from 0.5004 to 0.5 it is 1.0008,
    // inside the band, so the gain is held.
    const float r = std::fabs(g + 1e-12f) / std::fabs(target + 1e-12f);
    const bool glide = std::isnan(r) || r < 0.999f || r > 1.001f;
    for (int32_t k = 0; k < frames; ++k) {
        // Modulation first, then gain: another order of the products could round differently and
        // fail the bitwise comparison. The frame uses the gain from before its own step.
        const float x = (withMod ? v.src[k] * v.mod[k] : v.src[k]) * g;
        v.dst[k] = replace ? x : v.dst[k] + x;
        if (glide)
            g += (target - g) * (1.0f / 1800.0f);
    }
    *v.gainState = g;
}

float RefPcm16(const uint8_t* p)
{
    int16_t v;
    // Copied because p may be odd, where reading an int16_t directly is not allowed on every
    // machine.
    std::memcpy(&v, p, 2);
    return float(v) / 32768.0f;
}

float RefPcm24(const uint8_t* p)
{
    // Least significant byte first. Bit 23 is the sign: the bytes FF FF FF give 16777215, and
    // taking off 2^24 leaves -1.
    int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
    if (v & 0x800000)
        v -= 0x1000000;
    return float(v) / 8388608.0f;
}

// Checks as many frames as there are expected values, for exact equality.
void ExpectDst(const View& v, const std::vector<float>& expected)
{
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(v.dst[k], expected[k]) << "frame " << k;
}

// Writes every value, however short the block is. In the short cases the rest lies past the end,
// where the kernel must leave it alone.
void SetDst(const View& v, const std::vector<float>& values) { std::copy(values.begin(), values.end(), v.dst); }

// Builds the cases in two parts: each kernel over a range of block lengths against its plain loop,
// then single edge cases with known results. The functions run after this one has returned, so
// they capture loop values by copy.
std::vector<KernelCase> AllCases()
{
    std::vector<KernelCase> cases;
    const auto add = [&](std::string what, int32_t frames, Run kernel, Run reference,
                         std::function<void(const View&)> setup = {}, std::function<void(const View&)> golden = {}) {
        cases.push_back({std::move(what), frames, std::move(kernel), std::move(reference), std::move(setup),
                         std::move(golden)});
    };
    // Static, since the kernels get its address from lambdas that capture nothing and run later.
    static const float kRamp = 0.01f;

    // Every block length through the 16, 4 and single-frame groups.
    for (int32_t n : {0, 1, 3, 4, 7, 16, 17, 35, 64}) {
        // With those groups, 35 frames are two sixteens and three singles, 7 are one four and
        // three singles, and 0 must change nothing.
        const std::string at = " over " + std::to_string(n);
        add("MixBufferAdd" + at, n, [](const View& v, int32_t f) { MixBufferAdd(v.dst, v.src, f); },
            [](const View& v, int32_t f) {
                for (int32_t k = 0; k < f; ++k) v.dst[k] += v.src[k];
            });
        add("MixBufferAddScaled constant" + at, n,
            [](const View& v, int32_t f) { MixBufferAddScaled(v.dst, v.src, 0.7f, nullptr, f); },
            [](const View& v, int32_t f) {
                for (int32_t k = 0; k < f; ++k) v.dst[k] += v.src[k] * 0.7f;
            });
        add("MixBufferAddScaled ramped" + at, n,
            [](const View& v, int32_t f) { MixBufferAddScaled(v.dst, v.src, 0.3f, &kRamp, f); },
            [](const View& v, int32_t f) {
                // The gain is computed anew from the frame number. Adding the step again and again
                // would collect rounding errors and give other bits.
                for (int32_t k = 0; k < f; ++k) v.dst[k] += v.src[k] * (0.3f + float(k) * kRamp);
            });
        add("MixBufferCopyScaled constant" + at, n,
            [](const View& v, int32_t f) { MixBufferCopyScaled(v.dst, v.src, -0.6f, nullptr, f); },
            [](const View& v, int32_t f) {
                for (int32_t k = 0; k < f; ++k) v.dst[k] = v.src[k] * -0.6f;
            });
        add("MixBufferCopyScaled ramped" + at, n,
            [](const View& v, int32_t f) { MixBufferCopyScaled(v.dst, v.src, 1.0f, &kRamp, f); },
            [](const View& v, int32_t f) {
                for (int32_t k = 0; k < f; ++k) v.dst[k] = v.src[k] * (1.0f + float(k) * kRamp);
            });
        add("ScaleBuffer constant" + at, n, [](const View& v, int32_t f) { ScaleBuffer(v.dst, 0.5f, nullptr, f); },
            [](const View& v, int32_t f) {
                for (int32_t k = 0; k < f; ++k) v.dst[k] *= 0.5f;
            });
        add("ScaleBuffer ramped" + at, n, [](const View& v, int32_t f) { ScaleBuffer(v.dst, 2.0f, &kRamp, f); },
            [](const View& v, int32_t f) {
                for (int32_t k = 0; k < f; ++k) v.dst[k] *= 2.0f + float(k) * kRamp;
            });
        for (int32_t side : {0, 1})
            add("ApplyBalanceGain modulated side " + std::to_string(side) + at, n,
                [side](const View& v, int32_t f) { ApplyBalanceGain(v.dst, v.mod, 0.2f, side, f); },
                [side](const View& v, int32_t f) {
                    // Only one side is turned down at a time. With the position at 0.2 and a
                    // modulation of 0.5, side 0 gets 1 - 0.7 = 0.3 and side 1 is clamped to 1;
                    // with -0.5 side 0 gets 1 and side 1 gets 0.7.
                    for (int32_t k = 0; k < f; ++k)
                        v.dst[k] *= side == 0 ? 1.0f - RefClamp01(0.2f + v.mod[k]) : RefClamp01(0.2f + v.mod[k] + 1.0f);
                });
        add("ClampNegativeToZero" + at, n, [](const View& v, int32_t f) { ClampNegativeToZero(v.dst, f); },
            [](const View& v, int32_t f) {
                // A NaN fails the comparison and becomes 0, and -0.0 becomes +0.0. The sign of
                // zero counts here because the results are compared as bytes.
                for (int32_t k = 0; k < f; ++k)
                    v.dst[k] = v.dst[k] > 0.0f ? v.dst[k] : 0.0f;
            },
            [](const View& v) { SetDst(v, {kNaN, -0.0f, -2.0f, 0.25f, kNaN}); });
        for (const float gain : {0.5f, 1.000001f})
            add("ScaleBufferPair by " + std::to_string(gain) + at, n,
                [gain](const View& v, int32_t f) { ScaleBufferPair(v.dst, v.src, gain, f); },
                [gain](const View& v, int32_t f) {
                    // For 1.000001 the loop does not run at all: the kernel has to take that gain
                    // as unity and leave both rows as they are.
                    for (int32_t k = 0; k < f && gain != 1.000001f; ++k) {
                        v.dst[k] *= gain;
                        v.src[k] *= gain;
                    }
                });
        // Both rows' peaks: the first in the gain state, the second in the set's first frame.
        add("PeakMagnitudePair" + at, n,
            [](const View& v, int32_t f) { PeakMagnitudePair(v.dst, v.src, f, *v.gainState, v.dstSet[0][0]); },
            [](const View& v, int32_t f) {
                float first = 0.0f, second = 0.0f;
                for (int32_t k = 0; k < f; ++k) {
                    // Strictly greater, so a NaN never becomes the peak.
                    if (std::fabs(v.dst[k]) > first)
                        first = std::fabs(v.dst[k]);
                    if (std::fabs(v.src[k]) > second)
                        second = std::fabs(v.src[k]);
                }
                *v.gainState = first;
                v.dstSet[0][0] = second;
            },
            [](const View& v) {
                // Over 7 frames the peaks are 7.5 and 9. Over 4 the first is 2, and the larger
                // values past the end must not be seen.
                SetDst(v, {kNaN, -0.0f, -2.0f, 0.25f, kNaN, -7.5f, 3.0f});
                v.src[5] = -9.0f;
                v.src[6] = kNaN;
                v.src[7] = 0.5f;
            });
        // A NaN among the samples leaves the peak as the other samples make it.
        add("PeakMagnitude" + at, n, [](const View& v, int32_t f) { *v.gainState = PeakMagnitude(v.dst, f); },
            [](const View& v, int32_t f) {
                float peak = 0.0f;
                for (int32_t k = 0; k < f; ++k)
                    if (std::fabs(v.dst[k]) > peak)
                        peak = std::fabs(v.dst[k]);
                *v.gainState = peak;
            },
            [](const View& v) { SetDst(v, {kNaN, -0.0f, -2.0f, 0.25f, kNaN, -7.5f, 3.0f}); });
        // The plain loop of the scalar form: the vector form gives its values bit for bit.
        add("AccurateExp2InPlace" + at, n, [](const View& v, int32_t f) { AccurateExp2InPlace(v.dst, f); },
            [](const View& v, int32_t f) {
                for (int32_t k = 0; k < f; ++k) v.dst[k] = AccurateExp2(v.dst[k]);
            },
            [](const View& v) {
                // Exponents that underflow or overflow stand next to ordinary ones, so that
                // handling one value of a group must not disturb its neighbours: 3.3 and 127.9
                // share a group of four with 128 and 200.
                SetDst(v, {-200.0f, -127.5f, -126.0f, -1e-30f, 3.3f, 127.9f, 128.0f, 200.0f, kNaN, -3.75f, 1e30f,
                           -1e30f, 64.0f, -0.5f});
            });
        for (int32_t channels : {1, 2, 3}) {
            const std::string layout = " of " + std::to_string(channels) + " channels" + at;
            add("ConvertPcm16ToFloat" + layout, n,
                [channels](const View& v, int32_t f) { ConvertPcm16ToFloat(channels, v.pcm, v.dst, f); },
                [channels](const View& v, int32_t f) {
                    // Takes the first channel only and steps over the others: with three channels,
                    // frame 2 starts at byte 12.
                    for (int32_t k = 0; k < f; ++k) v.dst[k] = RefPcm16(v.pcm + 2 * k * channels);
                });
            add("ConvertPcm24ToFloat" + layout, n,
                [channels](const View& v, int32_t f) { ConvertPcm24ToFloat(channels, v.pcm, v.dst, f); },
                [channels](const View& v, int32_t f) {
                    // Three bytes a sample, so with three channels frame 2 starts at byte 18.
                    for (int32_t k = 0; k < f; ++k) v.dst[k] = RefPcm24(v.pcm + 3 * k * channels);
                });
            add("ConvertPcm24ToFloatScalar" + layout, n,
                [channels](const View& v, int32_t f) { ConvertPcm24ToFloatScalar(channels, v.pcm, v.dst, f); },
                [channels](const View& v, int32_t f) {
                    for (int32_t k = 0; k < f; ++k) v.dst[k] = RefPcm24(v.pcm + 3 * k * channels);
                });
        }
        for (bool replace : {false, true})
            for (bool withMod : {false, true})
                for (float target : {0.25f, 0.9f}) {
                    // The pattern starts the gain at 0.25, so the target 0.25 runs the constant
                    // path and 0.9 the gliding one.
                    add("MixSendSmoothed to " + std::to_string(target) + (withMod ? " modulated" : "") +
                            (replace ? " replacing" : " adding") + at,
                        n,
                        [=](const View& v, int32_t f) {
                            MixSendSmoothed(v.dst, v.src, *v.gainState, target, withMod ? v.mod : nullptr, f, replace);
                        },
                        [=](const View& v, int32_t f) { RefSend(v, target, withMod, f, replace); });
                }
        // Destination count first, source count second. The pairs cover equal counts, one source
        // spread out, sums into one channel, and both directions of repeating, also where one
        // count does not divide the other, as in 4 from 3.
        for (const std::pair<int32_t, int32_t>& counts : {std::pair{2, 2}, {6, 1}, {1, 2}, {6, 2}, {4, 3}, {2, 6}, {3, 5}})
            for (bool replace : {false, true})
                for (float gain : {1.0f, 0.5f, kNaN}) {
                    // Plain copies: a lambda may not capture a structured binding everywhere.
                    const int32_t d = counts.first;
                    const int32_t s = counts.second;
                    add("MixChannelSet " + std::to_string(s) + " onto " + std::to_string(d) + " gain " +
                            std::to_string(gain) + (replace ? " replacing" : " adding") + at,
                        n,
                        [=](const View& v, int32_t f) {
                            MixChannelSet(v.dstSet, v.srcSet, d, s, f, gain, replace);
                        },
                        [=](const View& v, int32_t f) { RefMixChannelSet(v, d, s, f, gain, replace); });
                }
    }

    // The edge cases of the definitions, with their values.
    const Run none;
    // No plain loop here, only the known result. 3 x 1.000001 would be a different float, so the
    // second call passes only if the kernel skips the scaling.
    add("ScaleBuffer by 1 and by 1.000001 leaves the buffer", 8,
        [](const View& v, int32_t f) {
            ScaleBuffer(v.dst, 1.0f, nullptr, f);
            ScaleBuffer(v.dst, 1.000001f, nullptr, f);
        },
        none, [](const View& v) { SetDst(v, std::vector<float>(8, 3.0f)); },
        [](const View& v) { ExpectDst(v, std::vector<float>(8, 3.0f)); });
    static const float kQuarter = 0.25f;
    // The gain is k/4: 0 at the first frame and 1.5 at the seventh. Quarters are exact in binary,
    // so the golden values can be compared for equality.
    add("ScaleBuffer ramped from 0 by 0.25 over 7", 7, 
        [](const View& v, int32_t f) { ScaleBuffer(v.dst, 0.0f, &kQuarter, f); },
        [](const View& v, int32_t f) {
            for (int32_t k = 0; k < f; ++k) v.dst[k] *= float(k) * 0.25f;
        },
        [](const View& v) { SetDst(v, std::vector<float>(7, 1.0f)); },
        [](const View& v) { ExpectDst(v, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f}); });
    // A position, its modulation, the side, and the gain that must come out.
    struct Balance {
        float x;
        float mod;
        int32_t side;
        float gain;
    };
    // Position 0.5 gives 1 - 0.5 = 0.5 on side 0 and 1.5, clamped to 1, on side 1. Position -1
    // silences side 1. With modulation, 0.8 + 0.5 is clamped to 1, which silences side 0.
    for (const Balance& b : {Balance{0.0f, kNaN, 0, 1.0f}, Balance{0.0f, kNaN, 1, 1.0f}, Balance{0.5f, kNaN, 0, 0.5f},
                             Balance{0.5f, kNaN, 1, 1.0f}, Balance{-1.0f, kNaN, 1, 0.0f}, Balance{-1.0f, kNaN, 0, 1.0f},
                             Balance{0.8f, 0.5f, 0, 0.0f}, Balance{0.8f, 0.5f, 1, 1.0f}}) {
        // NaN stands for no modulation buffer.
        const bool modulated = !std::isnan(b.mod);
        add("ApplyBalanceGain at " + std::to_string(b.x) + (modulated ? " modulated" : "") + " side " +
                std::to_string(b.side),
            5, [=](const View& v, int32_t f) { ApplyBalanceGain(v.dst, modulated ? v.mod : nullptr, b.x, b.side, f); },
            [=](const View& v, int32_t f) {
                for (int32_t k = 0; k < f; ++k) v.dst[k] *= b.gain;
            },
            [=](const View& v) {
                SetDst(v, std::vector<float>(5, 0.75f));
                // Filled even when unmodulated; the kernel is then given a null pointer and so has
                // no access to these NaNs.
                std::fill(v.mod, v.mod + 5, b.mod);
            },
            [=](const View& v) { ExpectDst(v, std::vector<float>(5, 0.75f * b.gain)); });
    }
    add("MixChannelSet 2 sources onto 6 repeat cyclically", 9,
        [](const View& v, int32_t f) { MixChannelSet(v.dstSet, v.srcSet, 6, 2, f, 1.0f, true); }, none, {},
        [](const View& v) {
            for (int32_t d = 0; d < 6; ++d)
                for (int32_t k = 0; k < 9; ++k) ASSERT_EQ(v.dstSet[d][k], v.srcSet[d % 2][k]) << d;
        });
    add("MixChannelSet 6 sources onto 2 sum every second", 9,
        [](const View& v, int32_t f) {
            // This case adds, so the destinations must start at zero for the sums to be the
            // sources alone.
            for (float* d : v.dstSet) std::fill(d, d + f, 0.0f);
            MixChannelSet(v.dstSet, v.srcSet, 2, 6, f, 1.0f, false);
        },
        none, {},
        [](const View& v) {
            for (int32_t k = 0; k < 9; ++k) {
                // Summed in rising source order, as the mix does, since float sums depend on their
                // order.
                ASSERT_EQ(v.dstSet[0][k], v.srcSet[0][k] + v.srcSet[2][k] + v.srcSet[4][k]);
                ASSERT_EQ(v.dstSet[1][k], v.srcSet[1][k] + v.srcSet[3][k] + v.srcSet[5][k]);
            }
        });
    add("MixChannelSet replacing a stereo voice into one channel keeps both", 9,
        [](const View& v, int32_t f) { MixChannelSet(v.dstSet, v.srcSet, 1, 2, f, 0.5f, true); }, none, {},
        [](const View& v) {
            for (int32_t k = 0; k < 9; ++k) ASSERT_EQ(v.dstSet[0][k], v.srcSet[0][k] * 0.5f + v.srcSet[1][k] * 0.5f);
        });
    add("MixChannelSet takes a NaN gain as unity", 9,
        [](const View& v, int32_t f) { MixChannelSet(v.dstSet, v.srcSet, 2, 2, f, kNaN, true); }, none, {},
        [](const View& v) {
            for (int32_t k = 0; k < 9; ++k) ASSERT_EQ(v.dstSet[1][k], v.srcSet[1][k]);
        });
    add("ConvertPcm16ToFloat golden values", 4, 
        [](const View& v, int32_t f) { ConvertPcm16ToFloat(1, v.pcm, v.dst, f); },
        none,
        [](const View& v) {
            // Low byte first: -32768, 32767, 0 and -1. The range is not symmetric, so full scale
            // is reached only on the negative side.
            const uint8_t bytes[] = {0x00, 0x80, 0xFF, 0x7F, 0x00, 0x00, 0xFF, 0xFF};
            std::memcpy(v.pcm, bytes, sizeof bytes);
        },
        [](const View& v) {
            ExpectDst(v, {-1.0f, 32767.0f / 32768.0f, 0.0f, -1.0f / 32768.0f});
            EXPECT_NEAR(v.dst[1], 0.999969f, 1e-6f);
        });
    add("ConvertPcm24ToFloat golden values", 5, 
        [](const View& v, int32_t f) { ConvertPcm24ToFloat(1, v.pcm, v.dst, f); },
        none,
        [](const View& v) {
            // Low byte first: -8388608, 8388607, 0, -1 and 4194304, the last being half of full
            // scale.
            const uint8_t bytes[] = {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00,
                                     0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x40};
            std::memcpy(v.pcm, bytes, sizeof bytes);
        },
        [](const View& v) { ExpectDst(v, {-1.0f, 8388607.0f / 8388608.0f, 0.0f, -1.0f / 8388608.0f, 0.5f}); });
    add("AccurateExp2InPlace golden values", 10, [](const View& v, int32_t f) { AccurateExp2InPlace(v.dst, f); },
        none,
        [](const View& v) { SetDst(v, {0.0f, 1.0f, -1.0f, 4.0f, -126.0f, 127.0f, -126.5f, 128.0f, 200.0f, kNaN}); },
        [](const View& v) {
            // Whole exponents must come out exactly. 2^-126 is the smallest normal float, and
            // below it the result is 0 instead of a subnormal; from 128 on it is infinity, and a
            // NaN gives 0.
            ExpectDst(v, {1.0f, 2.0f, 0.5f, 16.0f, 0x1p-126f, 0x1p127f, 0.0f, kInf, kInf, 0.0f});
        });
    add("MixSendSmoothed from 0 toward 1 reaches 0.632 after 1800 frames", 1800,
        [](const View& v, int32_t f) { MixSendSmoothed(v.dst, v.src, *v.gainState, 1.0f, nullptr, f, true); }, none,
        [](const View& v) { *v.gainState = 0.0f; },
        [](const View& v) {
            // Each frame leaves 1799/1800 of the distance, so after 1800 frames about 1/e of it is
            // left and the gain is near 0.632.
            EXPECT_NEAR(*v.gainState, 1.0 - std::pow(1.0 - 1.0 / 1800.0, 1800.0), 1e-4);
            EXPECT_NEAR(*v.gainState, 0.632f, 1e-3f);
            // The first frame still plays at the old gain of 0, since the step comes after the
            // output.
            EXPECT_EQ(v.dst[0], 0.0f);
        });
    add("MixSendSmoothed within 0.1 % keeps its gain and adds", 6,
        [](const View& v, int32_t f) { MixSendSmoothed(v.dst, v.src, *v.gainState, 0.5f, nullptr, f, false); }, none,
        [](const View& v) {
            *v.gainState = 0.5004f;
            SetDst(v, std::vector<float>(6, 1.0f));
            std::fill(v.src, v.src + 6, 2.0f);
        },
        [](const View& v) {
            // 0.5004 / 0.5 is 1.0008, inside the band, so the gain neither moves nor jumps to the
            // target, and each frame adds 2 x 0.5004 to the 1 already there.
            EXPECT_EQ(*v.gainState, 0.5004f);
            ExpectDst(v, std::vector<float>(6, 1.0f + 2.0f * 0.5004f));
        });
    return cases;
}

// Unlike a float comparison, this tells -0.0 from 0.0 and finds a NaN equal to the same NaN.
bool SameBits(const void* a, const void* b, size_t bytes) { return std::memcmp(a, b, bytes) == 0; }

TEST(BufferKernels, EveryFormGivesTheDefinitionsValues)
{
    // The flags are shared by the whole process, so each test that changes them puts them back. An
    // ASSERT that fails inside a golden check leaves only its lambda, so the restoring line is
    // still reached.
    const VectorFlags saved = GetVectorFlags();
    auto pattern = std::make_unique<Buffers>();
    FillPattern(*pattern);
    // Around 140 KB each, hence on the heap and reused for all cases.
    auto ran = std::make_unique<Buffers>();
    auto expected = std::make_unique<Buffers>();
    for (const KernelCase& c : AllCases()) {
        for (bool vector : {false, true}) {
            for (int32_t offset : {0, 1, 3}) {
                SCOPED_TRACE(c.what + (vector ? ", vector" : ", scalar") + ", offset " + std::to_string(offset));
                SetVectorFlags({vector, vector});
                // Kernels work in place, so each run starts from a fresh copy of the pattern.
                std::memcpy(ran.get(), pattern.get(), sizeof(Buffers));
                const View v = MakeView(*ran, offset);
                if (c.setup)
                    c.setup(v);
                // Copied after the setup and before the kernel, so that the reference gets the
                // same input.
                std::memcpy(expected.get(), ran.get(), sizeof(Buffers));
                const View r = MakeView(*expected, offset);
                c.kernel(v, c.frames);
                if (c.golden)
                    c.golden(v);
                if (c.reference) {
                    c.reference(r, c.frames);
                    // Everything, also what lies past the block, as the plain loop left it.
                    EXPECT_TRUE(SameBits(ran->dst, expected->dst, sizeof ran->dst));
                    EXPECT_TRUE(SameBits(ran->dstSet, expected->dstSet, sizeof ran->dstSet));
                    EXPECT_TRUE(SameBits(&ran->gainState, &expected->gainState, sizeof(float)));
                    // Catches a kernel that writes to its source, and checks the second row of
                    // ScaleBufferPair.
                    EXPECT_TRUE(SameBits(ran->src, expected->src, sizeof ran->src));
                }
            }
        }
    }
    SetVectorFlags(saved);
}

// The largest relative error against std::exp2 of `convert` (a buffer of
// exponents in place) over the fractions k x 2^-23 of each octave, every
// `stride`-th one.
template <typename Convert>
double WorstRelativeError(Convert convert, const std::vector<int32_t>& octaves, int32_t stride)
{
    std::vector<float> x(1 << 16);
    std::vector<float> y(x.size());
    double worst = 0.0;
    for (int32_t octave : octaves) {
        // The inner loop advances k, so each pass goes on where the last block ended, and the last
        // block may be shorter.
        for (int32_t k = 0; k < (1 << 23);) {
            size_t n = 0;
            for (; n < x.size() && k < (1 << 23); ++n, k += stride)
                x[n] = float(octave) + float(k) * 0x1p-23f;
            // The exponents are kept, as convert overwrites its buffer. Measuring against x as
            // stored leaves out the rounding of the exponent itself, which far from zero is
            // coarser than 2^-23.
            std::copy(x.begin(), x.begin() + ptrdiff_t(n), y.begin());
            convert(y.data(), int32_t(n));
            for (size_t i = 0; i < n; ++i)
                worst = std::max(worst, std::fabs(double(y[i]) / std::exp2(double(x[i])) - 1.0));
        }
    }
    return worst;
}

// An octave is 1200 cents, so a relative error of 0.0027 is about 4.67 cents.
double Cents(double relative) { return 1200.0 * std::log2(1.0 + relative); }

// The accurate form, vector and scalar, over every fraction of one octave
// and across the octaves of a bend of +-48 semitones and the ends of the
// float range: within 1.7e-7 (0.0003 cent), where pitch needs 0.1 cent.
TEST(BufferKernels, AccurateExp2IsWithinItsStatedBoundOfStdExp2)
{
    const VectorFlags saved = GetVectorFlags();
    for (bool vector : {true, false}) {
        SCOPED_TRACE(vector ? "vector" : "scalar");
        SetVectorFlags({vector, vector});
        // Stride 1 visits all 2^23 fractions, in 128 blocks.
        double worst = WorstRelativeError(AccurateExp2InPlace, {0}, 1);
        // Sampled to keep the run short. The stride is odd, so the samples do not keep to one
        // pattern of the low bits.
        worst = std::max(worst, WorstRelativeError(AccurateExp2InPlace, {-126, -4, -3, -2, -1, 1, 2, 3, 126}, 97));
        EXPECT_LE(worst, 1.7e-7);
        EXPECT_LT(Cents(worst), 0.0003);
    }
    SetVectorFlags(saved);
}

// The fast form follows its definition bit for bit and is off by the 0.27 %
// (4.66 cents) its comment states: not below 0.26 %, not above 0.27 %.
TEST(BufferKernels, FastExp2FollowsItsDefinitionAndStatedBound)
{
    // The values include whole and broken exponents, both cut-offs (0 from -127 down, infinity at
    // 200) and a NaN.
    for (float x : {0.0f, 1.0f, -1.0f, 0.5f, -0.5f, 3.3f, -3.75f, 64.0f, -127.0f, 127.9f, -200.0f, 200.0f, kNaN})
        EXPECT_EQ(std::bit_cast<uint32_t>(FastExp2(x)), std::bit_cast<uint32_t>(RefExp2(x))) << x;
    EXPECT_NEAR(FastExp2(0.5f), 1.4151f, 1e-4f);
    const auto convert = [](float* values, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            values[i] = FastExp2(values[i]);
    };
    const double worst = WorstRelativeError(convert, {-1, 0, 1}, 7);
    EXPECT_LE(worst, 0.0027);
    // The lower limit keeps the stated figure honest: a changed coefficient that alters the error
    // is noticed even if it makes it smaller.
    EXPECT_GE(worst, 0.0026);
    EXPECT_NEAR(Cents(worst), 4.66, 0.01);
}

// Where the processor has them, the eight-frame forms give every kernel's
// values of the four-frame forms bit for bit, NaNs and signed zeros included.
TEST(BufferKernels, TheWideFormsGiveTheNarrowFormsBits)
{
    const VectorFlags saved = GetVectorFlags();
    // Asks the processor, since the saved flags may have the wide form switched off.
    InitVectorFlags();
    if (!GetVectorFlags().wide) {
        // Restored here as well, because GTEST_SKIP returns from the test at once.
        SetVectorFlags(saved);
        GTEST_SKIP() << "the processor has no eight-frame form";
    }
    auto pattern = std::make_unique<Buffers>();
    FillPattern(*pattern);
    auto narrow = std::make_unique<Buffers>();
    auto wide = std::make_unique<Buffers>();
    for (const KernelCase& c : AllCases()) {
        for (int32_t offset : {0, 1, 3}) {
            SCOPED_TRACE(c.what + ", offset " + std::to_string(offset));
            for (Buffers* ran : {narrow.get(), wide.get()}) {
                // Both runs use the vector forms; the third flag, set for the second buffer only,
                // selects the eight-frame ones.
                SetVectorFlags({true, true, ran == wide.get()});
                std::memcpy(ran, pattern.get(), sizeof(Buffers));
                const View v = MakeView(*ran, offset);
                if (c.setup)
                    c.setup(v);
                c.kernel(v, c.frames);
            }
            // Compares the whole object, sources and the space past the block included. The plain
            // loops are not needed here, as the first test already holds the narrow forms to them.
            EXPECT_TRUE(SameBits(wide.get(), narrow.get(), sizeof(Buffers)));
        }
    }
    SetVectorFlags(saved);
}

// Every form finds a row's peak at any place of any block length, the last
// frames too, and reads nothing past the block (where larger values lie).
TEST(BufferKernels, ThePeakIsFoundAnywhereInTheBlockAndNotPastIt)
{
    const VectorFlags saved = GetVectorFlags();
    InitVectorFlags();
    // Without wide support the last set of flags below equals the second, so the loop repeats the
    // vector run instead of calling forms the processor lacks.
    const bool wideMachine = GetVectorFlags().wide;
    constexpr int32_t kLongest = 40;
    for (const VectorFlags flags : {VectorFlags{false, false, false}, VectorFlags{true, true, false},
                                    VectorFlags{true, true, wideMachine}}) {
        SetVectorFlags(flags);
        for (int32_t frames = 1; frames <= kLongest; ++frames) {
            for (int32_t at = 0; at < frames; ++at) {
                SCOPED_TRACE(std::to_string(frames) + " frames, peak at " + std::to_string(at) +
                             (flags.wide ? ", wide" : flags.buffers ? ", vector" : ", scalar"));
                // Past the block lie values of magnitude 9, more than either peak, so a single
                // frame read too far would change the result.
                std::vector<float> first(kLongest + 8, 9.0f), second(kLongest + 8, -9.0f);
                std::fill(first.begin(), first.begin() + frames, 0.5f);
                std::fill(second.begin(), second.begin() + frames, -0.25f);
                // Negative, so the peak is found only if magnitudes are compared.
                first[size_t(at)] = -2.0f;
                // Mirrored, so the two rows have their peaks at different places: with 40 frames
                // and the first at 0, the second is at 39.
                second[size_t(frames - 1 - at)] = 3.0f;
                float firstPeak = 0.0f, secondPeak = 0.0f;
                PeakMagnitudePair(first.data(), second.data(), frames, firstPeak, secondPeak);
                EXPECT_EQ(firstPeak, 2.0f);
                EXPECT_EQ(secondPeak, 3.0f);
                EXPECT_EQ(PeakMagnitude(first.data(), frames), 2.0f);
            }
        }
    }
    SetVectorFlags(saved);
}

TEST(BufferKernels, VectorFlagsFollowTheProcessor)
{
    const VectorFlags saved = GetVectorFlags();
    // Switched off first, so that flags found on afterwards were set by InitVectorFlags().
    SetVectorFlags({false, false});
    InitVectorFlags();
    const VectorFlags flags = GetVectorFlags();
#if defined(__x86_64__)
    // The 128-bit vector instructions belong to every x86-64 processor, so these two flags can be
    // expected without asking. The wide flag depends on the model and is not checked.
    EXPECT_TRUE(flags.buffers);
    EXPECT_TRUE(flags.exp2);
#else
    EXPECT_FALSE(flags.buffers);
    EXPECT_FALSE(flags.exp2);
#endif
    SetVectorFlags(saved);
}

} // namespace buffer_kernels_test

// The sample readers: a voice's sample frames from its two-block cache at any
// pitch, one float buffer per sample channel. Unity rate copies, Lagrange
// interpolates 4 points (straight from a cached block where the window fits,
// through a small gathered window across loop seams and block edges), sinc
// convolves with the quality's tables.

#include "engine/renderdata/BSampleReaders.h"

#include "engine/patch/BSample.h"
#include "engine/patch/BLoopWindow.h"
#include "engine/patch/BSampleBlockCache.h"
#include "engine/renderdata/BSincTable.h"
#include "engine/renderdata/BVoice.h"
#include "engine/renderdata/LagrangeRunAvx2.h"
#include "engine/units/BRenderThreadArea.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int32_t kReaderBlock = BSampleBlockCache::kBlockFrames;

// The voice's cache as the readers use it: playback frames, loading blocks on
// a miss. Frames outside the sample are silent and never loaded.
class VoiceBlockCursor {
public:
    VoiceBlockCursor(BSample& sample, BRenderThreadArea& area, BSampleBlockCache& stream)
        : sample_(sample), area_(area), stream_(stream),
          length_(int32_t(std::clamp<int64_t>(sample.info.frameCount, 0, INT32_MAX))),
          channels_(std::clamp(sample.info.channelCount, 1, BSampleBlockCache::kMaxChannels)),
          reversed_(stream.IsReversed())
    {
    }

    int32_t Length() const { return length_; }
    int32_t Channels() const { return channels_; }
    bool Inside(int32_t frame) const { return frame >= 0 && frame < length_; }

    // The slot that holds the frame, loading its block on a miss; -1 when the
    // block cannot be read.
    int32_t Locate(int32_t frame)
    {
        int32_t slot = stream_.FindSlot(frame);
        if (slot >= 0)
            return slot;
        // The look-ahead takes the page of the block it enters from the range:
        // a range still naming the previous block would skip that page.
        if (stream_.trackingOnly)
            stream_.SetRange(frame, frame);
        stream_.currentSlot = 1 - (stream_.currentSlot & 1);
        if (!sample_.ReadBlock(&area_, frame, stream_))
            return -1;
        slot = stream_.currentSlot & 1;
        return stream_.FindSlot(frame) == slot ? slot : -1;
    }

    // Locate, and the frame's index in the slot; a forward voice's hit is
    // looked up inline, as the readers ask for every run.
    int32_t Locate(int32_t frame, int32_t& offset)
    {
        if (!reversed_) {
            const int32_t slot = stream_.FindForwardSlot(frame, offset);
            if (slot >= 0)
                return slot;
        }
        const int32_t slot = Locate(frame);
        if (slot >= 0)
            offset = stream_.OffsetInSlot(frame, slot);
        return slot;
    }
    // Frames from the located frame to the end of its slot's block.
    int32_t FramesLeft(int32_t frame, int32_t slot, int32_t offset) const
    {
        return reversed_ ? stream_.FramesLeft(frame, slot) : kReaderBlock - offset;
    }

    const float* Data(int32_t slot, int32_t channel) const { return stream_.GetBuffer(slot, channel); }

    // The first frame after the stored block that holds `frame`, in playback
    // order: backwards, blocks end where the mirrored block starts.
    int32_t BlockEnd(int32_t frame) const
    {
        if (!stream_.IsReversed())
            return (frame / kReaderBlock + 1) * kReaderBlock;
        return length_ - (length_ - 1 - frame) / kReaderBlock * kReaderBlock;
    }

    // The frame's value of every channel into v (stride 1); 0 outside the sample.
    bool Fetch(int32_t frame, float* v, int32_t stride)
    {
        if (!Inside(frame)) {
            for (int32_t c = 0; c < channels_; ++c)
                v[c * stride] = 0.0f;
            return true;
        }
        const int32_t slot = Locate(frame);
        if (slot < 0)
            return false;
        const int32_t index = stream_.OffsetInSlot(frame, slot);
        for (int32_t c = 0; c < channels_; ++c) {
            const float* data = Data(slot, c);
            if (data == nullptr)
                return false;
            v[c * stride] = data[index];
        }
        return true;
    }

private:
    BSample& sample_;
    BRenderThreadArea& area_;
    BSampleBlockCache& stream_;
    int32_t length_;
    int32_t channels_;
    // The voice keeps its direction through a read.
    bool reversed_;
};

// Skips like SkipFrames with a per-output pitch factor; returns the count left.
int32_t SkipFramesVarRate(BResamplePosition& position, float rate, const float* factors, int32_t count, int32_t end)
{
    int32_t n = 0;
    while (n < count && position.index < end) {
        position.Advance(ResampleStep(rate * factors[n]));
        ++n;
    }
    return count - n;
}

// The window's mapping without a call where it cannot move the frame: no
// wrap asked, a frame inside the loop, or one on a side that does not wrap
// (the attack before a loop that only wraps at its end).
[[gnu::always_inline]] inline int32_t MappedFrame(const BLoopWindow& window, int32_t frame)
{
    if (window.wrapFlags == 0 || (frame >= window.start && frame < window.end))
        return frame;
    if (frame < window.start ? (window.wrapFlags & BLoopWindow::kWrapBelowStart) == 0
                             : (window.wrapFlags & BLoopWindow::kWrapAtEnd) == 0)
        return frame;
    return window.WrapPosition(frame);
}

// Frames across a block edge copied for one read; the windows of the first
// five outputs fit.
constexpr int32_t kBridgeFrames = 8;

// The frames a window keeps in place form one run (the loop, and the sides
// that do not wrap): its two ends tell for every frame between.
[[gnu::always_inline]] inline bool MapsToItselfFrom(const BLoopWindow& window, int32_t first, int32_t count)
{
    return count <= 0 || (window.MapsToItself(first) && window.MapsToItself(first + count - 1));
}

float DotProduct(const float* a, const float* b, int32_t count)
{
    // Four accumulators over taps padded to multiples of 4.
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
    for (int32_t i = 0; i < count; i += 4) {
        s0 += a[i] * b[i];
        s1 += a[i + 1] * b[i + 1];
        s2 += a[i + 2] * b[i + 2];
        s3 += a[i + 3] * b[i + 3];
    }
    return (s0 + s1) + (s2 + s3);
}

// The fraction of a fixed-point position as the interpolators take it
// (BResamplePosition::Fraction).
inline float FixedFraction(int64_t at) { return float(uint32_t(uint64_t(at) & 0xffffffffu) >> 8) * 0x1p-24f; }

// Output k of every channel at position `at`: the form every vector run
// below matches lane by lane.
inline void LagrangeFrame(const float* const* data, int32_t channels, float* const* out, int32_t k, int64_t at)
{
    const BLagrangeWeights weights = LagrangeWeights(FixedFraction(at));
    const auto i = int32_t(at >> 32);
    for (int32_t c = 0; c < channels; ++c) {
        const float* y = data[c] + i;
        out[c][k] = ApplyLagrange(weights.w, y[-1], y[0], y[1], y[2]);
    }
}

// Whether every factor equals the first: then the span steps alike, as a
// fixed rate does.
bool FactorsHold(const float* factors, int32_t count)
{
    const float first = factors[0];
    int32_t k = 0;
#if defined(__SSE2__)
    const __m128 v = _mm_set1_ps(first);
    // Up to a 16-byte boundary one by one, so that the wide loop compares
    // straight from memory.
    for (; k < count && (reinterpret_cast<uintptr_t>(factors + k) & 15u) != 0; ++k)
        if (!(factors[k] == first))
            return false;
    const auto differs = [&](int32_t i) { return _mm_cmpneq_ps(_mm_load_ps(factors + i), v); };
    for (; k + 32 <= count; k += 32) {
        const __m128 a = _mm_or_ps(_mm_or_ps(differs(k), differs(k + 4)), _mm_or_ps(differs(k + 8), differs(k + 12)));
        const __m128 b =
            _mm_or_ps(_mm_or_ps(differs(k + 16), differs(k + 20)), _mm_or_ps(differs(k + 24), differs(k + 28)));
        if (_mm_movemask_ps(_mm_or_ps(a, b)) != 0)
            return false;
    }
    for (; k + 4 <= count; k += 4)
        if (_mm_movemask_ps(_mm_cmpneq_ps(_mm_loadu_ps(factors + k), v)) != 0)
            return false;
#endif
    for (; k < count; ++k)
        if (!(factors[k] == first))
            return false;
    return true;
}

#if defined(__SSE2__) && defined(__x86_64__)
#define TESSARO_READER_RUNS 1

struct LagrangeWeightsFour {
    __m128 w0, w1, w2, w3;
};

// LagrangeWeights' operations in its order, for four fractions.
inline LagrangeWeightsFour WeightsOfFour(__m128 x)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 sixth = _mm_set1_ps(1.0f / 6.0f);
    const __m128 xp1 = _mm_add_ps(x, one);
    const __m128 xm1 = _mm_sub_ps(x, one);
    const __m128 xm2 = _mm_sub_ps(x, _mm_set1_ps(2.0f));
    const __m128 xp1x = _mm_mul_ps(xp1, x);
    return {_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_xor_ps(x, _mm_set1_ps(-0.0f)), xm1), xm2), sixth),
            _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(xp1, xm1), xm2), half), _mm_mul_ps(_mm_mul_ps(xp1x, xm2), half),
            _mm_mul_ps(_mm_mul_ps(xp1x, xm1), sixth)};
}

// Four positions, two to a register: the high words are the indices (to
// `index`), the low words' top 24 bits the fractions (exact in a float).
inline __m128 SplitPositions(__m128i pair01, __m128i pair23, int32_t* index)
{
    const __m128 a = _mm_castsi128_ps(pair01);
    const __m128 b = _mm_castsi128_ps(pair23);
    _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
    const __m128i low = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    return _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(low, 8)), _mm_set1_ps(0x1p-24f));
}

// The indices of four frames, wide enough to address with.
struct FourIndices {
    int64_t i[4];
};

// Four frames' outputs of one channel: each frame's four points (from the
// frame before its index) in one load, turned so each point lines up with
// its weights, summed lane by lane in ApplyLagrange's order.
inline __m128 LagrangeFour(const float* d, const FourIndices& x, const LagrangeWeightsFour& w)
{
    __m128 ym1 = _mm_loadu_ps(d + x.i[0] - 1);
    __m128 y0 = _mm_loadu_ps(d + x.i[1] - 1);
    __m128 y1 = _mm_loadu_ps(d + x.i[2] - 1);
    __m128 y2 = _mm_loadu_ps(d + x.i[3] - 1);
    _MM_TRANSPOSE4_PS(ym1, y0, y1, y2);
    const __m128 sum = _mm_add_ps(_mm_mul_ps(w.w0, ym1), _mm_mul_ps(w.w1, y0));
    const __m128 difference = _mm_sub_ps(sum, _mm_mul_ps(w.w2, y1));
    return _mm_add_ps(difference, _mm_mul_ps(w.w3, y2));
}

// The channels as a run takes them: a fixed count unrolls.
template <int32_t kChannels>
struct RunChannels {
    static constexpr int32_t kSlots = kChannels > 0 ? kChannels : BSampleBlockCache::kMaxChannels;
    RunChannels(const float* const* data, int32_t channels, float* const* out)
        : count(kChannels > 0 ? kChannels : channels)
    {
        for (int32_t c = 0; c < count; ++c) {
            in[c] = data[c];
            to[c] = out[c];
        }
    }
    // A constant for a fixed count, so that the loops over channels unroll.
    int32_t Count() const { return kChannels > 0 ? kChannels : count; }
    void Four(int32_t k, __m128 fractions, const FourIndices& x) const
    {
        const LagrangeWeightsFour w = WeightsOfFour(fractions);
        for (int32_t c = 0; c < Count(); ++c)
            _mm_storeu_ps(to[c] + k, LagrangeFour(in[c], x, w));
    }
    const float* in[kSlots];
    float* to[kSlots];
    int32_t count;
};

// Outputs from k on in fours at a fixed step while four fit in `frames`;
// `at` follows. Returns the first output not written.
template <int32_t kChannels>
int32_t LagrangeFixedRun(const RunChannels<kChannels> run, int32_t k, int32_t frames, int64_t& position,
                         int64_t step)
{
    // Locals throughout: the stores may alias anything, and would reload
    // the position and the channel pointers every step.
    int64_t at = position;
    // The indices from the positions in integer registers; the fractions
    // from the low words, four lanes at a time: a 32-bit add wraps as the
    // low word of the 64-bit sum does.
    const auto word = [](int64_t p) { return int32_t(uint32_t(uint64_t(p) & 0xffffffffu)); };
    __m128i low = _mm_setr_epi32(word(at), word(at + step), word(at + 2 * step), word(at + 3 * step));
    const __m128i advance = _mm_set1_epi32(word(4 * step));
    const __m128 scale = _mm_set1_ps(0x1p-24f);
    for (; k + 4 <= frames; k += 4) {
        const FourIndices x{{at >> 32, (at + step) >> 32, (at + 2 * step) >> 32, (at + 3 * step) >> 32}};
        run.Four(k, _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(low, 8)), scale), x);
        low = _mm_add_epi32(low, advance);
        at += 4 * step;
    }
    position = at;
    return k;
}

// Two ResampleSteps from the clamped ratios: scaled and rounded up from a
// half in doubles as the scalar form does, then cut to an integer by way of
// 2^52, where a double's last place is 1 (the values stay below 2^41).
inline __m128i FixedStepsOfTwo(__m128d ratio)
{
    const __m128d big = _mm_set1_pd(0x1p52);
    const __m128d x = _mm_add_pd(_mm_mul_pd(ratio, _mm_set1_pd(4294967296.0)), _mm_set1_pd(0.5));
    const __m128d nearest = _mm_sub_pd(_mm_add_pd(x, big), big);
    const __m128d whole = _mm_sub_pd(nearest, _mm_and_pd(_mm_cmpgt_pd(nearest, x), _mm_set1_pd(1.0)));
    return _mm_sub_epi64(_mm_castpd_si128(_mm_add_pd(whole, big)), _mm_castpd_si128(big));
}

// Outputs from k on in fours, each step ResampleStep(rate x factors[i]),
// while four fit in `frames` and the fourth's position is before `stop`.
template <int32_t kChannels>
int32_t LagrangeVariableRun(const RunChannels<kChannels> run, int32_t k, int32_t frames, int64_t& position,
                            int64_t stop, float rate, const float* factors)
{
    int64_t at = position;
    const __m128 r = _mm_set1_ps(rate);
    for (; k + 4 <= frames; k += 4) {
        __m128 ratio = _mm_mul_ps(r, _mm_loadu_ps(factors + k));
        // ResampleStep's clamp: not above 0 (NaN too) gives 0.
        ratio = _mm_and_ps(_mm_min_ps(ratio, _mm_set1_ps(kMaxReadRatio)), _mm_cmpgt_ps(ratio, _mm_setzero_ps()));
        const __m128i s01 = FixedStepsOfTwo(_mm_cvtps_pd(ratio));
        const __m128i s23 = FixedStepsOfTwo(_mm_cvtps_pd(_mm_movehl_ps(ratio, ratio)));
        const __m128i base = _mm_set1_epi64x(at);
        const __m128i sum01 = _mm_add_epi64(s01, _mm_slli_si128(s01, 8));
        const __m128i pair01 = _mm_add_epi64(base, _mm_slli_si128(s01, 8));
        const __m128i pair23 =
            _mm_add_epi64(_mm_add_epi64(base, _mm_unpackhi_epi64(sum01, sum01)), _mm_slli_si128(s23, 8));
        // Steps are never negative: the fourth position is the furthest.
        const int64_t fourth = _mm_cvtsi128_si64(_mm_unpackhi_epi64(pair23, pair23));
        if (fourth >= stop)
            break;
        alignas(16) int32_t index[4];
        const __m128 fractions = SplitPositions(pair01, pair23, index);
        run.Four(k, fractions, FourIndices{{index[0], index[1], index[2], index[3]}});
        at = fourth + _mm_cvtsi128_si64(_mm_unpackhi_epi64(s23, s23));
    }
    position = at;
    return k;
}

template <int32_t kChannels>
int32_t LagrangeRun(const float* const* data, int32_t channels, float* const* out, int32_t first, int32_t frames,
                    int64_t& at, int64_t step, int64_t stop, float rate, const float* factors)
{
    const RunChannels<kChannels> run(data, channels, out);
    if (factors == nullptr)
        return LagrangeFixedRun(run, first, frames, at, step);
    if (frames - first >= 8)
        first = LagrangeVariableRunAvx2(data, channels, out, first, frames, at, stop, rate, factors);
    return LagrangeVariableRun(run, first, frames, at, stop, rate, factors);
}
#else
#define TESSARO_READER_RUNS 0
#endif

// Outputs `first` to `end` at a fixed step from `at`, which follows: eight
// at a time where the machine can, then four, then one by one.
[[gnu::always_inline]] inline void LagrangeFixedFrames(const float* const* data, int32_t channels, float* const* out,
                                                      int32_t first, int32_t end, int64_t& at, int64_t step)
{
    int32_t k = first;
#if TESSARO_READER_RUNS
    if (end - k >= 8)
        k = LagrangeFixedRunAvx2(data, channels, out, k, end, at, step);
    if (end - k >= 4) {
        if (channels == 1)
            k = LagrangeRun<1>(data, channels, out, k, end, at, step, 0, 0.0f, nullptr);
        else if (channels == 2)
            k = LagrangeRun<2>(data, channels, out, k, end, at, step, 0, 0.0f, nullptr);
        else
            k = LagrangeRun<0>(data, channels, out, k, end, at, step, 0, 0.0f, nullptr);
    }
#endif
    for (; k < end; ++k, at += step)
        LagrangeFrame(data, channels, out, k, at);
}

// The last output before t reads frame t + 1: a frame the window maps
// elsewhere (a wrapped or mirrored loop end) is left to the seam path, as it
// is when a render starts there.
int32_t DirectReadLimit(int32_t endPosition, const BLoopWindow& window)
{
    return window.MapsToItself(endPosition) && window.MapsToItself(endPosition + 1) ? endPosition : endPosition - 2;
}

// The direct path's reach from position g, whose frame before lies at
// `offset` in its cached block: `first`, the position's index there, and
// the index the outputs stop before (the block's last full window, or t).
// False when no output fits.
bool DirectReach(int32_t g, int32_t offset, int32_t t, int32_t& first, int32_t& stop)
{
    first = offset + 1;
    if (first < 1 || first + 2 >= kReaderBlock)
        return false;
    stop = kReaderBlock - 2;
    const int64_t tIndex = int64_t(t) - g + first;
    if (tIndex >= 0 && tIndex < kReaderBlock)
        stop = std::min(stop, int32_t(tIndex));
    return first < stop;
}

// The outputs of `count` whose positions from `at` at `step` lie before
// `stop`, as ResampleChannels counts them. (Steps stay below 2^41: such
// counts cannot overflow.)
int32_t OutputsBefore(int64_t at, int64_t stop, int64_t step, int32_t count)
{
    const int64_t room = stop - at;
    return step <= 0 || (count <= (1 << 22) && room > int64_t(count - 1) * step)
               ? count
               : int32_t(std::min<int64_t>(count, (room + step - 1) / step));
}

// Whether the held reach the cache keeps was worked out for these inputs
// and serves a run starting at g.
[[gnu::always_inline]] inline bool HeldReachServes(const BSampleBlockCache& stream, const BSample& sample,
                                                   int32_t endPosition, const BLoopWindow& window, float ratio,
                                                   int32_t g)
{
    const BSampleBlockCache::HeldReach& held = stream.held;
    // The window's two flags are compared byte by byte: the caller has just
    // stored them one by one, and a load of both at once would wait for
    // those stores to reach the cache.
    const bool flags = ((held.windowWrap ^ window.wrapFlags) | (held.windowReflect ^ window.reflect)) == 0;
    return held.sample == &sample && g >= held.firstStart && g < held.endStart && held.ratio == ratio &&
           held.endPosition == endPosition && held.windowStart == window.start && held.windowEnd == window.end &&
           flags && held.slotFirstFrame[0] == stream.slotFirstFrame[0] &&
           held.slotFirstFrame[1] == stream.slotFirstFrame[1] && held.slotReversed[0] == stream.slotReversed[0] &&
           held.slotReversed[1] == stream.slotReversed[1] && held.length == sample.info.frameCount;
}

// The held reach moved to `slot` for the inputs it was worked out for.
void MoveHeldReach(BSampleBlockCache& stream, int32_t slot)
{
    BSampleBlockCache::HeldReach& held = stream.held;
    for (int32_t s = 0; s < 2; ++s) {
        held.slotFirstFrame[s] = stream.slotFirstFrame[s];
        held.slotReversed[s] = stream.slotReversed[s];
    }
    held.slot = slot;
    const int64_t base = stream.slotFirstFrame[slot];
    // DirectReach's stop depends on the block and t alone.
    const int64_t tIndex = int64_t(held.limit) - base;
    const int64_t stop = tIndex >= 0 && tIndex < kReaderBlock ? std::min<int64_t>(kReaderBlock - 2, tIndex)
                                                              : kReaderBlock - 2;
    held.stopFrame = int32_t(base + stop);
    held.firstStart = int32_t(std::max<int64_t>(held.lowStart, base + 1));
    held.endStart = int32_t(std::min<int64_t>({held.highEnd, base + kReaderBlock - 2, base + stop}));
}

// The held reach of a forward read from `slot` for these inputs: every start
// index for which the direct path's checks pass, reading that slot.
void AimHeldReach(const BSample& sample, BSampleBlockCache& stream, int32_t endPosition, const BLoopWindow& window,
                  float ratio, int32_t slot)
{
    const auto length = int32_t(std::clamp<int64_t>(sample.info.frameCount, 0, INT32_MAX));
    BSampleBlockCache::HeldReach& held = stream.held;
    held.sample = &sample;
    held.length = length;
    held.endPosition = endPosition;
    held.ratio = ratio;
    held.windowStart = window.start;
    held.windowEnd = window.end;
    held.windowWrap = window.wrapFlags;
    held.windowReflect = window.reflect;
    held.limit = DirectReadLimit(endPosition, window);
    // The frames the window keeps in place run from `low` to `high`: the
    // checks hold for g - 1 >= low and g + 2 <= high.
    const bool empty = window.IsEmpty();
    const int64_t low = !empty && (window.wrapFlags & BLoopWindow::kWrapBelowStart) != 0 ? window.start : INT32_MIN;
    const int64_t high = empty || (window.wrapFlags & BLoopWindow::kWrapAtEnd) == 0 ? INT32_MAX
                         : window.reflect != 0                                     ? window.end
                                                                                   : window.end - 1;
    held.lowStart = int32_t(std::max<int64_t>(1, low + 1));
    held.highEnd = int32_t(std::min<int64_t>({int64_t(length) - 2, endPosition, high - 1}));
    held.step = ResampleStep(std::clamp(ratio, 0.0f, kMaxReadRatio));
    MoveHeldReach(stream, slot);
}

// The direct path's checks for a run starting at g; where they pass, the
// cache keeps their result and the start indices for which they pass alike.
bool FindHeldReach(const BSample& sample, BSampleBlockCache& stream, int32_t endPosition, const BLoopWindow& window,
                   float ratio, int32_t g)
{
    const auto length = int32_t(std::clamp<int64_t>(sample.info.frameCount, 0, INT32_MAX));
    if (g <= 0 || g + 2 >= length || g >= endPosition || !window.MapsToItself(g - 1) || !window.MapsToItself(g + 2))
        return false;
    int32_t offset = 0;
    int32_t first = 0;
    int32_t stop = 0;
    const int32_t slot = stream.FindForwardSlot(g - 1, offset);
    if (slot < 0 || !DirectReach(g, offset, DirectReadLimit(endPosition, window), first, stop))
        return false;
    AimHeldReach(sample, stream, endPosition, window, ratio, slot);
    return true;
}

// The common span without the reader's set-up: a voice playing forwards at
// one ratio, its windows in one cached block. The outputs the 4-point
// reader's direct path gives from output `done` on, up to the block's last
// full window or the loop end: all up to `count`, or the part before a
// block edge (none where `whole` asks for all). Returns the outputs done.
template <bool whole>
[[gnu::always_inline]] inline int32_t ReadHeldRun(const BSample& sample, BSampleBlockCache& stream,
                                                  float* const* outputs, int32_t done, int32_t count, float ratio,
                                                  BResamplePosition& position, int32_t endPosition,
                                                  const BLoopWindow& window)
{
    const int32_t g = position.index;
    // The request window below is the owner's sample's, as SetRange keeps it.
    if (stream.voice == nullptr || stream.voice->sample != &sample || stream.voice->direction < 0)
        return done;
    if (!HeldReachServes(stream, sample, endPosition, window, ratio, g) &&
        !FindHeldReach(sample, stream, endPosition, window, ratio, g))
        return done;
    const BSampleBlockCache::HeldReach& held = stream.held;
    const int32_t channels = std::clamp(sample.info.channelCount, 1, BSampleBlockCache::kMaxChannels);
    const float* data[BSampleBlockCache::kMaxChannels];
    for (int32_t c = 0; c < channels; ++c) {
        data[c] = stream.GetBuffer(held.slot, c);
        if (data[c] == nullptr)
            return done;
    }
    const int32_t base = stream.slotFirstFrame[held.slot];
    int64_t at = BResamplePosition{g - base, position.fraction}.Fixed();
    const int64_t step = held.step;
    const int32_t frames = OutputsBefore(at, int64_t(held.stopFrame - base) * 4294967296LL, step, count - done);
    if (whole && frames < count - done)
        return done;
    LagrangeFixedFrames(data, channels, outputs, done, done + frames, at, step);
    position.index = base + int32_t(at >> 32);
    position.fraction = uint32_t(uint64_t(at) & 0xffffffffu);
    stream.SetForwardRange(MappedFrame(window, position.index + 2), MappedFrame(window, position.index - 1),
                           held.length);
    return done + frames;
}

// The reader's bridge for a forward voice whose window straddles the edge
// after the cached block it reads: the held run of that block up to the edge
// where it serves the position, then the frames from the edge on, the next
// block loaded on a miss, read as one short block, and on through the next
// block's held run where it takes over; all from output `done` on, in one run
// over a copy. Without `cross` (or at no such edge) only the held run. Returns
// the outputs done (`done` where neither applies), -1 when a block cannot be
// read.
// Inline in ReadHeldEdges, its one caller, which is out of line itself.
[[gnu::always_inline]] inline int32_t ReadHeldBlockEdge(BRenderThreadArea& area, BSample& sample,
                                                        BSampleBlockCache& stream, float* const* outputs, int32_t done,
                                                        int32_t count, float ratio, BResamplePosition& position,
                                                        int32_t endPosition, const BLoopWindow& window, bool cross)
{
    // The request window below is the owner's sample's, as SetRange keeps it.
    if (stream.voice == nullptr || stream.voice->sample != &sample || stream.voice->direction < 0)
        return done;
    const auto length = int32_t(std::clamp<int64_t>(sample.info.frameCount, 0, INT32_MAX));
    const int32_t channels = std::clamp(sample.info.channelCount, 1, BSampleBlockCache::kMaxChannels);
    const int32_t due = count - done;
    const BResamplePosition start = position;
    const BSampleBlockCache::HeldReach& held = stream.held;
    // The held run's outputs before the edge g.
    int32_t lead = 0;
    int32_t g = start.index;
    uint32_t fraction = start.fraction;
    const bool led = HeldReachServes(stream, sample, endPosition, window, ratio, g);
    if (led) {
        for (int32_t c = 0; c < channels; ++c)
            if (stream.GetBuffer(held.slot, c) == nullptr)
                return done;
        const int32_t base = stream.slotFirstFrame[held.slot];
        const int64_t at = BResamplePosition{g - base, fraction}.Fixed();
        lead = OutputsBefore(at, int64_t(held.stopFrame - base) * 4294967296LL, held.step, due);
        const int64_t end = at + int64_t(lead) * held.step;
        g = base + int32_t(end >> 32);
        fraction = uint32_t(uint64_t(end) & 0xffffffffu);
    }
    int32_t offset = 0;
    const int32_t slot = stream.FindForwardSlot(g - 1, offset);
    if (!cross || lead == due || g <= 0 || (g - 1) / kReaderBlock == (g + 2) / kReaderBlock ||
        int64_t(g) + kBridgeFrames >= std::min<int64_t>(length, int64_t(endPosition) - 2) ||
        !MapsToItselfFrom(window, g - 1, kBridgeFrames) || slot < 0)
        return led ? ReadHeldRun<false>(sample, stream, outputs, done, count, ratio, position, endPosition, window)
                   : done;
    const int32_t nextFrame = g - 1 + kReaderBlock - offset;
    int32_t nextOffset = 0;
    int32_t next = stream.FindForwardSlot(nextFrame, nextOffset);
    if (next >= 0 && nextOffset != 0) {
        // A slot that holds the frame past its start: left to the reader.
        if (led)
            return ReadHeldRun<false>(sample, stream, outputs, done, count, ratio, position, endPosition, window);
        stream.SetForwardRange(g + 2, g - 1, length);
        return done;
    }
    // From here the position is the edge's, as the held run leaves it.
    position.index = g;
    position.fraction = fraction;
    // The copy, in the sinc reader's scratch (no sinc read runs here): this
    // block's frames from the first the run reads (at least its last 4),
    // then the next block's.
    static_assert(BRenderThreadArea::kSincScratchFrames >= 2 * kReaderBlock + 4);
    auto& copy = area.sincWindow;
    // Frames g - 1 on: the last of this block, then the next block's first.
    const int32_t before = kReaderBlock - offset;
    const int32_t from = std::min(start.index - 1, g - 1 + before - 4);
    const int32_t kept = g - 1 + before - from;
    stream.SetForwardRange(g + 2, g - 1, length);
    for (int32_t c = 0; c < channels; ++c) {
        const float* data = stream.GetBuffer(slot, c);
        if (data == nullptr)
            return -1;
        std::memcpy(copy[c], data + kReaderBlock - kept, size_t(kept) * sizeof(float));
    }
    if (next < 0) {
        // The cursor's load on a miss: neither slot holds the block, so the
        // one loaded is the only one that does, from its first frame.
        if (stream.trackingOnly)
            stream.SetForwardRange(nextFrame, nextFrame, length);
        stream.currentSlot = 1 - (stream.currentSlot & 1);
        if (!sample.ReadBlock(&area, nextFrame, stream))
            return -1;
        next = stream.currentSlot & 1;
    }
    // The run goes on from the next block without looking for it again; a
    // reach that served the run needs only the block's part.
    if (led)
        MoveHeldReach(stream, next);
    else
        AimHeldReach(sample, stream, endPosition, window, ratio, next);
    // Positions from g - 1 on.
    const int64_t at = BResamplePosition{1, fraction}.Fixed();
    const int64_t step = held.step;
    int32_t frames = OutputsBefore(at, int64_t(kBridgeFrames - 2) * 4294967296LL, step, due - lead);
    // Where the next block's run takes over, it sets the request window.
    // The reach was just aimed at these inputs: only the start is left to check.
    const int32_t onFrom = g - 1 + int32_t((at + int64_t(frames) * step) >> 32);
    const bool ranOn = frames < due - lead && onFrom >= held.firstStart && onFrom < held.endStart &&
                       held.length == sample.info.frameCount;
    if (ranOn)
        frames = OutputsBefore(at, int64_t(held.stopFrame - (g - 1)) * 4294967296LL, step, due - lead);
    const int32_t copied = int32_t((at + int64_t(frames - 1) * step) >> 32) + 3 - before;
    const float* data[BSampleBlockCache::kMaxChannels];
    for (int32_t c = 0; c < channels; ++c) {
        const float* following = stream.GetBuffer(next, c);
        if (following == nullptr)
            return -1;
        std::memcpy(copy[c] + kept, following, size_t(copied) * sizeof(float));
        data[c] = copy[c] + (start.index - 1 - from);
    }
    // Positions from the run's first frame on.
    int64_t run = BResamplePosition{1, start.fraction}.Fixed();
    LagrangeFixedFrames(data, channels, outputs, done, done + lead + frames, run, step);
    position.index = start.index + (int32_t(run >> 32) - 1);
    position.fraction = uint32_t(uint64_t(run) & 0xffffffffu);
    if (ranOn || frames == due - lead)
        stream.SetForwardRange(MappedFrame(window, position.index + 2), MappedFrame(window, position.index - 1),
                               length);
    return done + lead + frames;
}

// The direct runs of a forward voice on from output `held`, where the held
// run from there has stopped short of `count`: across up to three block
// edges, each followed by the next block's held run. The outputs done, short
// of `count` where the reader must take on (a seam, an end, a block it
// cannot read in place), -1 when a block cannot be read.
// Out of line: only blocks that reach an edge come here.
[[gnu::noinline]] int32_t ReadHeldEdges(BRenderThreadArea& area, BSample& sample, BSampleBlockCache& stream,
                                        float* const* outputs, int32_t held, int32_t count, float ratio,
                                        BResamplePosition& position, int32_t endPosition, const BLoopWindow& window)
{
    for (int32_t edges = 0;; ++edges) {
        const int32_t crossed = ReadHeldBlockEdge(area, sample, stream, outputs, held, count, ratio, position,
                                                  endPosition, window, edges < 2);
        if (crossed < 0 || crossed == held || crossed == count || edges == 2)
            return crossed;
        held = ReadHeldRun<true>(sample, stream, outputs, crossed, count, ratio, position, endPosition, window);
        if (held == count)
            return count;
    }
}

} // namespace

// --- The shared Lagrange core.

int32_t ResampleChannels(const float* const* data, int32_t channels, BResamplePosition& position, float rate,
                         const float* factors, float* const* out, int32_t count, int32_t end)
{
    const int64_t stop = int64_t(end) * 4294967296LL;
    int64_t at = position.Fixed();
    if (count <= 0 || at >= stop)
        return 0;
    // A fixed step: the outputs before the stop are known up front. Factors
    // that hold over those outputs step alike: only they are looked at.
    const auto framesBefore = [&](int64_t step) {
        // The last output before the stop: all of them are, and no division
        // (steps stay below 2^41, so such counts cannot overflow).
        if (step <= 0 || (count <= (1 << 22) && stop - at > int64_t(count - 1) * step))
            return count;
        return int32_t((stop - at + step - 1) / step);
    };
    int64_t step = ResampleStep(factors != nullptr ? rate * factors[0] : rate);
    int32_t frames = framesBefore(step);
    if (factors != nullptr) {
        if (FactorsHold(factors, frames))
            factors = nullptr;
        else
            frames = count;
    }
    if (factors == nullptr) {
        LagrangeFixedFrames(data, channels, out, 0, frames, at, step);
        position.SetFixed(at);
        return frames;
    }
    int32_t k = 0;
#if TESSARO_READER_RUNS
    if (channels == 1)
        k = LagrangeRun<1>(data, channels, out, 0, frames, at, step, stop, rate, factors);
    else if (channels == 2)
        k = LagrangeRun<2>(data, channels, out, 0, frames, at, step, stop, rate, factors);
    else
        k = LagrangeRun<0>(data, channels, out, 0, frames, at, step, stop, rate, factors);
#endif
    for (; k < frames && at < stop; ++k) {
        LagrangeFrame(data, channels, out, k, at);
        at += ResampleStep(rate * factors[k]);
    }
    position.SetFixed(at);
    return k;
}

int32_t ResampleMono(const float* data, BResamplePosition& position, float rate, float* out, int32_t count,
                     int32_t end)
{
    return ResampleChannels(&data, 1, position, rate, nullptr, &out, count, end);
}

int32_t ResampleMonoVarRate(const float* data, BResamplePosition& position, float rate, const float* factors,
                            float* out, int32_t count, int32_t end)
{
    return ResampleChannels(&data, 1, position, rate, factors, &out, count, end);
}

float ResampleMonoStep(const float* data, BResamplePosition& position, float rate)
{
    const float* y = data + position.index;
    const float value = Lagrange4(y[-1], y[0], y[1], y[2], position.Fraction());
    position.Advance(ResampleStep(rate));
    return value;
}

float ResampleMonoVarRateStep(const float* data, BResamplePosition& position, float rate, float factor)
{
    return ResampleMonoStep(data, position, rate * factor);
}

int32_t ResampleQuad(const float* data, BResamplePosition& position, float rate, float* out, int32_t count,
                     int32_t end)
{
    const int64_t step = ResampleStep(rate);
    int32_t n = 0;
    for (; n < count && position.index < end; ++n) {
        const float* y = data + 4 * position.index;
        const BLagrangeWeights w = LagrangeWeights(position.Fraction());
        for (int32_t c = 0; c < 4; ++c)
            out[4 * n + c] = ApplyLagrange(w.w, y[c - 4], y[c], y[c + 4], y[c + 8]);
        position.Advance(step);
    }
    return n;
}

int32_t ResampleQuadVarRate(const float* data, BResamplePosition& position, float rate, const float* factors,
                            float* out, int32_t count, int32_t end)
{
    int32_t n = 0;
    for (; n < count && position.index < end; ++n) {
        const float* y = data + 4 * position.index;
        const BLagrangeWeights w = LagrangeWeights(position.Fraction());
        for (int32_t c = 0; c < 4; ++c)
            out[4 * n + c] = ApplyLagrange(w.w, y[c - 4], y[c], y[c + 4], y[c + 8]);
        position.Advance(ResampleStep(rate * factors[n]));
    }
    return n;
}

int32_t SkipFrames(BResamplePosition& position, float rate, int32_t count, int32_t end)
{
    if (count <= 0 || position.index >= end)
        return count;
    const int64_t step = ResampleStep(rate);
    const int64_t start = position.Fixed();
    const int64_t stop = int64_t(end) * 4294967296LL;
    // Stops at the first output whose position reaches the end.
    if (step > 0 && start + int64_t(count) * step >= stop) {
        const int64_t k = (stop - start + step - 1) / step;
        position.SetFixed(start + k * step);
        return count - int32_t(k);
    }
    position.SetFixed(start + int64_t(count) * step);
    return 0;
}

// --- Sinc taps.

BSincTaps ComputeSincTaps(BRenderThreadArea& area, const BSincTable& table, float fraction, float step)
{
    const int32_t perSide = table.entriesPerSide;
    const float* entries = table.entries;
    const float reach = float(perSide) / step; // in input frames
    // Taps at distances fraction + k (frames i - k) and k - fraction (frames
    // i + k), as long as the table reaches; both counts are ceilings.
    const auto ceiling = [](float x) {
        const auto whole = int32_t(x);
        return x > float(whole) ? whole + 1 : whole;
    };
    const int32_t leftTaps = std::max(ceiling(reach - fraction), 0);
    const int32_t rightTaps = std::max(ceiling(reach + fraction) - 1, 0);
    const int32_t left = (std::max(leftTaps - 1, 0) + 3) & ~3;
    const int32_t right = (rightTaps + 2 + 3) & ~3;
    float* coefficients = area.sincCoefficients + 4;
    // Zeros where no tap lands, 4 beyond each end included.
    std::fill(area.sincCoefficients, coefficients + left - leftTaps + 1, 0.0f);
    std::fill(coefficients + left + rightTaps + 1, coefficients + left + right + 4, 0.0f);
    for (int32_t k = 0; k < leftTaps; ++k) {
        const float s = (fraction + float(k)) * step;
        const auto c = std::min(int32_t(s), perSide - 1);
        coefficients[left - k] = entries[2 * c] + (s - float(c)) * entries[2 * c + 1];
    }
    for (int32_t k = 1; k <= rightTaps; ++k) {
        const float s = (float(k) - fraction) * step;
        const auto c = std::min(int32_t(s), perSide - 1);
        coefficients[left + k] = entries[2 * c] + (s - float(c)) * entries[2 * c + 1];
    }
    return {left, right};
}

// --- Readers.

bool BSample::ReadFramesDirect(BRenderThreadArea& area, BSampleBlockCache& stream, float* const* outputs,
                               int32_t& remaining, BResamplePosition& position, int32_t endPosition)
{
    VoiceBlockCursor cursor(*this, area, stream);
    int32_t p = position.index;
    auto todo = int32_t(std::max<int64_t>(0, std::min<int64_t>(int64_t(endPosition) - p, remaining)));
    int32_t written = 0;
    // A block that cannot be read ends the span, but what was read counts:
    // the position stays with the frames produced.
    bool ok = true;
    while (todo > 0) {
        stream.SetRange(p, p);
        int32_t chunk = 0;
        if (!cursor.Inside(p)) {
            // Silence up to the sample, or to the span's end past it.
            chunk = p < 0 ? std::min(todo, -p) : todo;
            if (outputs != nullptr)
                for (int32_t c = 0; c < cursor.Channels(); ++c)
                    std::fill(outputs[c] + written, outputs[c] + written + chunk, 0.0f);
        } else {
            const int32_t slot = cursor.Locate(p);
            chunk = slot < 0 ? 0 : std::min({stream.FramesLeft(p, slot), todo, cursor.Length() - p});
            for (int32_t c = 0; chunk > 0 && outputs != nullptr && c < cursor.Channels(); ++c)
                if (cursor.Data(slot, c) == nullptr)
                    chunk = 0;
            if (chunk <= 0) {
                ok = false;
                break;
            }
            if (outputs != nullptr) {
                const int32_t offset = stream.OffsetInSlot(p, slot);
                for (int32_t c = 0; c < cursor.Channels(); ++c)
                    std::memcpy(outputs[c] + written, cursor.Data(slot, c) + offset, sizeof(float) * size_t(chunk));
            }
        }
        p += chunk;
        written += chunk;
        todo -= chunk;
        remaining -= chunk;
    }
    position.index = p;
    stream.SetRange(p, p);
    return ok;
}

bool BSample::ReadFramesLagrange(BRenderThreadArea& area, BSampleBlockCache& stream, float* const* outputs,
                                 float ratio, const float* pitch, int32_t& remaining, BResamplePosition& position,
                                 int32_t endPosition, const BLoopWindow& window)
{
    VoiceBlockCursor cursor(*this, area, stream);
    const int32_t length = cursor.Length();
    const int32_t channels = cursor.Channels();
    ratio = std::clamp(ratio, 0.0f, kMaxReadRatio);
    const int32_t t = DirectReadLimit(endPosition, window);
    int32_t produced = 0;
    while (remaining > 0 && position.index < endPosition) {
        const int32_t g = position.index;
        // Direct path: the whole window in one cached block, no seam inside.
        if (g > 0 && g + 2 < length && window.MapsToItself(g - 1) && window.MapsToItself(g + 2)) {
            int32_t offset = 0;
            const int32_t slot = cursor.Locate(g - 1, offset);
            if (slot < 0)
                return false;
            int32_t first = 0;
            int32_t stop = 0;
            if (DirectReach(g, offset, t, first, stop)) {
                BResamplePosition local{first, position.fraction};
                int32_t n = 0;
                const float* factors = pitch != nullptr ? pitch + produced : nullptr;
                if (outputs == nullptr) {
                    n = remaining - (factors != nullptr ? SkipFramesVarRate(local, ratio, factors, remaining, stop)
                                                        : SkipFrames(local, ratio, remaining, stop));
                } else {
                    const float* data[BSampleBlockCache::kMaxChannels];
                    float* out[BSampleBlockCache::kMaxChannels];
                    for (int32_t c = 0; c < channels; ++c) {
                        data[c] = cursor.Data(slot, c);
                        if (data[c] == nullptr)
                            return false;
                        out[c] = outputs[c] + produced;
                    }
                    n = ResampleChannels(data, channels, local, ratio, factors, out, remaining, stop);
                }
                position.index = g + (local.index - first);
                position.fraction = local.fraction;
                produced += n;
                remaining -= n;
                continue;
            }
        }
        // A block edge inside the window, no loop seam or end near: the
        // frames from g - 1 on, copied across the edge, read as one short
        // block.
        if (outputs != nullptr && g > 0 &&
            int64_t(g) + kBridgeFrames < std::min<int64_t>(length, int64_t(endPosition) - 2) &&
            MapsToItselfFrom(window, g - 1, kBridgeFrames)) {
            float bridge[BSampleBlockCache::kMaxChannels][kBridgeFrames];
            stream.SetRange(g + 2, g - 1);
            for (int32_t f = g - 1; f < g - 1 + kBridgeFrames;) {
                int32_t offset = 0;
                const int32_t slot = cursor.Locate(f, offset);
                const int32_t chunk =
                    slot < 0 ? 0 : std::min(cursor.FramesLeft(f, slot, offset), g - 1 + kBridgeFrames - f);
                if (chunk <= 0)
                    return false;
                for (int32_t c = 0; c < channels; ++c) {
                    const float* data = cursor.Data(slot, c);
                    if (data == nullptr)
                        return false;
                    std::memcpy(bridge[c] + (f - g + 1), data + offset, sizeof(float) * size_t(chunk));
                }
                f += chunk;
            }
            const float* data[BSampleBlockCache::kMaxChannels];
            float* out[BSampleBlockCache::kMaxChannels];
            for (int32_t c = 0; c < channels; ++c) {
                data[c] = bridge[c];
                out[c] = outputs[c] + produced;
            }
            BResamplePosition local{1, position.fraction};
            const float* factors = pitch != nullptr ? pitch + produced : nullptr;
            const int32_t n =
                ResampleChannels(data, channels, local, ratio, factors, out, remaining, kBridgeFrames - 2);
            position.index = g + (local.index - 1);
            position.fraction = local.fraction;
            produced += n;
            remaining -= n;
            continue;
        }
        // Seam path: a gathered 4-frame window.
        int32_t frames[4];
        for (int32_t k = 0; k < 4; ++k) {
            const int32_t f = g - 1 + k;
            frames[k] = MappedFrame(window, f);
        }
        stream.SetRange(MappedFrame(window, g + 2), MappedFrame(window, g - 1));
        BResamplePosition local{0, position.fraction};
        const int32_t due = std::min(remaining, BRenderThreadArea::kFrames);
        const float* factors = pitch != nullptr ? pitch + produced : nullptr;
        int32_t n = 0;
        if (outputs == nullptr) {
            for (int32_t f : frames)
                if (cursor.Inside(f) && cursor.Locate(f) < 0)
                    return false;
            n = due - (factors != nullptr ? SkipFramesVarRate(local, ratio, factors, due, 1)
                                          : SkipFrames(local, ratio, due, 1));
        } else {
            for (int32_t c0 = 0; c0 < channels; c0 += 4) {
                const int32_t group = std::min(4, channels - c0);
                float values[BSampleBlockCache::kMaxChannels];
                for (int32_t k = 0; k < 4; ++k) {
                    if (!cursor.Fetch(frames[k], values, 1))
                        return false;
                    for (int32_t c = 0; c < 4; ++c)
                        area.seamWindow[4 * k + c] = c < group && cursor.Inside(frames[k]) ? values[c0 + c] : 0.0f;
                }
                BResamplePosition run{0, position.fraction};
                n = factors != nullptr
                        ? ResampleQuadVarRate(area.seamWindow + 4, run, ratio, factors, area.seamOutput, due, 1)
                        : ResampleQuad(area.seamWindow + 4, run, ratio, area.seamOutput, due, 1);
                for (int32_t c = 0; c < group; ++c) {
                    float* out = outputs[c0 + c] + produced;
                    for (int32_t i = 0; i < n; ++i)
                        out[i] = area.seamOutput[4 * i + c];
                }
                local = run;
            }
        }
        position.index = g + local.index;
        position.fraction = local.fraction;
        produced += n;
        remaining -= n;
    }
    if (produced > 0)
        stream.SetRange(MappedFrame(window, position.index + 2), MappedFrame(window, position.index - 1));
    return true;
}

bool BSample::ReadFramesSinc(BRenderThreadArea& area, const BSincTable* above, const BSincTable* atMost,
                             BSampleBlockCache& stream, float* const* outputs, float ratio, const float* pitch,
                             int32_t& remaining, BResamplePosition& position, int32_t endPosition,
                             const BLoopWindow& window)
{
    if (above == nullptr || atMost == nullptr)
        return ReadFramesLagrange(area, stream, outputs, ratio, pitch, remaining, position, endPosition, window);
    VoiceBlockCursor cursor(*this, area, stream);
    const int32_t length = cursor.Length();
    const int32_t channels = cursor.Channels();
    // The gathered window must fit the scratch (see kMaxReadRatio).
    ratio = std::clamp(ratio, 0.0f, kMaxReadRatio);
    int32_t produced = 0;
    BSincTaps taps{0, 0};
    while (remaining > 0 && position.index < endPosition) {
        const float v = pitch != nullptr ? std::clamp(ratio * pitch[produced], 0.0f, kMaxReadRatio) : ratio;
        const int64_t advance = ResampleStep(v);
        const bool antiAlias = v > 1.0f;
        const BSincTable& table = antiAlias ? *above : *atMost;
        const float step = antiAlias ? float(BSincTable::kStepsPerFrame) / v : float(BSincTable::kStepsPerFrame);
        const float gain = antiAlias ? 1.0f / v : 1.0f;
        const int32_t i = position.index;
        taps = ComputeSincTaps(area, table, position.Fraction(), step);
        const int32_t first = i - taps.left;
        const int32_t count = taps.left + taps.right;
        const int32_t last = first + count - 1;
        // Straight from the block when the window needs no mapping.
        int32_t directSlot = -1;
        int32_t directOffset = 0;
        if (first >= 0 && last < length &&
            (window.IsEmpty() || (window.MapsToItself(first) && window.MapsToItself(last)))) {
            int32_t slot = -1;
            int32_t lastSlot = -1;
            stream.FindSlots(first, last, slot, lastSlot);
            if (slot >= 0 && lastSlot == slot) {
                directSlot = slot;
                directOffset = stream.OffsetInSlot(first, slot);
            }
        }
        if (outputs == nullptr) {
            if (directSlot < 0) {
                // Keep the blocks coming for the silent copy: the window's last frame read.
                for (int32_t f = last; f >= first; --f) {
                    const int32_t mapped = window.WrapPosition(f);
                    if (!cursor.Inside(mapped))
                        continue;
                    if (cursor.Locate(mapped) < 0)
                        return false;
                    break;
                }
            }
        } else {
            const float* coefficients = area.sincCoefficients + 4;
            for (int32_t c = 0; c < channels; ++c) {
                const float* samples = nullptr;
                if (directSlot >= 0) {
                    samples = cursor.Data(directSlot, c);
                    if (samples == nullptr)
                        return false;
                    samples += directOffset;
                } else {
                    if (c == 0) {
                        // Gather every channel at once, frame by frame.
                        float values[BSampleBlockCache::kMaxChannels];
                        for (int32_t j = 0; j < count; ++j) {
                            const int32_t f = first + j;
                            const int32_t mapped = window.WrapPosition(f);
                            if (!cursor.Inside(mapped)) {
                                for (int32_t k = 0; k < channels; ++k)
                                    area.sincWindow[k][j] = 0.0f;
                                continue;
                            }
                            if (!cursor.Fetch(mapped, values, 1))
                                return false;
                            for (int32_t k = 0; k < channels; ++k)
                                area.sincWindow[k][j] = values[k];
                        }
                    }
                    samples = area.sincWindow[c];
                }
                outputs[c][produced] = DotProduct(samples, coefficients, count) * gain;
            }
        }
        position.Advance(advance);
        ++produced;
        --remaining;
    }
    if (produced > 0)
        stream.SetRange(window.WrapPosition(position.index + taps.right),
                        window.WrapPosition(position.index - taps.left));
    return true;
}

bool BSample::SkipFramesSilent(BRenderThreadArea& area, const BSincTable* above, const BSincTable* atMost,
                               BSampleBlockCache& stream, float ratio, int32_t& remaining,
                               BResamplePosition& position, int32_t endPosition, const BLoopWindow& window)
{
    VoiceBlockCursor cursor(*this, area, stream);
    ratio = std::clamp(ratio, 0.0f, kMaxReadRatio);
    const bool pitched = std::fabs(ratio - 1.0f) > 1e-4f;
    // Block by block while the end is further than a block away: only the
    // block at the position is requested.
    while (remaining > 0 && int64_t(position.index) < int64_t(endPosition) - 32 && ResampleStep(ratio) > 0) {
        const int32_t p = position.index;
        if (!cursor.Inside(p))
            break;
        const int32_t blockEnd = cursor.BlockEnd(p);
        if (int64_t(blockEnd) >= int64_t(endPosition) - 32)
            break;
        stream.SetRange(p, p);
        if (cursor.Locate(p) < 0)
            return false;
        if (!pitched) {
            const int32_t n = std::min(remaining, blockEnd - p);
            position.index += n;
            remaining -= n;
        } else {
            const int64_t step = ResampleStep(ratio);
            const auto n = int32_t(std::min<int64_t>(
                remaining, (int64_t(blockEnd) * 4294967296LL - position.Fixed() + step - 1) / step));
            position.Advance(int64_t(n) * step);
            remaining -= n;
        }
    }
    if (remaining <= 0)
        return true;
    if (!pitched) {
        position.index = window.WrapPosition(position.index);
        return ReadFramesDirect(area, stream, nullptr, remaining, position, endPosition);
    }
    return ReadFramesSinc(area, above, atMost, stream, nullptr, ratio, nullptr, remaining, position, endPosition,
                          window);
}

int32_t ReadHeldSpan(BRenderThreadArea& area, BVoice& voice, bool pitched, BResamplePosition& position,
                     int32_t endPosition, const BLoopWindow& window, float ratio, float* const* outputs,
                     int32_t count)
{
    if (voice.sample == nullptr || voice.silent || !pitched || area.pitchFactors != nullptr || count <= 0 ||
        BSincTable::Exists(voice.quality))
        return 0;
    BSample& sample = *voice.sample;
    BSampleBlockCache& stream = voice.blockCache;
    if (ReadHeldRun<true>(sample, stream, outputs, 0, count, ratio, position, endPosition, window) == count)
        return count;
    // The block edges as ReadVoiceSamples crosses them, without its set-up.
    const BResamplePosition start = position;
    const int32_t crossed =
        ReadHeldEdges(area, sample, stream, outputs, 0, count, ratio, position, endPosition, window);
    if (crossed == count)
        return count;
    if (crossed < 0) {
        const int32_t channels = std::clamp(sample.info.channelCount, 1, BSampleBlockCache::kMaxChannels);
        for (int32_t c = 0; c < channels; ++c)
            std::fill(outputs[c], outputs[c] + count, 0.0f);
        return -1;
    }
    // The reader starts over from the start; the blocks loaded stay loaded.
    position = start;
    return 0;
}

int32_t ReadVoiceSamples(BRenderThreadArea& area, BVoice& voice, bool pitched, BResamplePosition& position,
                         int32_t endPosition, const BLoopWindow& window, float ratio, float* const* outputs,
                         int32_t endIndex, int32_t startIndex)
{
    BSample* sample = voice.sample;
    if (sample == nullptr || endIndex <= startIndex)
        return sample == nullptr ? -1 : 0;
    const bool silent = voice.silent;
    const float* pitch = !silent && area.pitchFactors != nullptr ? area.pitchFactors + startIndex : nullptr;
    if (pitch != nullptr) {
        pitched = true;
        // A factor held over the span is the ratio's: every reader clamps the
        // ratio before it takes the factor, and again after, alike.
        if (FactorsHold(pitch, endIndex - startIndex)) {
            ratio = std::clamp(ratio, 0.0f, kMaxReadRatio) * pitch[0];
            pitch = nullptr;
        }
    }
    const int32_t channels = std::clamp(sample->info.channelCount, 1, BSampleBlockCache::kMaxChannels);
    float* out[BSampleBlockCache::kMaxChannels];
    for (int32_t c = 0; c < channels; ++c)
        out[c] = silent ? nullptr : outputs[c] + startIndex;
    float* const* targets = silent ? nullptr : out;
    const int32_t requested = endIndex - startIndex;
    int32_t remaining = requested;
    BSampleBlockCache& stream = voice.blockCache;
    const BSincTable* above = BSincTable::Get(voice.quality, true);
    if (!silent && pitched && pitch == nullptr && above == nullptr) {
        // The direct runs first, across the block edges between them; the
        // reader takes on from a seam, an end or a block it cannot read.
        int32_t held = ReadHeldRun<true>(*sample, stream, out, 0, requested, ratio, position, endPosition, window);
        if (held == requested)
            return requested;
        held = ReadHeldEdges(area, *sample, stream, out, held, requested, ratio, position, endPosition, window);
        if (held < 0) {
            for (int32_t c = 0; c < channels; ++c)
                std::fill(outputs[c] + startIndex, outputs[c] + endIndex, 0.0f);
            return -1;
        }
        if (held == requested)
            return requested;
        for (int32_t c = 0; c < channels; ++c)
            out[c] += held;
        remaining -= held;
    }
    const BSincTable* atMost = BSincTable::Get(voice.quality, false);
    bool ok = false;
    if (silent) {
        ok = sample->SkipFramesSilent(area, above, atMost, stream, pitched ? ratio : 1.0f, remaining, position,
                                      endPosition, window);
    } else if (pitched) {
        ok = above == nullptr ? sample->ReadFramesLagrange(area, stream, targets, ratio, pitch, remaining, position,
                                                           endPosition, window)
                              : sample->ReadFramesSinc(area, above, atMost, stream, targets, ratio, pitch, remaining,
                                                       position, endPosition, window);
    } else {
        position.index = window.WrapPosition(position.index);
        ok = sample->ReadFramesDirect(area, stream, targets, remaining, position, endPosition);
    }
    if (ok)
        return requested - remaining;
    if (!silent)
        for (int32_t c = 0; c < channels; ++c)
            std::fill(outputs[c] + startIndex, outputs[c] + endIndex, 0.0f);
    return -1;
}

void ClearVoiceTail(BRenderThreadArea& area, int32_t channels, int32_t first, int32_t end)
{
    end = std::min(end, BRenderThreadArea::kFrames);
    if (end - first < 1 || first < 0)
        return;
    channels = std::clamp(channels, 0, BRenderThreadArea::kChannels);
    for (int32_t c = 0; c < channels; ++c)
        std::fill(area.channels[c] + first, area.channels[c] + end, 0.0f);
}

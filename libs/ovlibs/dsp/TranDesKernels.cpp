// The 64 block tranDesKernels of the transient designer: one sample loop, compiled
// once per combination of the six switches so that the loop tests none.

#include "dsp/Exp2Table.h"
#include "dsp/TranDes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

namespace OV::DSP {

namespace {

// P^0.1 for P in 0.0005..3 by linear interpolation: (k / 10000)^0.1, k = 0..31000.
constexpr int32_t kTranDesLevelEntries = 31001;
// Below index 5 the root bends too sharply for straight segments, since it climbs from 0 to about
// 0.4 between the first two entries. The upper bound keeps j + 1 at 30001 or less, inside the
// table.
constexpr float kTranDesTableLow = 0.0005f;
constexpr float kTranDesTableHigh = 3.0f;

using TranDesLevelTable = std::array<float, kTranDesLevelEntries>;

TranDesLevelTable buildTranDesLevelTable()
{
    TranDesLevelTable table{};
    for (int32_t k = 0; k < kTranDesLevelEntries; ++k)
        table[static_cast<std::size_t>(k)] = static_cast<float>(std::pow(k / 10000.0, 0.1));
    return table;
}

// Built by the first transient designer made (TranDes's constructor), not at
// start: most instruments have none, and its 121 KiB would stay resident.
const TranDesLevelTable& tranDesLevelTable()
{
    // The local static is built on the first call, even if several threads arrive together; later
    // calls return the same table.
    static const TranDesLevelTable table = buildTranDesLevelTable();
    return table;
}

float tranDesTenthRoot(const TranDesLevelTable& levels, float p)
{
    if (p >= kTranDesTableLow && p <= kTranDesTableHigh) {
        // For p = 0.00125, t is 12.5 and the result lies midway between entries 12 and 13.
        const float t = p * 10000.0f;
        const auto j = static_cast<std::size_t>(t);
        return levels[j] + (t - static_cast<float>(j)) * (levels[j + 1] - levels[j]);
    }
    // Silence and peaks above 3 take this exact path; p = 0 yields 0.
    return std::pow(p, 0.1f);
}

// One unit of the table index is 1/60 of a doubling; 1200 is 0 dB.
constexpr float kTranDesIndexPerDb = 9.965784f;
// A gain of +6.02 dB adds 60 and reaches index 1260, a factor of 2.
constexpr float kTranDesUnityIndex = 1200.0f;

// The switches of a kernel known when it is compiled.
template <uint32_t Key>
struct TranDesFixedSwitches {
    // The member names must match those of TranDesRuntimeSwitches, because renderTranDesBlock
    // reads either type through the same expressions.
    static constexpr bool ramp = (Key & TranDes::kRampBit) != 0;
    static constexpr bool altDetector = (Key & TranDes::kAltDetectorBit) != 0;
    static constexpr bool attackOff = (Key & TranDes::kAttackOffBit) != 0;
    static constexpr bool sustainOff = (Key & TranDes::kSustainOffBit) != 0;
    static constexpr bool smoothLevel = (Key & TranDes::kSmoothLevelBit) != 0;
    static constexpr bool clip = (Key & TranDes::kClipBit) != 0;
};

// The same switches read at run time.
struct TranDesRuntimeSwitches {
    explicit TranDesRuntimeSwitches(uint32_t key)
        : ramp((key & TranDes::kRampBit) != 0), altDetector((key & TranDes::kAltDetectorBit) != 0),
          attackOff((key & TranDes::kAttackOffBit) != 0), sustainOff((key & TranDes::kSustainOffBit) != 0),
          smoothLevel((key & TranDes::kSmoothLevelBit) != 0), clip((key & TranDes::kClipBit) != 0)
    {
    }
    bool ramp, altDetector, attackOff, sustainOff, smoothLevel, clip;
};

// Renders sample by sample in two passes over the channels: the first finds the loudest
// high-passed level, from which the followers derive one gain, and the second applies that gain.
// All state lives in d, so consecutive blocks join without a seam.
template <class Switches>
void renderTranDesBlock(TranDes& d, const Switches& s, const float* const* inputs, float* const* outputs, uint32_t count)
{
    // Channels beyond the smaller count are neither read nor written.
    const auto channels = static_cast<std::size_t>(std::min(
        {static_cast<uint32_t>(d.numInputs), static_cast<uint32_t>(d.numOutputs),
         static_cast<uint32_t>(TranDes::kMaxChannels)}));
    const float fastUp = s.altDetector ? d.fastAttackAlt : d.fastAttack;
    const float fastDown = s.altDetector ? d.fastReleaseAlt : d.fastRelease;
    const float slowUp = s.altDetector ? d.slowAttackAlt : d.slowAttack;
    const float slowDown = s.altDetector ? d.slowReleaseAlt : d.slowRelease;
    const float transientDown = s.altDetector ? d.transientReleaseAlt : d.transientRelease;
    const float knee = s.altDetector ? 0.0732f : 0.0744f;
    const float slope = s.altDetector ? 1.9843f : 1.1417f;
    const float offset = s.altDetector ? 0.111f : 0.0504f;
    const TranDesLevelTable& levels = tranDesLevelTable();
    float x[TranDes::kMaxChannels];
    for (uint32_t i = 0; i < count; ++i) {
        // Advances before the lanes are read below. Without the ramp bit they stay constant for
        // the block.
        if (s.ramp)
            d.ramp.advance();
        float peak = 0.0f;
        for (std::size_t c = 0; c < channels; ++c) {
            // Every channel's input is held before any output of this frame is written, so the
            // outputs may share the input buffers.
            x[c] = inputs[c][i];
            const float y = (d.dcB0 * x[c] + d.dcB1 * d.detX1[c]) - d.dcA1 * d.detY1[c];
            d.detX1[c] = x[c];
            d.detY1[c] = y;
            peak = std::max(peak, std::fabs(y));
        }
        // The tenth root compresses the range strongly: a peak of 1 gives 0.7, a peak of 0.001
        // still about 0.35.
        const float level = 0.7f * tranDesTenthRoot(levels, peak);

        float delta = level - d.fastEnv;
        d.fastEnv += (delta > 0.0f ? fastUp : fastDown) * delta;
        delta = level - d.slowEnv;
        d.slowEnv += (delta > 0.0f ? slowUp : slowDown) * delta;

        float onset = d.fastEnv - d.slowEnv;
        // The slope applies to the whole value, so the curve jumps at the knee. With the standard
        // detector an onset of 0.1 becomes 0.114 and, less the offset, 0.064. With AltDetector
        // anything up to the knee ends at 0, and just above it the result starts near 0.034.
        if (onset > knee)
            onset *= slope;
        onset = std::clamp(onset - offset, 0.0f, 0.12f);
        // The 4 Hz high-pass lets a lasting onset fade, so that a change counts rather than a
        // steady difference.
        const float high = (d.envHpB0 * onset + d.envHpB1 * d.envHpX1) - d.envHpA1 * d.envHpY1;
        d.envHpX1 = onset;
        d.envHpY1 = high;
        // The standard detector also responds when the onset falls away; AltDetector keeps rises
        // alone.
        const float rectified = s.altDetector ? std::clamp(high, 0.0f, 10000.0f) : std::fabs(high);
        // Rises at once and falls by a fixed fraction of the distance per sample.
        if (rectified - d.transientEnv > 0.0f)
            d.transientEnv = rectified;
        else
            d.transientEnv += (rectified - d.transientEnv) * transientDown;
        float transient = d.transientEnv;
        // The 300 Hz low-pass rounds off the instant rise. Its result stays out of transientEnv,
        // so the follower's release is unaffected.
        if (s.altDetector) {
            transient = (d.envLpB0 * d.transientEnv + d.envLpB1 * d.envLpX1) - d.envLpA1 * d.envLpY1;
            d.envLpX1 = d.transientEnv;
            d.envLpY1 = transient;
        }

        delta = level - d.holdEnv;
        if (delta > 0.0f)
            d.holdEnv = level;
        else
            d.holdEnv += delta * d.holdRelease;
        delta = level - d.midEnv;
        d.midEnv += (delta > 0.0f ? d.midAttack : d.midRelease) * delta;
        // The long follower releases far more slowly than the other two, so after a hit it stays
        // up while mid falls. That widening gap is what the sustain term measures.
        delta = level - d.longEnv;
        d.longEnv += (delta > 0.0f ? d.longAttack : d.longRelease) * delta;

        const float attack = d.ramp.current[0];
        const float sustain = d.ramp.current[1];
        const float gainDb = d.ramp.current[2];
        float db = s.attackOff ? gainDb : transient * attack + gainDb;
        if (!s.sustainOff) {
            // With hold 0.62, mid 0.5 and long 0.7, held is 0.08 and body 0.12. At a sustain of
            // 115 and a transient of 0.1 this adds 13.8 - 3.8 = 10 dB. Subtracting the transient
            // share keeps sustain from lifting the attack as well.
            const float held = std::clamp((d.holdEnv - d.midEnv) - 0.04f, 0.0f, 10000.0f);
            const float body = std::clamp((d.longEnv - d.midEnv) - held, 0.0f, 10000.0f);
            db = (body * sustain - (sustain * 0.33f) * transient) + db;
        }
        const float gain = Exp2Table::lookup(db * kTranDesIndexPerDb + kTranDesUnityIndex);
        // Lane 7 has to agree with TranDes's kRunningLevelLane, which is private to the class.
        const float multiplier = s.smoothLevel ? d.ramp.current[7] : d.runningGain;

        for (std::size_t c = 0; c < channels; ++c) {
            const float v = gain * x[c];
            float y = (d.dcB0 * v + d.dcB1 * d.outX1[c]) - d.dcA1 * d.outY1[c];
            d.outX1[c] = v;
            // Stored before the clip, so clipping never enters the filter's recursion. The
            // multiplier comes last for the same reason: the memories ring out independently of
            // the running level.
            d.outY1[c] = y;
            if (s.clip)
                y = std::clamp(y, -TranDes::kClipLevel, TranDes::kClipLevel);
            outputs[c][i] = y * multiplier;
        }
    }
}

using TranDesKernel = void (*)(TranDes&, const float* const*, float* const*, uint32_t);

// Gives each key's instantiation the plain signature that TranDesKernel needs.
template <uint32_t Key>
void fixedTranDesKernel(TranDes& d, const float* const* inputs, float* const* outputs, uint32_t count)
{
    renderTranDesBlock(d, TranDesFixedSwitches<Key>{}, inputs, outputs, count);
}

// Expands the keys in ascending order, so a kernel's position in the array equals its key.
template <uint32_t... Keys>
constexpr std::array<TranDesKernel, sizeof...(Keys)> tranDesKernelsOf(std::integer_sequence<uint32_t, Keys...>)
{
    return {&fixedTranDesKernel<Keys>...};
}

constexpr std::array<TranDesKernel, TranDes::kKernelCount> tranDesKernels =
    tranDesKernelsOf(std::make_integer_sequence<uint32_t, TranDes::kKernelCount>{});

} // namespace

// On the thread that makes effects, so that no render builds the table.
TranDes::TranDes() { tranDesLevelTable(); }

void TranDes::runKernel(uint32_t key, const float* const* inputs, float* const* outputs, uint32_t count)
{
    // The remainder keeps the index inside the table; key 97 selects kernel 33. A seventh switch
    // would need kKernelCount doubled, or its bit would be dropped here.
    tranDesKernels[key % kKernelCount](*this, inputs, outputs, count);
}

void TranDes::runGenericKernel(uint32_t key, const float* const* inputs, float* const* outputs, uint32_t count)
{
    // Advances the same state as runKernel, so comparing the two takes two cores that start out
    // equal.
    renderTranDesBlock(*this, TranDesRuntimeSwitches(key % kKernelCount), inputs, outputs, count);
}

} // namespace OV::DSP

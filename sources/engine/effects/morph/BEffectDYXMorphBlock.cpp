// The morph filter core: one 128-sample block at 44.1 kHz for every channel.
// The own layer passes directly with its crossfade weight; every other layer
// whose range holds the morph position is filtered by the own layer's
// inverse response times its forward response (1536 taps each, so a block's
// result of 3198 samples fits the 3200-point transform without wrapping) and
// overlap-added into the accumulations.

#include "engine/effects/morph/BDYXResponse.h"
#include "engine/effects/morph/BDyxFftWorkspace.h"
#include "engine/effects/morph/BEffectDYXBase.h"
#include "engine/patch/MorphCellTable.h"
#include "platform/FloatRealTransform.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

namespace {

// Added to both sides of the ratio in Settled, so a target of 0 never divides by zero: 0 against 0
// gives 1 and counts as settled.
constexpr float kEpsilon = 1e-12f;
constexpr float kLevelFloor = 1e-5f;
// A forward and an inverse transform in a row grow the signal by the transform length, so the
// overlap-add takes 1/3200 of the result.
constexpr float kTransformScale = 1.0f / float(BEffectDYXBase::kAccumulation);

// The tolerance is relative, 0.1 percent of the target: 0.4996 against 0.5 is settled, while
// 0.000001 against 0 still ramps.
bool Settled(float current, float target)
{
    const float ratio = std::fabs(current + kEpsilon) / std::fabs(target + kEpsilon);
    return ratio >= 0.999f && ratio <= 1.001f;
}

float RampStep(float from, float to)
{
    return std::clamp((to - from) / float(BEffectDYXBase::kBlock), -BEffectDYXBase::kMaxRampStep,
                      BEffectDYXBase::kMaxRampStep);
}

float LevelRatio(const BDyxMorphNode& target, const BDyxMorphNode& source)
{
    // A silent own layer would make the quotient explode. Both layers below the floor count as
    // equal (1), and a louder target over a silent source gets 0, so it adds nothing.
    if (source.weight >= kLevelFloor)
        return target.weight / source.weight;
    return target.weight < kLevelFloor ? 1.0f : 0.0f;
}

bool InRange(const BDyxMorphNode& node, float m)
{
    // Half open: a morph exactly on the fade-out end is already outside.
    return node.positions[BDyxMorphNode::kFadeInStart] <= m && m < node.positions[BDyxMorphNode::kFadeOutEnd];
}

// Keeps a ramp from leaving a node it is in by more than one step.
float HoldAtEdge(const BDyxMorphNode& node, float from, float to)
{
    const float low = node.positions[BDyxMorphNode::kFadeInStart];
    const float high = node.positions[BDyxMorphNode::kFadeOutEnd];
    // A node the ramp does not start in sets no limit. For a range of 0 to 0.5, going from 0.4 to
    // 0.69 is cut to 0.50227, just past the edge, so the next block starts outside and picks its
    // layers anew.
    if (!InRange(node, from) || (low <= to && to < high))
        return to;
    if (to > high)
        return high + BEffectDYXBase::kMaxRampStep;
    if (to < low)
        return low - BEffectDYXBase::kMaxRampStep;
    return to;
}

bool IsAnalysed(const BDyxMorphNode& node)
{
    return node.tracks != nullptr && node.tracks->channels > 0;
}

void MultiplyBins(std::complex<float>* bins, const std::complex<float>* source, const std::complex<float>* target)
{
    for (int32_t x = 0; x < BDyxFftWorkspace::kUsedBins; ++x)
        bins[x] = bins[x] * source[x] * target[x];
}

} // namespace

void BEffectDYXBase::PassBlock(const ChannelArea& area)
{
    // Adds instead of storing, because the first 128 samples may still hold tails of earlier
    // blocks. The input goes in at gain 1, without layer weight or dry share.
    for (int32_t c = 0; c < area.channels; ++c) {
        float* acc = Accumulation(area, c);
        const float* input = InputBlock(area, c);
        for (int32_t j = 0; j < kBlock; ++j)
            acc[j] += input[j];
    }
}

// A gate that is not free costs this block's display update, never a wait. The identity is
// compared only once the gate is held, and a mismatch gives it back here; after a non-null result
// the caller must leave it.
BDYXResponse* BEffectDYXBase::HoldDisplay() const
{
    if (display == nullptr || !display->TryEnter())
        return nullptr;
    if (display->programIndex != displayIdentity[0] || display->groupIndex != displayIdentity[1] ||
        display->slotIndex != displayIdentity[2]) {
        display->Leave();
        return nullptr;
    }
    return display;
}

void BEffectDYXBase::WriteDirectDisplay(BDYXResponse& record) const
{
    int32_t count = 0;
    // Stays -1 when the own layer is not among the entries that fit the record.
    record.sourceIndex = -1;
    for (const BDyxMorphNode* node = nodeList; node != nullptr && count < BDYXResponse::kNodeCount;
         node = node->next, ++count) {
        BDYXResponse::Node& entry = record.nodes[count];
        entry.level = node->weight;
        entry.zoneIndex = node->zoneIndex;
        entry.zoneValue = node->layerId;
        std::copy(std::begin(node->positions), std::end(node->positions), std::begin(entry.positions));
        if (node == sourceNode)
            record.sourceIndex = count;
    }
    record.nodeCount = count;
    record.morph = morphCurrent;
    // The same gain the audio loop uses: a weight of 0.5 with a dry share of 0.25 gives 0.625. It
    // fills every bin as the base to which FilterTarget adds its products, so this has to run
    // first.
    const float direct = sourceNode->Weight(morphCurrent) * (1.0f - passCurrent) + passCurrent;
    std::fill(std::begin(record.values), std::end(record.values), std::complex<float>(direct, 0.0f));
}

void BEffectDYXBase::ProcessMorphBlock(int32_t thread)
{
    const ChannelArea area = Area();
    for (int32_t c = 0; c < area.channels; ++c) {
        float* acc = Accumulation(area, c);
        // Shifts out the oldest block and clears the room at the end. This comes before the early
        // returns, so earlier tails keep moving out while the effect only passes its input.
        std::memmove(acc, acc + kBlock, sizeof(float) * size_t(kAccumulation - kBlock));
        std::fill(acc + kAccumulation - kBlock, acc + kAccumulation, 0.0f);
    }
    // Given back on every way out.
    struct Held {
        BDYXResponse* record;
        ~Held()
        {
            if (record != nullptr)
                record->Leave();
        }
    } held{HoldDisplay()};
    // Without the own layer's analysis there is nothing to morph from.
    if (nodeList == nullptr || sourceNode == nullptr || !IsAnalysed(*sourceNode)) {
        PassBlock(area);
        return;
    }
    // A layer without analysis is no target: the own layer then plays on as it is.
    const BDyxMorphNode* first = nullptr;
    const BDyxMorphNode* second = nullptr;
    // Targets are chosen once per block, from the morph at its start. At most two are filtered:
    // the first in range and the last one found after it.
    for (const BDyxMorphNode* node = nodeList; node != nullptr; node = node->next) {
        if (node == sourceNode || !InRange(*node, morphCurrent) || !IsAnalysed(*node))
            continue;
        (first == nullptr ? first : second) = node;
    }
    if (first == nullptr) {
        PassBlock(area);
        return;
    }

    // Start values are kept apart because morphCurrent and passCurrent advance before the targets
    // are filtered, and every layer must follow the same ramp.
    const float t = morphCurrent;
    const float b = passCurrent;
    const bool ramp = !(Settled(t, morphTarget) && Settled(b, passTarget));
    float w = 0.0f;
    float v = 0.0f;
    if (ramp) {
        w = RampStep(t, morphTarget);
        v = RampStep(b, passTarget);
        // The end point is pulled back to the nearest edge of the layers in play, then the step is
        // worked out again. From 0.4 towards 0.9 with an edge at 0.5, the end drops from 0.69 to
        // 0.50227 and the step from 0.00227 to 0.0008.
        float end = t + float(kBlock) * w;
        end = HoldAtEdge(*sourceNode, t, end);
        end = HoldAtEdge(*first, t, end);
        if (second != nullptr)
            end = HoldAtEdge(*second, t, end);
        w = RampStep(t, end);
    }

    // The own layer, with the dry share.
    float m = t;
    float p = b;
    for (int32_t c = 0; c < area.channels; ++c) {
        float* acc = Accumulation(area, c);
        const float* input = InputBlock(area, c);
        if (ramp) {
            // Each channel restarts the ramp, so all get identical gains and the last one leaves
            // the common end values in m and p.
            m = t;
            p = b;
            for (int32_t j = 0; j < kBlock; ++j) {
                // Gains are read before stepping, so the next block's first sample continues with
                // the value stored here.
                const float e = sourceNode->Weight(m);
                const float share = p;
                m += w;
                p = std::clamp(share + v, 0.0f, 1.0f);
                acc[j] += ((1.0f - share) * e + share) * input[j];
            }
        } else {
            const float e = sourceNode->Weight(t);
            const float gain = (1.0f - b) * e + b;
            for (int32_t j = 0; j < kBlock; ++j)
                acc[j] += gain * input[j];
        }
    }
    if (ramp) {
        morphCurrent = m;
        passCurrent = p;
    }
    if (held.record != nullptr)
        WriteDirectDisplay(*held.record);
    FilterTarget(thread, area, *first, ramp, w, v, t, b, held.record);
    if (second != nullptr)
        FilterTarget(thread, area, *second, ramp, w, v, t, b, held.record);
    // The morph is not clamped inside the ramp, so rounding or an edge hold can leave it slightly
    // outside 0 to 1. NaN is tested apart because clamp would let it through.
    morphCurrent = std::isnan(morphCurrent) ? 0.0f : std::clamp(morphCurrent, 0.0f, 1.0f);
}

void BEffectDYXBase::FilterTarget(int32_t thread, const ChannelArea& area, const BDyxMorphNode& target, bool ramp,
                                  float w, float v, float t, float b, BDYXResponse* held)
{
    // Only the minimum-phase pair is ever analysed: with the linear-phase
    // flag no layer contributes.
    const BSampleMorphTracks* source = sourceNode->tracks.get();
    const BSampleMorphTracks* other = target.tracks.get();
    if (linearPhase || workspace == nullptr)
        return;
    const float ratio = LevelRatio(target, *sourceNode);
    BDyxFftWorkspace& space = *workspace;
    // Channels go through the transforms in pairs, an odd last one alone: three channels run as 0
    // with 1, then 2. The thread index picks the buffers and transforms.
    for (int32_t c = 0; c < area.channels; c += 2) {
        const int32_t pair = std::min(2, area.channels - c);
        for (int32_t k = 0; k < pair; ++k) {
            float* time = space.Time(thread, k);
            const float* input = InputBlock(area, c + k);
            // The buffer still holds an earlier inverse result, which would otherwise be filtered
            // again as input.
            std::fill(time + kBlock, time + kAccumulation, 0.0f);
            if (ramp) {
                float m = t;
                float p = b;
                for (int32_t j = 0; j < kBlock; ++j) {
                    // The weight shapes the input before filtering, so each sample's tail keeps
                    // the gain it entered with.
                    const float g = target.Weight(m);
                    const float share = p;
                    m += w;
                    p = std::clamp(share + v, 0.0f, 1.0f);
                    time[j] = (1.0f - share) * ratio * g * input[j];
                }
            } else {
                const float gain = (1.0f - b) * ratio * target.Weight(t);
                for (int32_t j = 0; j < kBlock; ++j)
                    time[j] = gain * input[j];
            }
        }
        (pair == 1 ? space.forwardOne : space.forwardTwo)[thread]->Execute();
        // Layers may have fewer analysed channels than the effect, so indices wrap: a one-channel
        // layer serves every channel, and channel 3 reads channel 1 of a two-channel layer.
        for (int32_t k = 0; k < pair; ++k)
            MultiplyBins(space.Bins(thread, k), source->Inverse((c + k) % source->channels),
                         other->Forward((c + k) % other->channels));
        (pair == 1 ? space.inverseOne : space.inverseTwo)[thread]->Execute();
        for (int32_t k = 0; k < pair; ++k) {
            const float* time = space.Time(thread, k);
            float* acc = Accumulation(area, c + k);
            for (int32_t j = 0; j < kAccumulation; ++j)
                acc[j] += kTransformScale * time[j];
        }
    }
    // The display shows channel 0's product, at the values the passes ended with.
    if (held != nullptr) {
        const std::complex<float>* from = source->Inverse(0);
        const std::complex<float>* to = other->Forward(0);
        const float gain = (1.0f - passCurrent) * ratio * target.Weight(morphCurrent);
        for (int32_t x = 0; x < BDYXResponse::kBinCount; ++x)
            held->values[x] += gain * from[x] * to[x];
    }
}

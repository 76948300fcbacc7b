// The morph effect as a group's insert chain runs it (made by the group's
// creation for its channel count, in place, in blocks of any length): the
// block delay at 44.1 kHz, the converters at other rates, the ramp of a
// sudden morph, the control values read every 32 samples across blocks, and
// rates far above 44.1 kHz. The layers are nodes with known responses: a
// flat inverse response and a forward one that halves and delays by 5
// samples, so the filtered input is known exactly.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/effects/BEffectCreation.h"
#include "engine/effects/morph/BEffectDYX.h"
#include "engine/effects/tests/CoreTestSupport.h"
#include "engine/patch/BModuleSlot.h"
#include "engine/patch/MorphCellTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace morph_effect_test {

using Signal = std::vector<std::vector<float>>;

constexpr int32_t kTapDelay = 5;
constexpr float kTapGain = 0.5f;

// A layer weighing 1 at morph 0, falling to 0 at 1 (the source), and one
// rising from 0 to 1 at 0.5 and staying there (the target).
struct TwoLayers {
    TwoLayers()
    {
        auto flat = std::make_shared<BSampleMorphTracks>(1);
        auto tap = std::make_shared<BSampleMorphTracks>(1);
        for (int32_t k = 0; k < BSampleMorphTracks::kEntries; ++k) {
            flat->Inverse(0)[k] = flat->Forward(0)[k] = 1.0f;
            const double angle = -2.0 * std::numbers::pi * k * kTapDelay / 3200.0;
            tap->Inverse(0)[k] = 1.0f;
            tap->Forward(0)[k] = std::complex<float>(std::polar(double(kTapGain), angle));
        }
        const float sourcePositions[5] = {0.0f, 0.0f, 0.0f, 0.5f, 1.0f};
        const float targetPositions[5] = {0.0f, 0.5f, BDyxMorphNode::kPastEnd, BDyxMorphNode::kPastEnd,
                                          BDyxMorphNode::kPastEnd};
        std::copy(std::begin(sourcePositions), std::end(sourcePositions), source.positions);
        std::copy(std::begin(targetPositions), std::end(targetPositions), target.positions);
        source.tracks = flat;
        target.tracks = tap;
        source.next = &target;
    }
    BDyxMorphNode source;
    BDyxMorphNode target;
};

struct Morph {
    BModuleSlot slot;
    BEffectDYXBase* effect = nullptr;
};

// Made as a group of `channels` channels makes it, at `rate`, at the given
// morph and pass-through share, settled there.
std::unique_ptr<Morph> MakeMorph(int32_t channels, float rate, float morph, float pass)
{
    auto made = std::make_unique<Morph>();
    CreateMorphEffect(made->slot, channels);
    made->effect = dynamic_cast<BEffectDYXBase*>(made->slot.object);
    if (made->effect == nullptr)
        return made;
    made->effect->SetValue(rate);
    made->effect->ApplyTransfer({morph, pass, 0, false});
    made->effect->Reset();
    made->effect->SetInputActive(true);
    return made;
}

Signal Noise(int32_t channels, int32_t frames, uint32_t seed)
{
    Signal out(size_t(channels), std::vector<float>(size_t(frames), 0.0f));
    for (auto& channel : out)
        for (float& x : channel) {
            seed = seed * 1664525u + 1013904223u;
            x = 0.5f * (float(seed >> 8) / 8388608.0f - 1.0f);
        }
    return out;
}

Signal SineLeftSilentRight(int32_t frames, double rate, double hz)
{
    Signal out(2, std::vector<float>(size_t(frames), 0.0f));
    for (int32_t i = 0; i < frames; ++i)
        out[0][size_t(i)] = float(0.5 * std::sin(2.0 * std::numbers::pi * hz * i / rate));
    return out;
}

Signal Rendered(BEffectDYXBase& effect, Signal signal, int32_t block)
{
    core_test::RunInPlace(effect, signal, block);
    return signal;
}

double RmsOf(const std::vector<float>& x, size_t first, size_t last)
{
    double sum = 0.0;
    for (size_t i = first; i < last; ++i)
        sum += double(x[i]) * x[i];
    return std::sqrt(sum / double(last - first));
}

// The morph effects come from the engine pool.
using MorphEffect = EngineTest;

TEST_F(MorphEffect, GroupChannelCountChoosesTheInstance)
{
    struct Row {
        int32_t groupChannels;
        int32_t instance; // 0: none made
    };
    const Row rows[] = {{0, 1}, {1, 1}, {2, 2}, {6, 6}, {10, 10}, {11, 12}, {12, 12}, {13, 13}, {16, 16}, {17, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.groupChannels << " channels");
        BModuleSlot slot;
        CreateMorphEffect(slot, row.groupChannels);
        const auto* effect = dynamic_cast<const BEffectDYXBase*>(slot.object);
        if (row.instance == 0) {
            EXPECT_EQ(slot.object, nullptr);
            continue;
        }
        ASSERT_NE(effect, nullptr);
        EXPECT_NE(effect->workspace, nullptr);
        for (int32_t n = 0; n <= 17; ++n)
            EXPECT_EQ(effect->SupportsChannelCount(n), n == row.instance) << n;
        // The blocks follow one another behind the N accumulations, 16-byte
        // aligned, inside the instance.
        const float* first = effect->GetOutputBlock(0);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(first - row.instance * BEffectDYXBase::kAccumulation) % 16, 0u);
        for (int32_t j = 1; j < row.instance; ++j) EXPECT_EQ(effect->GetOutputBlock(j) - first, j * 128);
    }
}

// Each channel's block holds the last whole 128 input samples the effect
// took in at 44.1 kHz, for host blocks of 100.
TEST_F(MorphEffect, EachChannelsBlockHoldsItsLastWholeInputBlock)
{
    const Signal in = Noise(3, 256, 5);
    auto morph = MakeMorph(3, 44100.0f, 0.0f, 0.0f);
    ASSERT_NE(morph->effect, nullptr);
    Rendered(*morph->effect, in, 100);
    for (int32_t c = 0; c < 3; ++c) {
        const float* block = morph->effect->GetOutputBlock(c);
        for (int32_t j = 0; j < 128; ++j) ASSERT_EQ(block[j], in[size_t(c)][size_t(128 + j)]) << c << " " << j;
    }
}

// The filtered input (half, 5 samples later) one block late, for any block
// length; every length renders the very samples a 128-sample block does.
TEST_F(MorphEffect, InternalRateOutputIsTheFilteredInputOneBlockLate)
{
    const Signal in = Noise(2, 6000, 3);
    Signal reference;
    for (const int32_t block : {128, 1, 17, 33, 100, 441}) {
        SCOPED_TRACE(testing::Message() << "blocks of " << block);
        TwoLayers layers;
        auto morph = MakeMorph(2, 44100.0f, 1.0f, 0.0f);
        ASSERT_NE(morph->effect, nullptr);
        morph->effect->SetMorphNodes(&layers.source, &layers.source);
        EXPECT_EQ(morph->effect->GetLatency(), 128);
        const Signal out = Rendered(*morph->effect, in, block);
        double worst = 0.0;
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 128 + kTapDelay; i < in[c].size(); ++i)
                worst = std::max(worst, std::fabs(double(out[c][i]) - kTapGain * in[c][i - 128 - kTapDelay]));
        EXPECT_LT(worst, 2e-6);
        for (size_t i = 0; i < 128 + kTapDelay; ++i)
            EXPECT_LT(std::fabs(out[0][i]), 1e-6f) << i;
        if (reference.empty())
            reference = out;
        else
            EXPECT_EQ(out, reference);
    }
}

// One layer (weighing 1 everywhere) or no analysis: the input one block
// late at gain 1, whatever the morph and the share.
TEST_F(MorphEffect, NothingToMorphTowardsPassesTheInputOneBlockLate)
{
    TwoLayers layers;
    BDyxMorphNode single;
    single.positions[BDyxMorphNode::kPeak] = BDyxMorphNode::kNotBlended;
    single.tracks = layers.source.tracks;
    BDyxMorphNode unanalysedSource = layers.source;
    unanalysedSource.tracks.reset();
    BDyxMorphNode unanalysedTarget = layers.target;
    unanalysedTarget.tracks.reset();
    BDyxMorphNode withUnanalysedTarget = layers.source;
    withUnanalysedTarget.next = &unanalysedTarget;
    struct Row {
        const char* name;
        const BDyxMorphNode* list;
        const BDyxMorphNode* source;
    };
    const Row rows[] = {{"single layer", &single, &single},
                        {"no nodes", nullptr, nullptr},
                        {"own layer not analysed", &unanalysedSource, &unanalysedSource},
                        {"other layer not analysed", &withUnanalysedTarget, &withUnanalysedTarget}};
    const Signal in = Noise(1, 3000, 9);
    for (const Row& row : rows)
        for (const float morphValue : {0.0f, 0.7f, 1.0f})
            for (const float pass : {0.0f, 0.5f}) {
                SCOPED_TRACE(testing::Message() << row.name << ", morph " << morphValue << ", share " << pass);
                auto morph = MakeMorph(1, 44100.0f, morphValue, pass);
                ASSERT_NE(morph->effect, nullptr);
                morph->effect->SetMorphNodes(row.list, row.source);
                const Signal out = Rendered(*morph->effect, in, 33);
                for (size_t i = 128; i < in[0].size(); ++i)
                    ASSERT_EQ(out[0][i], in[0][i - 128]) << i;
            }
}

TEST_F(MorphEffect, ConvertersStepBetweenTheHostRateAndTheInternalOne)
{
    auto morph = MakeMorph(1, 48000.0f, 0.0f, 1.0f);
    ASSERT_NE(morph->effect, nullptr);
    EXPECT_NEAR(morph->effect->InputStep(), 1.0884354, 1e-7);
    EXPECT_NEAR(morph->effect->OutputStep(), 0.91875, 1e-9);
}

// At rates other than 44.1 kHz: a pulse arrives where the reported
// latency says, for any block length; a rate far above 8 x 44.1 kHz
// computes more outputs beyond a block than 8, and none reaches another
// channel.
TEST_F(MorphEffect, ConvertedRatesArriveAtTheReportedLatency)
{
    for (const float rate : {48000.0f, 96000.0f, 400000.0f, 768000.0f}) {
        Signal reference;
        for (const int32_t block : {441, 1, 17, 33}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, blocks of " << block);
            auto morph = MakeMorph(2, rate, 0.0f, 1.0f);
            ASSERT_NE(morph->effect, nullptr);
            const auto frames = int32_t(rate * 0.05);
            Signal in = SineLeftSilentRight(frames, rate, 1000.0);
            // A smooth pulse the 44.1 kHz side sees whole, however high the rate.
            const int32_t impulseAt = frames / 2;
            const double ratio = rate / 44100.0;
            const auto halfWidth = int32_t(std::ceil(4.0 * ratio));
            for (int32_t i = -halfWidth; i <= halfWidth; ++i)
                in[1][size_t(impulseAt + i)] = float(0.5 + 0.5 * std::cos(std::numbers::pi * i / halfWidth));
            const Signal out = Rendered(*morph->effect, in, block);
            size_t peak = 0;
            for (size_t i = 0; i < out[1].size(); ++i)
                if (std::fabs(out[1][i]) > std::fabs(out[1][peak]))
                    peak = i;
            EXPECT_NEAR(int32_t(peak) - impulseAt, morph->effect->GetLatency(), 1.0 + ratio / 2.0);
            EXPECT_GT(out[1][peak], 0.9f);
            // Before the pulse the right channel holds nothing of the left.
            for (size_t i = 0; i < size_t(impulseAt - halfWidth); ++i)
                ASSERT_EQ(out[1][i], 0.0f) << i;
            const size_t settled = size_t(morph->effect->GetLatency()) + 64;
            EXPECT_NEAR(RmsOf(out[0], settled, size_t(frames)), RmsOf(in[0], 0, size_t(frames) - settled), 0.002);
            if (reference.empty())
                reference = out;
            else
                EXPECT_EQ(out, reference);
        }
    }
}

// A sudden morph from 0 to 1 moves at most 1/441 per sample, so the full
// sweep takes 441 samples or more; the share follows the same limit.
TEST_F(MorphEffect, SuddenMorphRampsAtMostOneStepPerSample)
{
    TwoLayers layers;
    auto morph = MakeMorph(2, 44100.0f, 0.0f, 0.0f);
    ASSERT_NE(morph->effect, nullptr);
    morph->effect->SetMorphNodes(&layers.source, &layers.source);
    morph->effect->ApplyTransfer({1.0f, 0.0f, 0, false});
    Signal in = Noise(2, 128, 5);
    float before = morph->effect->MorphCurrent();
    int32_t frames = 0;
    while (morph->effect->MorphCurrent() < 1.0f && frames < 44100) {
        core_test::RunInPlace(*morph->effect, in, 128);
        const float now = morph->effect->MorphCurrent();
        EXPECT_LE(now - before, 128.0f * BEffectDYXBase::kMaxRampStep + 1e-5f) << frames;
        EXPECT_GE(now, before);
        before = now;
        frames += 128;
    }
    EXPECT_EQ(morph->effect->MorphCurrent(), 1.0f);
    EXPECT_GE(frames, 441);
    EXPECT_LE(frames, 441 + 2 * 128);
}

// Control values every 32 samples, counted across blocks: a block of 100
// after a reset reads entries 0..3 at 0, 32, 64 and 96 and leaves 28; the
// next blocks read their entry 0 after those 28 samples.
TEST_F(MorphEffect, ControlBuffersAreReadEvery32SamplesAcrossBlocks)
{
    auto morph = MakeMorph(1, 44100.0f, 0.5f, 1.0f);
    ASSERT_NE(morph->effect, nullptr);
    float morphValues[33] = {};
    float shares[33] = {};
    morph->effect->SetControlBuffers(morphValues, shares);
    struct Row {
        int32_t block;
        std::vector<float> shares;
        float morph0;
        float passAfter;
        int32_t countdownAfter;
    };
    const Row rows[] = {
        {100, {0.1f, 0.2f, 0.3f, 0.4f}, 0.25f, 0.6f, 28},
        {27, {0.9f}, 0.0f, 0.6f, 1},
        {1, {0.9f}, 0.0f, 0.1f, 32},
        {64, {0.2f, 0.3f, 0.5f}, 0.0f, 0.7f, 32},
    };
    bool first = true;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "block of " << row.block);
        std::fill(std::begin(shares), std::end(shares), -5.0f);
        std::copy(row.shares.begin(), row.shares.end(), shares);
        morphValues[0] = row.morph0;
        Signal in = Noise(1, row.block, 11);
        core_test::RunInPlace(*morph->effect, in, row.block);
        EXPECT_NEAR(morph->effect->PassTarget(), row.passAfter, 1e-6f);
        EXPECT_EQ(morph->effect->controlCountdown, row.countdownAfter);
        // The first read after a reset snaps the morph to it.
        if (first) {
            EXPECT_EQ(morph->effect->MorphCurrent(), row.morph0);
        }
        first = false;
    }
}

// A rate change keeps the morph, the share, the map and the phase flag; a
// copy renders what its source renders from the next block.
TEST_F(MorphEffect, RateChangeAndCopyKeepTheSettings)
{
    TwoLayers layers;
    auto morph = MakeMorph(2, 44100.0f, 0.8f, 0.25f);
    ASSERT_NE(morph->effect, nullptr);
    morph->effect->ApplyTransfer({0.8f, 0.25f, 7, true});
    morph->effect->SetValue(48000.0f);
    EXPECT_EQ(morph->effect->MorphTarget(), 0.8f);
    EXPECT_EQ(morph->effect->MorphCurrent(), 0.8f);
    EXPECT_EQ(morph->effect->PassTarget(), 0.25f);
    EXPECT_EQ(morph->effect->morphMapId, 7);
    EXPECT_TRUE(morph->effect->linearPhase);
    EXPECT_NE(morph->effect->GetLatency(), 128);
    morph->effect->SetValue(2000000.0f); // refused: the rate stays
    EXPECT_EQ(morph->effect->rate, 48000.0f);

    auto source = MakeMorph(2, 44100.0f, 1.0f, 0.0f);
    auto copy = MakeMorph(2, 44100.0f, 0.0f, 1.0f);
    ASSERT_NE(source->effect, nullptr);
    ASSERT_NE(copy->effect, nullptr);
    copy->effect->SetInputActive(false);
    copy->effect->CopyState(*source->effect);
    for (auto* m : {source.get(), copy.get()})
        m->effect->SetMorphNodes(&layers.source, &layers.source);
    const Signal in = Noise(2, 2000, 21);
    EXPECT_EQ(Rendered(*copy->effect, in, 100), Rendered(*source->effect, in, 100));
}

// Once the input stops the effect sounds until the accumulation's last
// samples are out, and from then on renders silence.
TEST_F(MorphEffect, TailEndsOnceTheAccumulationIsOut)
{
    for (const float rate : {44100.0f, 96000.0f}) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        TwoLayers layers;
        auto morph = MakeMorph(2, rate, 1.0f, 0.0f);
        ASSERT_NE(morph->effect, nullptr);
        morph->effect->SetMorphNodes(&layers.source, &layers.source);
        Signal in = Noise(2, 4410, 17);
        core_test::RunInPlace(*morph->effect, in, 441);
        morph->effect->SetInputActive(false);
        int32_t frames = 0;
        while (morph->effect->IsSounding() && frames < 100000) {
            Signal quiet(2, std::vector<float>(100, 0.0f));
            core_test::RunInPlace(*morph->effect, quiet, 100);
            frames += 100;
        }
        const double tail = (3200.0 + 256.0) * rate / 44100.0;
        EXPECT_GE(frames, tail - 100.0);
        EXPECT_LE(frames, tail + 100.0);
        Signal after(2, std::vector<float>(1000, 0.0f));
        core_test::RunInPlace(*morph->effect, after, 100);
        for (const auto& channel : after)
            for (const float x : channel)
                ASSERT_EQ(x, 0.0f);
    }
}

} // namespace morph_effect_test

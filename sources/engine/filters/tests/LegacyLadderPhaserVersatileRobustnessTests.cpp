// The legacy ladder, Duvane4, phaser and versatile filters at the edges:
// every corner of cutoff and resonance at 22.05 to 192 kHz, non-finite
// input, tails after a loud note, channel and block bounds, a rate change
// without reset, and the versatile filter's gain normalisation.

#include "LegacyNoteFilterSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

namespace legacy_note_filter_edge_tests {

using namespace legacy_note_filters;

// Drives each filter through the shared render helpers and then inspects both its output and its
// raw channel state. The filter kind selects the concrete class, so the same kind must be used to
// build a filter and later to cast it back when its state is read or poked. Most checks depend on
// history: noise or planted values put energy into the state, and what follows on the same
// instance shows whether that state recovers, decays or is left alone. The seeded noise is
// identical on every run, so a failing corner can be reproduced. The versatile filter gets extra
// tests that set its fields directly, for stage ratios and modulation that parameters alone would
// rarely hit.
constexpr Kind kSubtypes[] = {Kind::Ladder, Kind::Duvane, Kind::Phaser, Kind::VersatileChain};

// Deterministic full-scale noise.
std::vector<float> Noise(size_t frames, uint32_t seed = 12345u)
{
    std::vector<float> v(frames);
    for (auto& x : v)
    {
        // Unsigned arithmetic wraps modulo 2^32, which this generator relies on; a signed seed
        // would make the overflow undefined.
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly. Dividing by 2^23 gives 0 up to just under 2, so
        // samples lie in [-1, 1). With the default seed the first step yields 87628868, which
        // shifts to 342300 and becomes about -0.959.
        x = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    return v;
}

// Every float of the channel state of the used channels.
std::vector<float> State(Kind kind, const BFilterBase_MF& f, int32_t channels)
{
    std::vector<float> out;
    for (int32_t ch = 0; ch < channels; ++ch)
    {
        // The casts are unchecked: a kind that does not match the object's real class reads
        // foreign memory. The order of the floats only has to be stable, since callers compare
        // whole vectors or look at each value alone.
        switch (kind)
        {
        case Kind::Ladder: {
            const auto& r = static_cast<const BFilterLadder_legacy&>(f).ladderState[ch];
            out.insert(out.end(), std::begin(r), std::end(r));
            break;
        }
        case Kind::Duvane: {
            const auto& r = static_cast<const BFilterDuvane4&>(f).svfState[ch];
            out.insert(out.end(), std::begin(r), std::end(r));
            break;
        }
        case Kind::Phaser: {
            const auto& r = static_cast<const BFilterPhaser&>(f).allpassState[ch];
            out.insert(out.end(), std::begin(r), std::end(r));
            break;
        }
        // All versatile kinds land here. Their arrays are indexed stage first and channel second,
        // the reverse of the other filters, and give seven floats per channel.
        default: {
            const auto& v = static_cast<const BFilterVersatile&>(f);
            for (int k = 0; k < 3; ++k)
            {
                out.push_back(v.band[k][ch]);
                out.push_back(v.low[k][ch]);
            }
            out.push_back(v.smoothedGain[ch]);
        }
        }
    }
    return out;
}

// Corners that oscillate, or whose loop sits so close to oscillation that
// they ring for far longer than the test waits: these may still sound.
bool RingsOn(Kind kind, float resonance)
{
    // This only permits a tail that does not end; it does not demand one. The corner test accepts
    // a filter that falls silent at resonance 1 as well.
    return resonance >= 1.0f && kind != Kind::Phaser;
}

class LegacyNoteFilterCorners : public ::testing::TestWithParam<std::tuple<Kind, float>> {};

// One filter instance goes through all phases of a corner without a reset, so each phase starts
// from the state the previous one left. The order matters: the final tail check also covers a
// filter that has already been through NaN and both infinities.
TEST_P(LegacyNoteFilterCorners, LoudNoiseNonFiniteBlocksAndSilenceAtEveryCorner)
{
    const auto [kind, rate] = GetParam();
    constexpr int32_t kChannels = 2;
    auto context = MakeRenderContext();
    auto buffers = std::make_unique<BlockBuffers>();
    // A quarter second at any rate, rounded down: 5512 frames at 22.05 kHz and 48000 at 192 kHz.
    const std::vector<float> noise = Noise(static_cast<size_t>(rate / 4));
    for (const float cutoff : {0.0f, 1.0f})
        for (const float resonance : {0.0f, 1.0f})
        {
            const std::string where = Name(kind) + " c" + std::to_string(cutoff) + " r" + std::to_string(resonance);
            auto filter = Make(kind, rate, cutoff, resonance);
            // A quarter second of full-scale noise: finite and bounded.
            const std::vector<float> loud = Render(*filter, noise, 441, *context, kChannels);
            float peak = 0.0f;
            for (const float v : loud)
            {
                ASSERT_TRUE(std::isfinite(v)) << where;
                peak = std::max(peak, std::fabs(v));
            }
            EXPECT_LT(peak, 40.0f) << where;

            // A block with NaN and inf: the next block is finite again.
            for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity()})
            {
                // Processing is in place, so the samples array holds the input before the call and
                // the output after it. It must be refilled for every block.
                buffers->WireInPlace(*filter, kChannels, 100);
                for (int32_t ch = 0; ch < kChannels; ++ch)
                    for (int32_t i = 0; i < 100; ++i)
                        buffers->samples[ch][i] = i == 37 ? bad : noise[static_cast<size_t>(i)];
                filter->ProcessBlock(*context, true);
                // The follow-up block is only 17 frames long, so recovery has to be complete from
                // its first sample; a filter that needs some time to shed the bad value fails
                // here.
                buffers->WireInPlace(*filter, kChannels, 17);
                for (int32_t ch = 0; ch < kChannels; ++ch)
                    std::copy_n(noise.begin(), 17, buffers->samples[ch]);
                filter->ProcessBlock(*context, true);
                for (int32_t ch = 0; ch < kChannels; ++ch)
                    for (int32_t i = 0; i < 17; ++i)
                        ASSERT_TRUE(std::isfinite(buffers->samples[ch][i])) << where << " after " << bad;
            }

            // Loud again, then silence: the tail ends and leaves no denormal.
            Render(*filter, noise, 441, *context, kChannels);
            filter->SetInputActive(false);
            // Four seconds of audio as an upper bound, so that a filter which rings for ever
            // cannot hang the test. The loop moves in steps of 1024: at 22.05 kHz the limit is
            // 88200 and the last possible pass ends at 89088 frames.
            const int32_t limit = static_cast<int32_t>(rate) * 4;
            int32_t frames = 0;
            std::vector<float> last;
            while (filter->IsSounding() && frames < limit)
            {
                // Only the newest block is kept, because the level check below asks how loud the
                // filter still is at the end of the wait.
                last = Render(*filter, std::vector<float>(1024, 0.0f), 1024, *context, kChannels);
                frames += 1024;
            }
            if (filter->IsSounding())
            {
                // Still sounding only where it rings on, and then audibly.
                EXPECT_TRUE(RingsOn(kind, resonance)) << where;
                float level = 0.0f;
                for (const float v : last)
                    level = std::max(level, std::fabs(v));
                // 2^-20 is about -120 dB. A filter that keeps reporting sound below that level
                // would be stuck in its tail and never be released as silent.
                EXPECT_GT(level, 0x1p-20f) << where;
                // The checks below apply to a finished tail only; the state of a ringing filter is
                // still moving.
                continue;
            }
            // FLT_MIN is the smallest normal float, so a value passes as exact zero or as a normal
            // number. Denormals fail because they can slow processing badly, and a NaN fails too,
            // since both comparisons are false for it.
            for (const float v : State(kind, *filter, kChannels))
                EXPECT_TRUE(v == 0.0f || std::fabs(v) >= FLT_MIN) << where << " state " << v;
            // Once quiet, quiet it stays.
            for (const float v : Render(*filter, std::vector<float>(1024, 0.0f), 1024, *context, kChannels))
                ASSERT_LE(std::fabs(v), 0x1p-16f) << where << " after " << frames << " frames";
        }
}

INSTANTIATE_TEST_SUITE_P(FourRates, LegacyNoteFilterCorners,
                         ::testing::Combine(::testing::ValuesIn(kSubtypes),
                                            ::testing::Values(22050.0f, 44100.0f, 96000.0f, 192000.0f)),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores. The cast
                             // to int avoids the decimal point that std::to_string would give for
                             // a float, so 22050.0f ends the name as 22050.
                             return Name(std::get<0>(info.param)) + "_" +
                                    std::to_string(static_cast<int>(std::get<1>(info.param)));
                         });

TEST(LegacyNoteFilterBounds, NoFramesAndSeventeenChannelsTouchNothingOutside)
{
    // Width of the untouched margin on both sides of each row; a write up to 64 samples outside
    // the block is caught.
    constexpr int32_t kGuard = 64;
    // Exactly representable as a float and far from the 0.25 input, so plain equality can tell an
    // untouched sample.
    constexpr float kCanary = 12345.0f;
    constexpr int32_t kLength = BEffectBase::kProcessFrames + 2 * kGuard;
    auto context = MakeRenderContext();
    for (const Kind kind : kSubtypes)
    {
        auto filter = Make(kind, 44100.0f, 0.5f, 0.5f);
        // Each row is its own allocation and none is resized later, so the pointers handed to the
        // filter stay valid through all three block sizes.
        std::vector<std::vector<float>> rows(17, std::vector<float>(kLength, kCanary));
        filter->SetChannelCount(17);
        for (int32_t ch = 0; ch < 17; ++ch)
            filter->SetInputBuffer(rows[static_cast<size_t>(ch)].data() + kGuard, ch);
        filter->PassThrough();
        // The sizes rise on purpose: each fill covers everything an earlier round wrote, so old
        // output never shows up where the canary is expected. 5000 tests the upper bound, 0 the
        // empty block.
        for (const int32_t frames : {0, 17, 5000})
        {
            filter->SetBlockSize(frames);
            const int32_t used = std::min(frames, BEffectBase::kProcessFrames);
            for (int32_t ch = 0; ch < 17; ++ch)
                std::fill_n(rows[static_cast<size_t>(ch)].begin() + kGuard, used, 0.25f);
            filter->ProcessBlock(*context, true);
            for (int32_t ch = 0; ch < 17; ++ch)
            {
                const auto& row = rows[static_cast<size_t>(ch)];
                // The seventeenth channel, index 16, was offered a buffer but must not be
                // processed, so its 0.25 input has to survive.
                const int32_t written = ch < 16 ? used : 0;
                for (int32_t i = 0; i < kLength; ++i)
                {
                    if (i >= kGuard && i < kGuard + written)
                        continue;
                    // For 17 frames, channel 0 skips indices 64 to 80 and expects the canary
                    // everywhere else, while channel 16 expects 0.25 at 64 to 80.
                    const float expected = i >= kGuard && i < kGuard + used ? 0.25f : kCanary;
                    ASSERT_EQ(row[static_cast<size_t>(i)], expected)
                        << Name(kind) << " frames " << frames << " channel " << ch << " index " << i;
                }
            }
        }
        EXPECT_EQ(filter->InputChannelCount(), 16) << Name(kind);
        // A zero-length block leaves the state alone.
        const std::vector<float> before = State(kind, *filter, 16);
        // The state holds the effect of the earlier 0.25 blocks by now, so a zero-length call that
        // cleared or advanced it would show in the exact comparison.
        filter->SetBlockSize(0);
        filter->ProcessBlock(*context, true);
        EXPECT_EQ(State(kind, *filter, 16), before) << Name(kind);
    }
}

TEST(LegacyNoteFilterRateChange, DirectRateChangeKeepsCutoffInHzAndResonance)
{
    auto context = MakeRenderContext();
    for (const Kind kind : {Kind::Ladder, Kind::Duvane, Kind::Phaser, Kind::VersatileLP, Kind::VersatileChain})
        for (const float cutoff : {0.2f, 0.6f})
        {
            const float resonance = 0.5f;
            auto filter = Make(kind, 44100.0f, cutoff, resonance);
            // Fills the state at 44.1 kHz first, so the rate changes under a running filter and
            // not under an empty one.
            Render(*filter, Noise(4410), 441, *context);
            const float hzBefore = filter->GetCutoffHz();
            filter->SetValueDirect(96000.0f);
            // The relative part of the tolerance scales with the cutoff; the small absolute part
            // keeps it above zero for very low values.
            EXPECT_NEAR(filter->GetCutoffHz(), hzBefore, 1e-4f * hzBefore + 1e-6f) << Name(kind);
            EXPECT_EQ(filter->GetResonance(), resonance);
            // Let the noise die away, then what sounds is the 96 kHz design at the same Hz.
            Render(*filter, std::vector<float>(96000, 0.0f), 1000, *context);
            std::vector<float> impulse(1 << 15, 0.0f);
            // A small impulse keeps nonlinear stages close to their linear behaviour, which is
            // what the design describes. The division by 0.01 below restores unit scale.
            impulse[0] = 0.01f;
            const std::vector<float> wet = Render(*filter, impulse, 100, *context);
            std::vector<double> h(wet.size());
            // A fresh filter built at 96 kHz and fed with silence shows what the filter puts out
            // without input. Subtracting it leaves the response to the impulse alone.
            const std::vector<float> quiet = Render(*Make(kind, 96000.0f, cutoff, resonance),
                                                    std::vector<float>(wet.size(), 0.0f), 100, *context);
            for (size_t i = 0; i < h.size(); ++i)
                h[i] = (static_cast<double>(wet[i]) - quiet[i]) / 0.01;
            const double fc = ReferenceHz(kind, cutoff);
            for (const double hz : {0.0, 0.5 * fc, fc, 2.0 * fc})
            {
                const double design = Design(kind, 96000.0, cutoff, resonance, hz);
                EXPECT_NEAR(Db(MeasuredMagnitude(h, hz, 96000.0)), Db(design), 0.1)
                    << Name(kind) << " c" << cutoff << " at " << hz;
            }
        }
}

TEST(VersatileGain, NormalisationStaysFinitePositiveAcrossStageRatios)
{
    BFilterVersatile v;
    v.SetValue(44100.0f);
    // A ratio of exactly 5/6 zeroed a denominator; below it the term changed sign.
    for (const double ratio : {0.5, 0.8, 5.0 / 6.0, 0.9, 1.0, 1.2, 4.0})
        for (const float c : {0.69f, 1.0f, 3.0f, 20.0f})
        {
            // The fields are written directly and turned into a gain by UpdateNormGain alone. The
            // stages form a geometric series: ratio 0.5 gives 0.6, 0.3 and 0.15, and ratio 5/6
            // puts the second stage at 0.5.
            v.stageFrequency[0] = 0.6f;
            v.stageFrequency[1] = static_cast<float>(0.6 * ratio);
            v.stageFrequency[2] = static_cast<float>(0.6 * ratio * ratio);
            v.gainCompensation[0] = c;
            v.gainCompensation[1] = 20.0f;
            v.gainCompensation[2] = 0.69f;
            v.UpdateNormGain();
            EXPECT_TRUE(std::isfinite(v.normGain) && v.normGain > 0.0f && v.normGain <= 3.0f)
                << ratio << " " << c << " " << v.normGain;
        }
    // Equal compensation of 1 everywhere is unity.
    std::fill(std::begin(v.gainCompensation), std::end(v.gainCompensation), 1.0f);
    // The frequencies are still those of the last ratio, 0.6, 2.4 and 9.6, so unity has to hold
    // for widely spread stages too.
    v.UpdateNormGain();
    EXPECT_FLOAT_EQ(v.normGain, 1.0f);

    // Reached through parameters: a full-resonance stage 1 at the top of the
    // range sits above a plain stage 2 held at its lower limit.
    auto context = MakeRenderContext();
    auto f = Make(Kind::VersatileChain, 22050.0f, 1.0f, 1.0f);
    auto& chain = static_cast<BFilterVersatile&>(*f);
    chain.SetStageResonance(1, 0.0f, true);
    // Guards the setup: if the mapping changed and the ratio no longer fell below 5/6, the checks
    // after it would pass without reaching the case they are for.
    ASSERT_LT(chain.stageFrequency[1], chain.stageFrequency[0] * 5.0f / 6.0f);
    EXPECT_TRUE(std::isfinite(chain.normGain) && chain.normGain > 0.0f);
    for (const float y : Render(chain, Noise(22050), 441, *context))
        ASSERT_TRUE(std::isfinite(y));
}

TEST(VersatileStages, AmountsZeroPassTheLevelAndOffsetModulationClampsAtTheBase)
{
    auto context = MakeRenderContext();
    BFilterVersatile v;
    v.SetValue(48000.0f);
    v.UpdateCoefficients(0.5f, 0.7f);
    v.SetLevel(2.0f / 3.0f); // +10 dB
    // Reset comes after the setters so that the output can be compared from sample 0, with no
    // glide from an earlier gain.
    v.Reset();
    const std::vector<float> x = Noise(4800);
    const std::vector<float> y = Render(v, x, 33, *context);
    // Cutoff and resonance are set, yet the output must be the input times 10^0.5, about 3.162.
    // Any filtering left in the path would break this sample-by-sample match.
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(y[i], x[i] * std::pow(10.0f, 0.5f), 1e-5f) << i;

    // Offsets of 40 modulated by -1 clamp to 0: all stages at the base frequency.
    v.SetOffset2(0.5f);
    v.SetOffset3(0.5f);
    float offsets[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    v.BindOffsetModulation(offsets, 0);
    v.controlCountdown = 5;
    Render(v, std::vector<float>(20, 0.0f), 20, *context);
    EXPECT_EQ(v.stageFrequency[1], v.stageFrequency[0]);
    EXPECT_EQ(v.stageFrequency[2], v.stageFrequency[0]);
    // The modulation acts on the stage frequencies only; the stored offset keeps its own value of
    // 40.
    EXPECT_EQ(v.offset2, 40.0f);
}

TEST(LegacyNoteFilterTail, StateThatStillHoldsEnergySoundsWhateverTheLastBlockPutOut)
{
    // A silent block does not end the tail while a stage still holds energy.
    auto context = MakeRenderContext();
    for (const Kind kind : kSubtypes)
    {
        auto filter = Make(kind, 44100.0f, 0.5f, 0.5f);
        Render(*filter, std::vector<float>(256, 0.0f), 256, *context, 2);
        // The starting point must be silent, otherwise a later true could come from something
        // other than the planted value.
        ASSERT_FALSE(filter->IsSounding()) << Name(kind);
        // Points at one state float of the second channel, in a different kind of slot for each
        // filter. It stays valid because the filter object lives until the end of the loop body.
        float* held = nullptr;
        switch (kind)
        {
        case Kind::Ladder:
            held = &static_cast<BFilterLadder_legacy&>(*filter).ladderState[1][BFilterLadder_legacy::kStage0];
            break;
        case Kind::Duvane: held = &static_cast<BFilterDuvane4&>(*filter).svfState[1][BFilterDuvane4::kBand1]; break;
        case Kind::Phaser: held = &static_cast<BFilterPhaser&>(*filter).allpassState[1][BFilterPhaser::kOutput4]; break;
        default: held = &static_cast<BFilterVersatile&>(*filter).band[0][1]; break;
        }
        const float saved = *held;
        // No block is processed between writing and asking, so IsSounding has to look at the state
        // itself. The threshold lies between 1e-7 and 2e-6, and the negative value shows that
        // magnitude counts, not sign.
        for (const auto& [value, sounding] : {std::pair{1e-3f, true}, std::pair{-2e-6f, true}, std::pair{1e-7f, false}})
        {
            *held = value;
            EXPECT_EQ(filter->IsSounding(), sounding) << Name(kind) << " " << value;
        }
        *held = saved;
        // Channels beyond the count do not ring.
        filter->SetChannelCount(1);
        *held = 1.0f;
        // The planted 1.0 is far above the threshold but sits in channel 1, which a count of one
        // excludes.
        EXPECT_FALSE(filter->IsSounding()) << Name(kind);
    }
}

TEST(VersatileStages, OffsetModulationHoldsAcrossBlockStarts)
{
    // Offsets of 40 modulated by -1 act as offsets of 0 in every span, also
    // in each block's first span, before its first tick.
    auto context = MakeRenderContext();
    // Both filters get the same cutoff and resonance and differ only in how they arrive at an
    // offset of 0, so their stages can be compared for exact equality.
    auto modulated = Make(Kind::VersatileChain, 44100.0f, 0.4f, 0.5f);
    auto plain = Make(Kind::VersatileChain, 44100.0f, 0.4f, 0.5f);
    auto& m = static_cast<BFilterVersatile&>(*modulated);
    auto& p = static_cast<BFilterVersatile&>(*plain);
    m.SetOffset2(0.5f);
    m.SetOffset3(0.5f);
    p.SetOffset2(0.0f);
    p.SetOffset3(0.0f);
    float down[33], zero[33];
    std::fill(std::begin(down), std::end(down), -1.0f);
    std::fill(std::begin(zero), std::end(zero), 0.0f);
    m.BindOffsetModulation(down, 0);
    p.BindOffsetModulation(zero, 0);
    // The reset follows the binding, so that the very first span already starts from the modulated
    // offsets.
    m.Reset();
    p.Reset();
    // The stages every block starts with are the modulated ones.
    const std::vector<float> x = Noise(100);
    // 100 frames are not a multiple of 32, so the control ticks fall at different places in
    // successive blocks.
    for (int block = 0; block < 5; ++block)
    {
        Render(m, x, 100, *context);
        Render(p, x, 100, *context);
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(m.stageFrequency[k], p.stageFrequency[k]) << "block " << block << " stage " << k;
        // The gain is derived from the stage frequencies, so a gain computed from unmodulated
        // offsets would show here even when the frequencies agree.
        ASSERT_EQ(m.normGain, p.normGain) << "block " << block;
    }
    EXPECT_EQ(m.offset2, 40.0f);
}

TEST(VersatileStages, CopyTakesTheParametersAndAFreshSourceClearsAnIdleCopy)
{
    auto context = MakeRenderContext();
    auto source = Make(Kind::VersatileChain, 48000.0f, 0.3f, 0.6f);
    auto& from = static_cast<BFilterVersatile&>(*source);
    from.SetLevel(0.7f);
    for (const bool inputPresent : {false, true})
    {
        // The target starts with another mode, cutoff and resonance, so equality after the copy
        // cannot be there by chance.
        auto target = Make(Kind::VersatileLP, 48000.0f, 0.8f, 0.1f);
        auto& to = static_cast<BFilterVersatile&>(*target);
        Render(to, Noise(480), 480, *context);
        to.SetInputActive(inputPresent);
        const float band = to.band[0][0];
        // The state must hold something before the copy, or clearing it could not be told from
        // keeping it.
        ASSERT_NE(band, 0.0f);
        // Marks the source as freshly changed. It has to be set again in each round because
        // CopyState takes the mark back to 0, which also means the copy modifies its source.
        from.parametersChanged = 1;
        to.CopyState(from);
        EXPECT_EQ(to.cutoffTarget, from.cutoffTarget);
        // The glide target is expected to match the source's cutoff target, so the copy does not
        // keep heading for its own old cutoff.
        EXPECT_EQ(to.glideTarget, from.cutoffTarget);
        EXPECT_EQ(to.offset2, from.offset2);
        EXPECT_EQ(to.level, from.level);
        EXPECT_EQ(to.normGain, from.normGain);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ(to.stageFrequency[k], from.stageFrequency[k]);
            EXPECT_EQ(to.stageAmount[k], from.stageAmount[k]);
            EXPECT_EQ(to.modeWeights[k][2], from.modeWeights[k][2]);
        }
        EXPECT_EQ(from.parametersChanged, 0);
        // An idle copy starts clean at the new gain; a sounding one keeps its state.
        EXPECT_EQ(to.band[0][0], inputPresent ? band : 0.0f);
        EXPECT_EQ(to.smoothedGain[5], inputPresent ? to.smoothedGain[5] : from.normGain * from.level);
    }
}

} // namespace legacy_note_filter_edge_tests

// The surround panner run as a chain runs it: the gains of its three laws,
// the LFE speakers, the size that puts sources on their speakers, the snap
// after a reset, distance delays in frames, the Doppler glide in Hz, the
// tail, the rate change, the copy of its state and counts beyond its lists.

#include "engine/effects/surround/tests/SurroundPannerRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace surround_panner_test {
namespace {

using P = BParFXSurroundPanner;

// Where the value holds still after the glides: the last frame.
float Settled(const std::vector<float>& channel)
{
    return channel.back();
}

// "Diverge" 0 spreads nothing: a source on a speaker's position, with the
// cosine window, reaches every speaker at unity from the first frame.
TEST(SurroundPannerGains, CosineWindowWithoutDivergenceGivesUnityOnEverySpeaker)
{
    SurroundPannerRig rig(16);
    rig.block.option604 = 1;
    rig.block.values[P::Diverge] = 0.0f;
    rig.PlaceSources({{0.0f, 0.0f}});
    rig.Start();
    const Signal out = rig.Run({Constant(441, 1.0f)}, 441, 441, 6);
    for (int32_t j = 0; j < 5; ++j)
        for (size_t i = 0; i < out[size_t(j)].size(); ++i)
            ASSERT_NEAR(out[size_t(j)][i], 1.0f, 1e-6f) << "speaker " << j << " frame " << i;
}

// The exponential law: twice the divergence squares every speaker's gain,
// measured on the output of a constant source.
TEST(SurroundPannerGains, ExponentialLawSquaresTheAttenuationWhenTheDivergenceDoubles)
{
    auto levels = [](float diverge) {
        SurroundPannerRig rig(16);
        rig.block.option604 = 2;
        rig.block.values[P::Diverge] = diverge;
        rig.block.values[P::Size] = 0.0f;
        rig.PlaceSources({{0.25f, 0.75f}});
        rig.Start();
        const Signal out = rig.Run({Constant(100, 1.0f)}, 100, 100, 6);
        std::vector<float> gains;
        for (int32_t j = 0; j < 5; ++j)
            gains.push_back(Settled(out[size_t(j)]));
        return gains;
    };
    const std::vector<float> once = levels(0.3f);
    const std::vector<float> twice = levels(0.6f);
    for (int32_t j = 0; j < 5; ++j) {
        EXPECT_LT(once[size_t(j)], 0.95f) << j;
        EXPECT_NEAR(twice[size_t(j)], once[size_t(j)] * once[size_t(j)], 1e-5f) << j;
    }
}

// "Size" 1.0 scales the sources as the speakers are scaled: each source of a
// layout sits on its own speaker, at unity there and quieter elsewhere (the
// power law shares about 1 % with the others: its distances stop at 0.01).
TEST(SurroundPannerGains, FullSizePutsEverySourceOnItsSpeaker)
{
    for (int32_t law : {0, 1, 2}) {
        SCOPED_TRACE(law);
        for (int32_t source = 0; source < 5; ++source) {
            SurroundPannerRig rig(13);  // "5.0 cinema"
            rig.block.option604 = law;
            rig.block.values[P::Size] = 1.0f;
            P::LoadSpeakerPreset(rig.block.points, rig.block.pointCount, 13);
            rig.Start();
            Signal in(5, Constant(64, 0.0f));
            in[size_t(source)] = Constant(64, 1.0f);
            const Signal out = rig.Run(in, 64, 64, 5);
            for (int32_t j = 0; j < 5; ++j) {
                if (j == source)
                    EXPECT_NEAR(Settled(out[size_t(j)]), 1.0f, law == 0 ? 2e-2f : 1e-3f) << "own speaker";
                else
                    EXPECT_LT(Settled(out[size_t(j)]), 0.9f) << "speaker " << j;
            }
        }
    }
}

// An LFE speaker takes the sum of the sources times the LFE gain through the
// crossover low-pass: 2^(-6 / 6) = 0.5 at 50 Hz, half the power at the
// crossover, nothing of 4 kHz.
TEST(SurroundPannerLfe, TheLfeSpeakerHearsTheLowPassedSumTimesItsGain)
{
    struct Case {
        double hz;
        double gain;  // of the summed sources, as measured
        double tolerance;
    } cases[] = {{50.0, 0.5, 0.005}, {250.0, 0.5 * std::sqrt(0.5), 0.01}, {4000.0, 0.0, 1e-4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        SurroundPannerRig rig(16);
        rig.block.values[P::LFE] = -6.0f;
        rig.block.option600 = 250.0f;
        rig.PlaceSources({{0.25f, 0.0f}, {0.75f, 0.0f}});
        rig.Start();
        const int32_t frames = 44100;
        const Signal out = rig.Run({Sine(frames, c.hz, 0.5), Sine(frames, c.hz, 0.25)}, frames, 441, 6);
        const double lfe = ToneAmplitude(out[5], c.hz, 22050, 22050);
        EXPECT_NEAR(lfe, 0.75 * c.gain, c.tolerance);
        RecordProperty("lfe_gain_at_" + std::to_string(int(c.hz)) + "_hz", std::to_string(lfe / 0.75));
    }
}

// After a reset the first frame has the new gains; without one they glide
// by 1/1800 per frame from the old ones.
TEST(SurroundPannerGains, AfterResetTheFirstBlockSnapsThePairGains)
{
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset);
        SurroundPannerRig rig(2);  // "2.0 wide"
        rig.block.option604 = 2;
        rig.block.values[P::Size] = 0.8f;
        rig.block.values[P::Diverge] = 0.3f;
        rig.PlaceSources({{0.0f, 0.0f}});
        rig.Start();
        const Signal before = rig.Run({Constant(100, 1.0f)}, 100, 100, 2);
        rig.block.values[P::XShift] = 2.0f;  // all the way right
        rig.Apply();
        const float target = rig.panner->PairGainTarget(0, 0);
        ASSERT_GT(std::fabs(target - Settled(before[0])), 0.1f);
        if (reset)
            rig.panner->Reset();
        const Signal after = rig.Run({Constant(100, 1.0f)}, 100, 100, 2);
        if (reset) {
            EXPECT_FLOAT_EQ(after[0][0], target);
        } else {
            EXPECT_NEAR(after[0][0], Settled(before[0]), 1e-3f);
            EXPECT_NEAR(after[0][1] - after[0][0], (target - after[0][0]) / 1800.0f, 1e-5f);
        }
    }
}

// A pair's delay: the distance of scaled source and speaker,
// times 1.1785113, on the ring less 32, scaled, rounded, within 2..L-1.
int32_t ExpectedDelay(double distance, double scale, int32_t ring)
{
    const double samples = std::trunc(std::trunc(distance * 1.1785113 * (ring - 32) + 0.5) * scale + 0.5);
    return int32_t(std::clamp(samples, 2.0, double(ring - 1)));
}

int32_t PeakFrame(const std::vector<float>& x)
{
    return int32_t(std::max_element(x.begin(), x.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); }) -
                   x.begin());
}

// Distance delays: an impulse from the front-left corner arrives at each
// speaker as many frames late as its distance gives, at 44.1 and 48 kHz.
TEST(SurroundPannerDelays, AnImpulseArrivesAtEachSpeakerAfterItsDistance)
{
    for (float rate : {44100.0f, 48000.0f}) {
        SCOPED_TRACE(rate);
        SurroundPannerRig rig(10, rate);  // "4.0 quad"
        rig.block.option598 = true;
        rig.block.option601 = 0.5f;
        rig.block.option604 = 2;
        rig.block.values[P::Size] = 0.1f;  // the sources unscaled
        rig.PlaceSources({{0.0f, 0.0f}});
        rig.Start();
        const int32_t ring = rig.panner->RingLength();
        EXPECT_EQ(ring, 1 + int32_t(0.032 * rate));
        std::vector<float> impulse = Constant(ring + 200, 0.0f);
        impulse[100] = 1.0f;
        const Signal out = rig.Run({impulse}, int32_t(impulse.size()), 33, 4);
        const double speakers[4][2] = {{0.45, 0.45}, {0.55, 0.45}, {0.45, 0.55}, {0.55, 0.55}};
        for (int32_t j = 0; j < 4; ++j) {
            const double d = std::hypot(speakers[j][0], speakers[j][1]);
            const int32_t expected = ExpectedDelay(d, 0.5, ring);
            EXPECT_NEAR(PeakFrame(out[size_t(j)]) - 100, expected, 1) << "speaker " << j;
            EXPECT_NEAR(std::fabs(out[size_t(j)][size_t(PeakFrame(out[size_t(j)]))]),
                        rig.panner->PairGainTarget(0, j), 2e-3f) << "speaker " << j;
        }
        EXPECT_EQ(rig.panner->GetLatency(), 0);
    }
}

// Fractional up-crossings of a tone.
std::vector<double> UpCrossings(const std::vector<float>& x, size_t from, size_t to)
{
    std::vector<double> at;
    for (size_t i = from; i + 1 < to; ++i)
        if (x[i] < 0.0f && x[i + 1] >= 0.0f)
            at.push_back(double(i) + double(x[i]) / double(x[i] - x[i + 1]));
    return at;
}

// Doppler: a 441 Hz source moved away from the centre (its distance offset
// stepped) glides down in pitch while its delay grows and comes back to
// 441 Hz; the cycles lost over the move are the delay the distance adds.
TEST(SurroundPannerDoppler, AMovingSourceShiftsItsPitchByItsDistanceChange)
{
    struct Case {
        float from, to;  // "Distance"
        bool lower;
    } cases[] = {{0.0f, 0.6f, true}, {0.6f, 0.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        SurroundPannerRig rig(1);  // "2.0"
        rig.block.option599 = true;
        rig.block.option603 = 0.5f;
        rig.block.option604 = 2;
        rig.block.values[P::Size] = 0.1f;
        rig.block.values[P::Distance] = c.from;
        rig.PlaceSources({{0.5f, 0.25f}});
        rig.Start();
        const int32_t step = 22050, frames = 44100 * 4;
        const std::vector<float> tone = Sine(frames, 441.0, 0.5);
        const std::vector<float> head(tone.begin(), tone.begin() + step);
        const std::vector<float> tail(tone.begin() + step, tone.end());
        const Signal first = rig.Run({head}, step, 441, 2);
        rig.block.values[P::Distance] = c.to;
        rig.Apply();
        const Signal second = rig.Run({tail}, frames - step, 441, 2);
        std::vector<float> out = first[0];
        out.insert(out.end(), second[0].begin(), second[0].end());

        // Distances from the centre: 0.25 unmoved, 0.5 once 0.3 further (held at the front wall).
        const int32_t ring = rig.panner->RingLength();
        const int32_t near = ExpectedDelay(0.25, 1.0, ring), far = ExpectedDelay(0.5, 1.0, ring);
        const int32_t added = c.lower ? far - near : near - far;
        const std::vector<double> ups = UpCrossings(out, size_t(step - 3000), out.size() - 100);
        ASSERT_GT(ups.size(), 100u);
        const double span = ups.back() - ups.front();
        const double measuredAdded = span - 100.0 * double(ups.size() - 1);
        EXPECT_NEAR(measuredAdded, added, 1.0);

        const std::vector<double> gliding = UpCrossings(out, size_t(step), size_t(step + 4096));
        const double hz = double(gliding.size() - 1) / (gliding.back() - gliding.front()) * 44100.0;
        if (c.lower)
            EXPECT_LT(hz, 441.0 - 10.0);
        else
            EXPECT_GT(hz, 441.0 + 10.0);
        const std::vector<double> settled = UpCrossings(out, out.size() - 8000, out.size());
        const double after = double(settled.size() - 1) / (settled.back() - settled.front()) * 44100.0;
        EXPECT_NEAR(after, 441.0, 0.1);
        RecordProperty(c.lower ? "receding_hz" : "approaching_hz", std::to_string(hz));
        RecordProperty(c.lower ? "receding_added_frames" : "approaching_added_frames",
                       std::to_string(measuredAdded) + " of " + std::to_string(added));
    }
}

// With delay lines the panner sounds one ring length past its input; without
// them it stops with the input.
TEST(SurroundPannerTail, TheTailLastsOneRingWithDelaysAndNoneWithout)
{
    for (bool delays : {true, false}) {
        SCOPED_TRACE(delays);
        SurroundPannerRig rig(16);
        rig.block.option598 = delays;
        rig.PlaceSources({{0.0f, 0.0f}});
        rig.Start();
        rig.Run({Constant(100, 0.5f)}, 100, 100, 6);
        EXPECT_TRUE(rig.panner->IsSounding());
        int32_t quiet = 0;
        while (rig.panner->IsSounding() && quiet < 10 * rig.panner->RingLength()) {
            rig.Run({Constant(100, 0.0f)}, 100, 100, 6, false);
            quiet += 100;
        }
        if (delays) {
            EXPECT_GE(quiet, rig.panner->RingLength() - 100);
            EXPECT_LE(quiet, rig.panner->RingLength() + 100);
        } else {
            EXPECT_EQ(quiet, 100);
        }
    }
}

// A rate change keeps every setting: gains and delays are those of the same
// positions, on a ring of 32 ms at the new rate.
TEST(SurroundPannerRate, ARateChangeKeepsTheSettings)
{
    SurroundPannerRig rig(16);
    rig.block.option598 = true;
    rig.block.option604 = 2;
    rig.block.values[P::Size] = 0.3f;
    rig.block.values[P::XShift] = 0.4f;
    rig.block.values[P::LFE] = -12.0f;
    rig.PlaceSources({{0.0f, 0.0f}, {1.0f, 0.0f}});
    rig.Start();
    float gains[2][6];
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t j = 0; j < 6; ++j)
            gains[i][j] = rig.panner->PairGainTarget(i, j);
    rig.panner->SetValue(48000.0f);
    EXPECT_EQ(rig.panner->RingLength(), 1537);
    EXPECT_EQ(rig.panner->DelayLines().Length(), 1537);
    EXPECT_FLOAT_EQ(rig.panner->OffsetX(), 0.2f);
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t j = 0; j < 6; ++j)
            EXPECT_FLOAT_EQ(rig.panner->PairGainTarget(i, j), gains[i][j]) << i << " " << j;
    // The LFE gain is heard as before: 2^(-12 / 6) of a 40 Hz sum.
    const Signal out = rig.Run({Sine(48000, 40.0, 0.5, 48000.0), Constant(48000, 0.0f)}, 48000, 441, 6);
    EXPECT_NEAR(ToneAmplitude(out[5], 40.0, 24000, 24000, 48000.0), 0.5 * 0.25, 2e-3);
}

// The copy sounds like its source from the next block, with or without
// delay lines (a copy with lines needs them carved alike).
TEST(SurroundPannerCopy, TheCopyRendersLikeTheSourceFromTheNextBlock)
{
    for (bool lines : {false, true}) {
        SCOPED_TRACE(lines);
        auto make = [&] {
            auto rig = std::make_unique<SurroundPannerRig>(16);
            rig->block.option597 = true;
            rig->block.option598 = lines;
            rig->block.option599 = lines;
            rig->block.values[P::Angle] = 0.3f;
            rig->PlaceSources({{0.1f, 0.2f}, {0.9f, 0.6f}});
            return rig;
        };
        auto source = make();
        source->Start();
        const Signal tone = {Sine(2000, 300.0, 0.5), Sine(2000, 700.0, 0.5)};
        source->Run(tone, 2000, 100, 6);
        auto copy = make();
        if (lines)
            copy->Apply();
        copy->panner->CopyState(*source->panner);
        const Signal next = {Sine(500, 500.0, 0.5), Sine(500, 90.0, 0.5)};
        const Signal a = source->Run(next, 500, 100, 6);
        const Signal b = copy->Run(next, 500, 100, 6);
        EXPECT_EQ(a, b);
        EXPECT_GT(std::fabs(a[0][499]), 0.0f);
    }
}

// Counts beyond the 16-entry lists (a damaged file, a parameter write) are
// held to 16: every pair renders, nothing is read outside.
TEST(SurroundPannerBadInput, CountsAboveSixteenAreHeld)
{
    SurroundPannerRig rig(40);
    rig.block.speakerCount = 40;
    rig.block.pointCount = 40;
    for (int32_t i = 0; i < P::kMaxSpeakers; ++i)
        rig.block.points[i] = rig.block.speakers[i] = {float(i) / 15.0f, float(15 - i) / 15.0f, false};
    rig.block.option598 = true;
    rig.block.option599 = true;
    rig.Start();
    EXPECT_EQ(rig.panner->SpeakerCount(), 16);
    EXPECT_EQ(rig.panner->SourceCount(), 16);
    EXPECT_EQ(rig.panner->InputChannelCount(), 16);
    EXPECT_EQ(rig.panner->DelayLines().FloatCount(), int64_t(16 * 16 + 17) * rig.panner->RingLength());
    const Signal out = rig.Run(Signal(16, Sine(300, 200.0, 0.5)), 300, 100, 16);
    for (const auto& channel : out)
        for (float v : channel)
            ASSERT_TRUE(std::isfinite(v));
}

} // namespace
} // namespace surround_panner_test

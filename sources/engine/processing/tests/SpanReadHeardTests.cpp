// Looped and one-shot tones through the host's render entry where the read
// of a block is cut: loop seams inside a block and on the sample's 512-frame
// block edges, crossfaded or not, a one-shot end and the block edges it
// crosses, a note released in the buffer it started in, and a streamed
// sample. Each is measured (pitch, level, the frame it ends on, the error
// against the 4-point read of the stored sample) and every host buffer length
// renders the bits of 512-frame buffers.

#include "engine/patch/BLoop.h"
#include "engine/patch/BZone.h"
#include "engine/patch/BSampleBlockCache.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <vector>

namespace span_read_heard {

using sample_signals::PeakDb;
using sample_signals::Signal;

constexpr float kRate = 48000.0f;
constexpr int32_t kPeriod = 64;
constexpr int32_t kBlock = BSampleBlockCache::kBlockFrames;
constexpr uint32_t kLengths[] = {1u, 17u, 33u, 100u, 441u};

// Whole periods of a sine at half scale; a second channel at a quarter.
Signal Tone(int32_t channels, int32_t frames)
{
    Signal signal(size_t(channels), std::vector<float>(size_t(frames), 0.0f));
    for (size_t f = 0; f < size_t(frames); ++f)
        for (size_t c = 0; c < signal.size(); ++c)
            signal[c][f] = float(0.5 * std::sin(2.0 * M_PI * double(f) / double(kPeriod)) / double(c + 1));
    return signal;
}

// The tone as its 16-bit sample stores it.
Signal StoredTone(int32_t channels, int32_t frames)
{
    Signal signal = Tone(channels, frames);
    for (std::vector<float>& channel : signal)
        for (float& v : channel)
            v = float(std::lrint(v * 32768.0f)) / 32768.0f;
    return signal;
}

// The heard outputs against an expected curve: the gain fitted over
// [64, fitEnd) in dB, and the worst error over [64, checkEnd) in dB of half
// scale after that gain.
struct CurveFit {
    double gainDb;
    double worstDb;
    size_t worstAt;
};

template <typename Expected>
CurveFit FitToCurve(const std::vector<float>& heard, size_t onset, const Expected& expected, size_t fitEnd,
                    size_t checkEnd)
{
    double gain = 0.0;
    double energy = 0.0;
    for (size_t k = 64; k < fitEnd; ++k) {
        gain += double(heard[onset + k]) * expected(k);
        energy += expected(k) * expected(k);
    }
    gain /= energy;
    double worst = 0.0;
    size_t worstAt = 0;
    for (size_t k = 64; k < checkEnd; ++k) {
        const double error = std::fabs(double(heard[onset + k]) - gain * expected(k));
        if (error > worst) {
            worst = error;
            worstAt = k;
        }
    }
    return {20.0 * std::log10(gain), 20.0 * std::log10(std::max(worst, 1e-12) / 0.5), worstAt};
}

struct LoopCase {
    const char* name;
    int32_t channels;
    double ratio;
    int32_t loopStart, loopLength, crossfade;
};

// Loop lengths in whole periods; the ratios put the seams at ever other
// frames of the blocks.
constexpr LoopCase kLoops[] = {
    {"seams inside blocks", 1, 1.37, 1500, 31 * kPeriod, 0},
    {"loop on block edges", 2, 0.71, 2 * kBlock, 3 * kBlock, 0},
    {"one-block loop, crossfaded", 1, 2.03, kBlock, kBlock, 100},
    {"short loop, slow", 1, 0.5, 1000, 10 * kPeriod, 0},
    {"stereo crossfade across an edge", 2, 1.5, 1000, 2 * kBlock, 300},
};

class SpanReadHeard : public engine_test::HostedGroupTest {
protected:
    // A tone of `frames` at its root key, its rate making the read ratio.
    BZone* MakeZone(int32_t channels, double ratio, int32_t frames, bool streamed)
    {
        engine_test::ReleaseZoneSamples(program_);
        MakeHostedGroup(kRate, Open::kAtHostRate);
        BSamplePoolItem& sample = NewSample(Tone(channels, frames));
        sample.info.sampleRate = int32_t(std::lround(ratio * double(kRate)));
        if (streamed) {
            // Streamed, its preload holding every block: the read-ahead copy
            // runs beside the voice in every block.
            sample.info.readAheadSize = 8 * kBlock * 2 * channels;
            sample.residentStart = 0;
            sample.residentBlocks = (frames + kBlock - 1) / kBlock;
        }
        return engine_test::AddSampleZone(*program_, sample);
    }

    Signal PlayLoop(const LoopCase& c, uint32_t length, bool streamed = false)
    {
        BZone* zone = MakeZone(c.channels, c.ratio, c.loopStart + c.loopLength + 600, streamed);
        BLoop& loop = *zone->loops.GetLoop(0);
        loop.start = loop.liveStart = c.loopStart;
        loop.length = loop.liveLength = c.loopLength;
        loop.xfadeLength = loop.liveXfadeLength = c.crossfade;
        loop.mode = BLoop::kModeUntilEnd;
        zone->loops.SetLoopCount(1);
        return Play({{3, 0x90, 60, 100}}, kFrames, int32_t(length));
    }

    static void ExpectSameBits(const Signal& heard, const Signal& reference, size_t frames)
    {
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t f = 0; f < frames; ++f)
                ASSERT_EQ(heard[ch][f], reference[ch][f]) << "channel " << ch << " frame " << f;
    }

    // A one-shot over many block edges at each ratio: every output of each
    // channel is the 4-point read of its stored frames, and every buffer
    // length renders the bits of 512-frame buffers.
    void ExpectEdgeReadsOfTheStoredTone(int32_t channels, std::initializer_list<double> ratios)
    {
        constexpr int32_t kSampleFrames = 8 * kBlock + 77;
        constexpr int32_t kOnset = 9;
        constexpr int32_t kHeard = 16000;
        const Signal stored = StoredTone(channels, kSampleFrames);
        for (const double ratio : ratios) {
            SCOPED_TRACE(ratio);
            const auto play = [&](uint32_t length) {
                MakeZone(channels, ratio, kSampleFrames, false);
                return Play({{kOnset, 0x90, 60, 100}}, kHeard, int32_t(length));
            };
            const Signal reference = play(512);
            // The ratio as the voice works it out from the sample's rate.
            const auto r = double(float(std::lround(ratio * double(kRate))) / kRate);
            // Outputs clear of the voice's start and of the sample's end.
            const auto outputs = size_t(double(kSampleFrames - 8) / r);
            ASSERT_LT(kOnset + outputs, size_t(kHeard));
            for (size_t c = 0; c < size_t(channels); ++c) {
                SCOPED_TRACE(c);
                const auto expected = [&](size_t k) { return sample_signals::LagrangeAt(stored[c], double(k) * r); };
                const CurveFit fit = FitToCurve(reference[c], size_t(kOnset), expected, outputs, outputs);
                EXPECT_NEAR(fit.gainDb, 0.0, 0.1);
                // A window frame read from the wrong place stands 40 dB above this.
                EXPECT_LT(fit.worstDb, -90.0) << "at output " << fit.worstAt;
            }
            for (const uint32_t length : kLengths) {
                SCOPED_TRACE(length);
                ExpectSameBits(play(length), reference, size_t(kHeard));
            }
        }
    }

    static constexpr int32_t kFrames = 24000;
};

TEST_F(SpanReadHeard, LoopSeamsKeepThePitchAndLevelAndEveryBufferLengthTheBits)
{
    for (const LoopCase& c : kLoops) {
        SCOPED_TRACE(c.name);
        const Signal reference = PlayLoop(c, 512);
        // Well into the loop: many seams in the window.
        const auto from = size_t(double(c.loopStart + c.loopLength) / c.ratio) + 200;
        const size_t window = 8192;
        ASSERT_LE(from + window, size_t(kFrames));
        const double hz = c.ratio * double(kRate) / double(kPeriod);
        EXPECT_NEAR(sample_signals::PeakFrequency(reference[0], from, window, double(kRate)) / hz, 1.0, 0.002);
        EXPECT_NEAR(PeakDb(reference[0], from, from + window), 20.0 * std::log10(0.5), 0.1);
        if (c.channels == 2) {
            EXPECT_NEAR(PeakDb(reference[1], from, from + window), 20.0 * std::log10(0.25), 0.1);
        } else {
            EXPECT_EQ(reference[1], reference[0]);
        }
        for (const uint32_t length : kLengths) {
            SCOPED_TRACE(length);
            ExpectSameBits(PlayLoop(c, length), reference, size_t(kFrames));
        }
    }
}

TEST_F(SpanReadHeard, ALoopInsideOneBlockReadsItsEndBeforeItsStartOnceItHasWrapped)
{
    // A loop of no whole periods inside the sample's first block: the frame
    // before its start and the loop's last frame differ, so a window read at
    // the start after a wrap shows which of them it took. Until the first
    // wrap the frames below the start play as they are; after it they are
    // the loop's end. Every output is the 4-point read of the stored tone
    // played through the loop, in every buffer length.
    constexpr int32_t kOnset = 3;
    constexpr int32_t kHeard = 6000;
    for (const double ratio : {0.71, 1.37}) {
        SCOPED_TRACE(ratio);
        const LoopCase c{"", 1, ratio, 100, 2 * kPeriod + 43, 0};
        const Signal reference = PlayLoop(c, 512);
        const std::vector<float> stored = StoredTone(1, c.loopStart + c.loopLength + 600)[0];
        std::vector<float> played(size_t(kHeard) * 4);
        for (size_t i = 0; i < played.size(); ++i) {
            const auto end = size_t(c.loopStart + c.loopLength);
            played[i] = stored[i < end ? i : size_t(c.loopStart) + (i - size_t(c.loopStart)) % size_t(c.loopLength)];
        }
        const auto r = double(float(std::lround(ratio * double(kRate))) / kRate);
        const auto expected = [&](size_t k) { return sample_signals::LagrangeAt(played, double(k) * r); };
        const auto outputs = size_t(kHeard - kOnset);
        const CurveFit fit = FitToCurve(reference[0], size_t(kOnset), expected, outputs, outputs);
        EXPECT_NEAR(fit.gainDb, 0.0, 0.1);
        // The frame below the start read in place of the loop's end stands
        // near -30 dB.
        EXPECT_LT(fit.worstDb, -90.0) << "at output " << fit.worstAt;
        for (const uint32_t length : kLengths) {
            SCOPED_TRACE(length);
            const Signal heard = PlayLoop(c, length);
            ExpectSameBits(heard, reference, size_t(kHeard));
        }
    }
}

TEST_F(SpanReadHeard, AStreamedSampleRendersTheBitsHeldInMemory)
{
    for (const LoopCase& c : {kLoops[0], kLoops[2], kLoops[4]}) {
        SCOPED_TRACE(c.name);
        const Signal reference = PlayLoop(c, 512);
        ExpectSameBits(PlayLoop(c, 512, true), reference, size_t(kFrames));
        for (const uint32_t length : {17u, 441u}) {
            SCOPED_TRACE(length);
            ExpectSameBits(PlayLoop(c, length, true), reference, size_t(kFrames));
        }
    }
}

TEST_F(SpanReadHeard, AOneShotEndsOnTheFrameItsSampleRunsOut)
{
    constexpr int32_t kSampleFrames = 3000;
    constexpr int32_t kOnset = 5;
    for (const double ratio : {0.71, 1.37, 2.03}) {
        SCOPED_TRACE(ratio);
        const auto play = [&](uint32_t length) {
            MakeZone(1, ratio, kSampleFrames, false);
            return Play({{kOnset, 0x90, 60, 100}}, 8000, int32_t(length));
        };
        const Signal reference = play(512);
        // Outputs at positions k x ratio below the sample's length sound.
        const auto outputs = size_t(std::ceil(double(kSampleFrames) / ratio));
        const size_t end = size_t(kOnset) + outputs;
        EXPECT_NEAR(PeakDb(reference[0], end - 2 * kPeriod, end), 20.0 * std::log10(0.5), 0.1);
        const auto heardEnd =
            std::find_if(reference[0].rbegin(), reference[0].rend(), [](float v) { return v != 0.0f; });
        EXPECT_LE(size_t(reference[0].rend() - heardEnd), end);
        EXPECT_GT(size_t(reference[0].rend() - heardEnd), end - size_t(kPeriod / 2));
        for (const uint32_t length : kLengths) {
            SCOPED_TRACE(length);
            ExpectSameBits(play(length), reference, 8000);
        }
    }
}

TEST_F(SpanReadHeard, ANoteReleasedInItsOwnBufferLeavesItsLoopAndFadesOutOnTime)
{
    // A one-period loop held until release, passed many times before the
    // note-off in the note's own buffer; the release fade is 10 ms.
    constexpr int32_t kOn = 7;
    constexpr int32_t kOff = 300;
    constexpr auto kFade = size_t(kRate * 0.010f);
    const auto play = [&](uint32_t length) {
        BZone* zone = MakeZone(1, 1.37, 4000, false);
        BLoop& loop = *zone->loops.GetLoop(0);
        loop.start = loop.liveStart = 16;
        loop.length = loop.liveLength = kPeriod;
        loop.mode = BLoop::kModeUntilRelease;
        zone->loops.SetLoopCount(1);
        return Play({{kOn, 0x90, 60, 100}, {kOff, 0x80, 60, 0}}, 4000, int32_t(length));
    };
    const Signal reference = play(512);
    EXPECT_NEAR(PeakDb(reference[0], kOn + 100, kOff), 20.0 * std::log10(0.5), 0.1);
    const auto heardEnd = std::find_if(reference[0].rbegin(), reference[0].rend(), [](float v) { return v != 0.0f; });
    const auto last = size_t(reference[0].rend() - heardEnd) - 1;
    EXPECT_LT(last, size_t(kOff) + kFade);
    EXPECT_GE(last, size_t(kOff) + kFade - 4);
    for (const uint32_t length : {441u, 301u, 100u, 17u}) {
        SCOPED_TRACE(length);
        ExpectSameBits(play(length), reference, 4000);
    }
}

TEST_F(SpanReadHeard, EveryOutputAcrossBlockEdgesIsTheReadOfTheStoredSample)
{
    // Ratios below, near and above 1 put the edges at ever other fractions.
    ExpectEdgeReadsOfTheStoredTone(1, {0.71, 1.003, 1.37, 2.03, 3.7});
}

TEST_F(SpanReadHeard, BothChannelsOfAStereoSampleReadTheirOwnFramesAcrossBlockEdges)
{
    // Each channel's frames are copied across an edge on their own: a
    // channel read from the other's copy, or from the wrong frame, stands out
    // at the edges.
    ExpectEdgeReadsOfTheStoredTone(2, {1.003, 2.03});
}

// Voices whose blocks cross the sample's block edges inside a host buffer.
// A streamed sample's voice reads every block through the span reader; held
// in memory, the same voice crosses the edges on the block's direct path.
// Both give the same bits at every buffer length.
struct EdgeCase {
    const char* name;
    int32_t channels;
    double ratio;
    int32_t frames;
    int32_t loopStart, loopLength;
    bool reversed;
};

constexpr EdgeCase kEdges[] = {
    {"forward, slow", 1, 0.71, 6 * kBlock + 77, 0, 0, false},
    {"forward, near 1", 1, 1.003, 6 * kBlock + 77, 0, 0, false},
    {"forward, fast, stereo", 2, 2.03, 12 * kBlock + 77, 0, 0, false},
    {"looped over three edges", 1, 1.37, 5 * kBlock + 600, 700, 3 * kBlock + 13, false},
    {"looped on edges, stereo", 2, 0.71, 6 * kBlock, 2 * kBlock, 3 * kBlock, false},
    {"reversed", 1, 1.37, 6 * kBlock + 77, 0, 0, true},
    {"ending 3 frames past an edge", 1, 1.37, 6 * kBlock + 3, 0, 0, false},
    {"ending 1 frame before an edge", 2, 0.71, 6 * kBlock - 1, 0, 0, false},
};

TEST_F(SpanReadHeard, BlocksCrossingSampleBlockEdgesReadTheBitsOfTheSpanReader)
{
    constexpr int32_t kOnset = 5;
    constexpr int32_t kHeard = 12000;
    const auto playCase = [&](const EdgeCase& c, uint32_t length, bool streamed,
                              const std::function<void(int32_t)>& before) {
        BZone* zone = MakeZone(c.channels, c.ratio, c.frames, streamed);
        if (c.loopLength > 0) {
            BLoop& loop = *zone->loops.GetLoop(0);
            loop.start = loop.liveStart = c.loopStart;
            loop.length = loop.liveLength = c.loopLength;
            loop.mode = BLoop::kModeUntilEnd;
            zone->loops.SetLoopCount(1);
        }
        Group().reverse = c.reversed ? 1 : 0;
        return Play({{kOnset, 0x90, 60, 100}}, kHeard, int32_t(length), before);
    };
    for (const EdgeCase& c : kEdges) {
        SCOPED_TRACE(c.name);
        const auto play = [&](uint32_t length, bool streamed) { return playCase(c, length, streamed, {}); };
        const Signal reference = play(512, true);
        // It sounds, at the tone's level, and a one-shot ends.
        EXPECT_NEAR(PeakDb(reference[0], kOnset, kOnset + 2000), 20.0 * std::log10(0.5), 0.2);
        if (c.loopLength == 0) {
            const auto end = size_t(kOnset) + size_t(std::ceil(double(c.frames) / c.ratio));
            ASSERT_LT(end, size_t(kHeard));
            EXPECT_TRUE(std::all_of(reference[0].begin() + long(end + 1), reference[0].end(),
                                    [](float v) { return v == 0.0f; }));
        }
        for (const uint32_t length : kLengths) {
            SCOPED_TRACE(length);
            ExpectSameBits(play(length, false), reference, size_t(kHeard));
        }
        ExpectSameBits(play(17, true), reference, size_t(kHeard));
    }

    // The device's rate moves while a looped note holds: the read ratio
    // changes inside the held span, and the held sample still gives the
    // streamed one's bits. The switch comes with the first buffer from frame
    // 4000 on, so each length is compared with the streamed voice at its own.
    constexpr int32_t kSwitchFrom = 4000;
    const EdgeCase& looped = kEdges[4];
    SCOPED_TRACE(looped.name);
    for (const uint32_t length : kLengths) {
        SCOPED_TRACE(length);
        int32_t switchedAt = -1;
        const auto switchRate = [&](int32_t at) {
            if (switchedAt < 0 && at >= kSwitchFrom) {
                ChangeDeviceRate(44100.0f);
                switchedAt = at;
            }
        };
        const Signal streamed = playCase(looped, length, true, switchRate);
        ASSERT_GE(switchedAt, kSwitchFrom);
        const size_t after = size_t(switchedAt);
        switchedAt = -1;
        const Signal held = playCase(looped, length, false, switchRate);
        // It sounds on at the tone's level after the switch.
        EXPECT_NEAR(PeakDb(held[0], after + 200, after + 2200), 20.0 * std::log10(0.5), 0.2);
        ExpectSameBits(held, streamed, size_t(kHeard));
    }
}

TEST_F(SpanReadHeard, ACountedLoopPlaysItsPassesThenRunsToTheSampleEnd)
{
    // The last pass reads on past the loop end into the tail, then the
    // sample ends: the frame it ends on counts every pass.
    constexpr int32_t kOnset = 3;
    constexpr int32_t kLoopStart = 700;
    constexpr int32_t kLoopLength = 5 * kPeriod;
    constexpr int32_t kSampleFrames = kLoopStart + kLoopLength + 900;
    for (const int32_t passes : {1, 3}) {
        for (const double ratio : {0.71, 1.37}) {
            SCOPED_TRACE(testing::Message() << passes << " passes at " << ratio);
            const auto play = [&](uint32_t length) {
                BZone* zone = MakeZone(1, ratio, kSampleFrames, false);
                BLoop& loop = *zone->loops.GetLoop(0);
                loop.start = loop.liveStart = kLoopStart;
                loop.length = loop.liveLength = kLoopLength;
                loop.count = passes;
                loop.mode = BLoop::kModeUntilEnd;
                zone->loops.SetLoopCount(1);
                return Play({{kOnset, 0x90, 60, 100}}, 12000, int32_t(length));
            };
            const Signal reference = play(512);
            const auto r = double(float(std::lround(ratio * double(kRate))) / kRate);
            const auto end =
                size_t(kOnset) + size_t(std::ceil(double(kSampleFrames + (passes - 1) * kLoopLength) / r));
            EXPECT_NEAR(PeakDb(reference[0], end - 2 * kPeriod, end), 20.0 * std::log10(0.5), 0.1);
            const auto heardEnd =
                std::find_if(reference[0].rbegin(), reference[0].rend(), [](float v) { return v != 0.0f; });
            EXPECT_LE(size_t(reference[0].rend() - heardEnd), end);
            EXPECT_GT(size_t(reference[0].rend() - heardEnd), end - size_t(kPeriod / 2));
            for (const uint32_t length : kLengths) {
                SCOPED_TRACE(length);
                ExpectSameBits(play(length), reference, 12000);
            }
        }
    }
}

TEST_F(SpanReadHeard, ARetunedNoteReadsAtItsNewRatioFromTheNextBuffer)
{
    // A long one-shot retuned between two host buffers, inside a sample
    // block: every output after is the stored sample read on from where the
    // position stood at the new step, in every buffer length.
    constexpr int32_t kSampleFrames = 16 * kBlock + 77;
    constexpr int32_t kOnset = 9;
    constexpr int32_t kRetune = 3000;
    constexpr float kTune = 1.5f;
    const std::vector<float> stored = StoredTone(1, kSampleFrames)[0];
    for (const double ratio : {0.71, 1.37}) {
        for (const uint32_t length : {1u, 17u, 33u, 100u, 441u, 512u}) {
            SCOPED_TRACE(testing::Message() << "ratio " << ratio << ", buffers of " << length);
            BZone* zone = MakeZone(1, ratio, kSampleFrames, false);
            int32_t retuned = -1;
            const Signal heard = Play({{kOnset, 0x90, 60, 100}}, 12000, int32_t(length), [&](int32_t at) {
                if (retuned < 0 && at >= kRetune) {
                    zone->zoneTune = kTune;
                    retuned = at;
                }
            });
            ASSERT_GE(retuned, kRetune);
            // The ratios as the voice works them out: the sample's rate, then the tune.
            const float r = float(std::lround(ratio * double(kRate))) / kRate;
            const auto tuned = double(r * kTune);
            const auto change = size_t(retuned - kOnset);
            const auto expected = [&](size_t k) {
                const double at =
                    k < change ? double(k) * double(r) : double(change) * double(r) + double(k - change) * tuned;
                return sample_signals::LagrangeAt(stored, at);
            };
            const auto outputs = size_t(double(change) + (double(kSampleFrames - 8) - double(change) * r) / tuned);
            ASSERT_LT(kOnset + outputs, heard[0].size());
            const CurveFit fit = FitToCurve(heard[0], size_t(kOnset), expected, change, outputs);
            EXPECT_NEAR(fit.gainDb, 0.0, 0.1);
            // One output at the old step would stand near -40 dB.
            EXPECT_LT(fit.worstDb, -90.0) << "at output " << fit.worstAt;
        }
    }
}

TEST_F(SpanReadHeard, ALoopMovedWhileANoteHoldsIsHeardFromTheNextBuffer)
{
    // The loop of a held note moved between two host buffers to three
    // quarters of a period near the sample's start, behind the position: the
    // voice wraps into it at once and sounds its pitch, not the tone's.
    const LoopCase c = kLoops[0];
    constexpr int32_t kMove = 6000;
    for (const uint32_t length : {1u, 17u, 33u, 100u, 441u, 512u}) {
        SCOPED_TRACE(length);
        BZone* zone = MakeZone(c.channels, c.ratio, c.loopStart + c.loopLength + 600, false);
        BLoop& loop = *zone->loops.GetLoop(0);
        loop.start = loop.liveStart = c.loopStart;
        loop.length = loop.liveLength = c.loopLength;
        loop.mode = BLoop::kModeUntilEnd;
        zone->loops.SetLoopCount(1);
        int32_t moved = -1;
        const Signal heard = Play({{3, 0x90, 60, 100}}, kMove + 5000, int32_t(length), [&](int32_t at) {
            if (moved < 0 && at >= kMove) {
                loop.liveStart = 64;
                loop.liveLength = 3 * kPeriod / 4;
                moved = at;
            }
        });
        ASSERT_GE(moved, 0);
        const double hz = c.ratio * double(kRate) / double(kPeriod);
        EXPECT_NEAR(sample_signals::PeakFrequency(heard[0], size_t(moved) - 4096, 4096, double(kRate)) / hz, 1.0,
                    0.002);
        EXPECT_NEAR(sample_signals::PeakFrequency(heard[0], size_t(moved) + 64, 4096, double(kRate)) / hz,
                    4.0 / 3.0, 0.004);
    }
}

} // namespace span_read_heard

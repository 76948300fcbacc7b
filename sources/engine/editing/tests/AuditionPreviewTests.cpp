// Auditions of a zone heard through the host's render entry: what each kind
// plays of a ramp sample (so every output value names the frame it came
// from), at the preview volume, and how a start, a stop and the end of the
// voice move the preview along.

#include "engine/editing/AuditionPreview.h"
#include "engine/processing/BEngineRenderState.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace audition_preview_test {

using Request = BEngineRenderState::PreviewRequest;

constexpr int32_t kFrames = 4000;
constexpr float kVolume = 0.25f;

// Frame f of the sample holds (f + 1) / 8192.
sample_signals::Signal Ramp()
{
    sample_signals::Signal s(1, std::vector<float>(kFrames));
    for (int32_t f = 0; f < kFrames; ++f)
        s[0][size_t(f)] = float(f + 1) / 8192.0f;
    return s;
}

class AuditionPreview : public engine_test::HostedGroupTest {
protected:
    void SetUp() override
    {
        HostedGroupTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        zone_ = AddZone(Ramp());
        ASSERT_NE(zone_, nullptr);
        zone_->slices = SliceTable({{0, 0.0f, 0}, {480, 480.0f, 0}, {960, 960.0f, 0}, {kFrames, float(kFrames), 0}},
                                   kFrames);
        rack_->GetVoiceRenderer().SetPreviewVolume(kVolume);
    }
    BEngine& Engine() { return *rack_; }
    int32_t State() { return rack_->GetRenderState().preview.state.load(); }

    // The sample frame each output frame came from, -1 where it is silent.
    std::vector<int32_t> Frames(uint32_t length, size_t frames)
    {
        const std::vector<float> left = RenderLeft(frames, length);
        std::vector<int32_t> out;
        for (float v : left)
            out.push_back(v == 0.0f ? -1 : int32_t(std::lround(v / kVolume * 8192.0f)) - 1);
        return out;
    }

    BZone* zone_ = nullptr;
};

// The played sample frames without the silence around them.
std::vector<int32_t> Sounding(const std::vector<int32_t>& frames)
{
    std::vector<int32_t> out;
    for (int32_t f : frames)
        if (f >= 0)
            out.push_back(f);
    return out;
}

std::vector<int32_t> FrameRun(int32_t first, int32_t end)
{
    std::vector<int32_t> out;
    for (int32_t f = first; f < end; ++f)
        out.push_back(f);
    return out;
}

TEST_F(AuditionPreview, EachKindPlaysItsPartOfTheSampleAtThePreviewVolume)
{
    struct Case {
        const char* what;
        int32_t kind, number;
        std::vector<int32_t> played; // the first frames heard
        bool toTheEnd;               // and nothing after them
    };
    const std::vector<Case> cases = {
        {"the zone's window", preview_kind::kZone, -1, FrameRun(0, kFrames), true},
        {"a slice", preview_kind::kSlice, 1, FrameRun(480, 960), true},
        {"the cursor on without a selection", preview_kind::kSelection, -1, FrameRun(3000, kFrames), true},
        {"a slice looped", preview_kind::kSliceLooped, 0, [] {
             std::vector<int32_t> twice = FrameRun(0, 480);
             const std::vector<int32_t> again = FrameRun(0, 480);
             twice.insert(twice.end(), again.begin(), again.end());
             return twice;
         }(), false},
    };
    zone_->editCursor = 3000;
    for (uint32_t length : {1u, 17u, 441u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " in buffers of " << length);
            StartZonePreview(Engine(), 0, 0, c.kind, c.number);
            ASSERT_EQ(State(), Request::kStart);
            const std::vector<int32_t> heard = Sounding(Frames(length, kFrames + 1000));
            ASSERT_GE(heard.size(), c.played.size());
            EXPECT_EQ(std::vector<int32_t>(heard.begin(), heard.begin() + long(c.played.size())), c.played);
            if (c.toTheEnd) {
                EXPECT_EQ(heard.size(), c.played.size());
                EXPECT_EQ(State(), Request::kEnded);
            } else {
                EXPECT_EQ(State(), Request::kPlaying);
                EXPECT_EQ(StopPreview(Engine(), false), Request::kStop);
                Frames(length, 1000);
                EXPECT_EQ(State(), Request::kEnded);
            }
        }
    }
}

TEST_F(AuditionPreview, AStartWhileOnePlaysIsIgnoredAndAStopFadesItOut)
{
    StartZonePreview(Engine(), 0, 0, preview_kind::kSliceLooped, 0);
    Frames(100, 300);
    ASSERT_EQ(State(), Request::kPlaying);
    const int32_t start = rack_->GetRenderState().preview.startFrame;
    StartZonePreview(Engine(), 0, 0, preview_kind::kSlice, 2);
    EXPECT_EQ(State(), Request::kPlaying);
    EXPECT_EQ(rack_->GetRenderState().preview.startFrame, start);
    EXPECT_FALSE(IsPreviewIdle(Engine()));

    // Asked to stop, it fades out over 10 ms (441 frames) and is gone.
    EXPECT_EQ(StopPreview(Engine(), false), Request::kStop);
    const std::vector<float> fade = RenderLeft(1000, 100);
    EXPECT_GT(std::fabs(fade[0]), 0.0f);
    for (size_t i = 500; i < fade.size(); ++i)
        ASSERT_EQ(fade[i], 0.0f) << i;
    EXPECT_EQ(State(), Request::kEnded);
    EXPECT_TRUE(IsPreviewIdle(Engine()));
    EXPECT_EQ(StopPreview(Engine(), false), 0);

    StartZonePreview(Engine(), 0, 0, preview_kind::kSlice, 2);
    EXPECT_EQ(State(), Request::kStart);
    EXPECT_EQ(Sounding(Frames(441, 5000)), FrameRun(960, kFrames));
}

TEST_F(AuditionPreview, AWaitingStopGivesUpWhenNoBlockRendersAndTheNextBlockEndsTheVoice)
{
    StartZonePreview(Engine(), 0, 0, preview_kind::kSliceLooped, 1);
    Frames(33, 200);
    ASSERT_EQ(State(), Request::kPlaying);
    // Nothing renders here: the wait ends rather than spinning for ever.
    EXPECT_EQ(StopPreview(Engine(), true), 0);
    EXPECT_EQ(State(), Request::kStop);
    Frames(33, 1000);
    EXPECT_EQ(State(), Request::kEnded);
    EXPECT_EQ(StopPreview(Engine(), true), 0);
}

TEST_F(AuditionPreview, WhatCannotBePlayedArmsNothing)
{
    struct Case {
        const char* what;
        int32_t program, zone, kind, number;
    } cases[] = {
        {"no such instrument", 128, 0, preview_kind::kZone, -1},
        {"a negative instrument", -1, 0, preview_kind::kZone, -1},
        {"no such zone", 0, 1, preview_kind::kZone, -1},
        {"a negative zone", 0, -1, preview_kind::kZone, -1},
        {"the last boundary is no slice", 0, 0, preview_kind::kSlice, 3},
        {"a negative slice", 0, 0, preview_kind::kSliceLooped, -1},
        {"loop 8", 0, 0, preview_kind::kLoopOnce, 8},
        {"an empty selection looped", 0, 0, preview_kind::kSelectionLooped, -1},
        {"kind 7", 0, 0, 7, 0},
    };
    for (const Case& c : cases) {
        StartZonePreview(Engine(), c.program, c.zone, c.kind, c.number);
        EXPECT_EQ(State(), Request::kIdle) << c.what;
    }
    EXPECT_EQ(Sounding(Frames(17, 500)), std::vector<int32_t>());
    // While the engine is held nothing starts.
    rack_->LockProcessing(false);
    StartZonePreview(Engine(), 0, 0, preview_kind::kZone, -1);
    EXPECT_EQ(State(), Request::kIdle);
    EXPECT_EQ(StopPreview(Engine(), true), 1);
    rack_->UnlockProcessing();
}

} // namespace audition_preview_test

namespace audition_preview_test {

TEST_F(AuditionPreview, AWaitingStopWhileBlocksRenderReturnsOnceTheVoiceHasGone)
{
    StartZonePreview(Engine(), 0, 0, preview_kind::kSliceLooped, 0);
    Frames(100, 300);
    ASSERT_EQ(State(), Request::kPlaying);
    std::atomic<bool> rendering{true};
    std::thread audio([&] {
        while (rendering.load())
            host_->renderBuffer(100);
    });
    const int32_t depth = StopPreview(Engine(), true);
    const int32_t after = State();
    rendering = false;
    audio.join();
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(after, Request::kEnded);
    StartZonePreview(Engine(), 0, 0, preview_kind::kSlice, 1);
    EXPECT_EQ(State(), Request::kStart);
}

} // namespace audition_preview_test

namespace audition_preview_test {

TEST(FilePreviewFit, BeatsAreHalvedOrDoubledTowardsTheEngineTempoAndNothingDividesByZero)
{
    struct Case {
        const char* what;
        double engineTempo, lengthMs;
        int32_t fileBeats;
        double fileTempo;
        int32_t halvedBeats, beats;
        double stretch;
    } cases[] = {
        // 2 s of 4 beats at 120 BPM.
        {"the engine's tempo", 120, 2000, 4, 120, 4, 4, 1.0},
        {"twice the engine tempo: half the beats, natural speed", 60, 2000, 4, 120, 2, 2, 1.0},
        {"a third of it: twice the beats", 360, 2000, 4, 120, 8, 8, 1.5},
        {"1.5 times is kept", 80, 2000, 4, 120, 4, 4, 2.0 / 3.0},
        {"below 0.1 BPM 120 is used", 0.05, 2000, 4, 120, 2, 1, 4.0},
        {"no length and no beats", 120, 0, 0, 120, 0, 1, 1.0},
        {"no length", 120, 0, 3, 120, 3, 1, 1.0},
        {"no engine tempo at all", 0, 2000, 4, 120, 4, 0, 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FilePreviewFit fit = FitFilePreview(c.engineTempo, c.lengthMs, c.fileBeats, c.fileTempo);
        EXPECT_EQ(fit.fileBeats, c.halvedBeats);
        EXPECT_EQ(fit.beats, c.beats);
        EXPECT_NEAR(fit.stretch, c.stretch, 1e-9);
        EXPECT_TRUE(std::isfinite(fit.stretch));
    }
}

} // namespace audition_preview_test

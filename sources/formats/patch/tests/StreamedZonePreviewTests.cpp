// Auditions of a zone whose sample streams from disk, heard through the
// host's render entry: the preview starts where it was asked, deep past the
// zone's own preload, at the sample's pitch and level.

#include "engine/editing/AuditionPreview.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/processing/BEngineRenderState.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "formats/files/BPath.h"
#include "formats/patch/SamplePoolLoader.h"
#include "formats/patch/tests/StreamPageWait.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace streamed_zone_preview_test {

constexpr int32_t kFrames = 60000;
constexpr int32_t kCursor = 30000;
constexpr int64_t kPreload = 4096;
constexpr float kVolume = 0.5f;
// No whole number of its periods spans fewer than 630000 frames: each
// stretch of the file is found at one place only.
constexpr double kFrequency = 1000.37;
constexpr double kLevel = 0.5;

class StreamedZonePreview : public engine_test::HostedGroupTest {
protected:
    void SetUp() override
    {
        HostedGroupTest::SetUp();
        InstallSamplePoolLoader();
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        rack_->GetVoiceRenderer().SetPreviewVolume(kVolume);
        path_ = sample_signals::TestWavPath();
        ASSERT_NO_FATAL_FAILURE(
            sample_signals::WriteWav(path_, sample_signals::Sine(kFrames, 44100.0, kFrequency, kLevel), 44100));
        int32_t rate = 0;
        ASSERT_NO_FATAL_FAILURE(sample_signals::ReadWav(path_, file_, rate));
        const int32_t index = program_->AddZone(0);
        zone_ = program_->GetZone(index);
        ASSERT_NE(zone_, nullptr);
    }
    // The zone's sample streamed with `preload` bytes resident: at its start,
    // or at its end (negative) as a group playing backwards has it.
    void Stream(int64_t preload)
    {
        BSampleRequest request;
        request.SetDefaults();
        request.streaming = 1;
        request.preloadSize = preload;
        int32_t status = -1;
        ASSERT_TRUE(BSamplePool::Get().AcquireSample(zone_, BPath::FromFileSystemPath(path_), &request, false,
                                                      nullptr, &status));
        ASSERT_TRUE(zone_->IsSampleStreamed());
    }
    // Renders `frames` in buffers of `length`, the disk keeping up.
    std::vector<float> Heard(size_t frames, uint32_t length)
    {
        const BSample* heard = rack_->GetRenderState().preview.sample;
        EXPECT_NE(heard, nullptr);
        if (heard == nullptr)
            return {};
        // What the voice asks of the disk is there before the next buffer, as
        // a disk keeping up with playback would have it.
        return Render(frames, length, [&](size_t) { stream_page_wait::WaitForHeldPages(*heard); })[0];
    }
    static size_t Onset(const std::vector<float>& left)
    {
        size_t onset = 0;
        while (onset < left.size() && left[onset] == 0.0f)
            ++onset;
        return onset;
    }
    void TearDown() override
    {
        StopPreview(*rack_, true);
        HostedGroupTest::TearDown();
        std::filesystem::remove(path_);
    }

    // The sample frame the heard stretch starting at `at` begins with: the
    // file's frame whose next 441 frames match it, -1 when none does.
    int32_t HeardFrame(const std::vector<float>& left, size_t at) const
    {
        constexpr size_t kSpan = 441;
        if (left.size() < at + kSpan)
            return -1;
        const std::vector<float>& data = file_[0];
        for (size_t p = 0; p + kSpan <= data.size(); ++p) {
            size_t i = 0;
            while (i < kSpan && std::fabs(left[at + i] - data[p + i] * kVolume) < 1e-5f)
                ++i;
            if (i == kSpan)
                return int32_t(p);
        }
        return -1;
    }

    std::filesystem::path path_;
    sample_signals::Signal file_;
    BZone* zone_ = nullptr;
};

TEST_F(StreamedZonePreview, TheCursorsAuditionIsHeardFromItsFrameAtTheSamplesPitchAndLevel)
{
    zone_->editCursor = kCursor;
    for (const int64_t preload : {kPreload, -kPreload}) {
        ASSERT_NO_FATAL_FAILURE(Stream(preload));
        const BSamplePoolItem* own = zone_->GetSample();
        for (const uint32_t length : {17u, 441u}) {
            SCOPED_TRACE(testing::Message() << "preload " << preload << ", buffers of " << length);
            const uint32_t failuresBefore = rack_->GetVoiceRenderFailures(false);
            StartZonePreview(*rack_, 0, 0, preview_kind::kSelection, -1);
            ASSERT_EQ(rack_->GetRenderState().preview.state.load(), BEngineRenderState::PreviewRequest::kStart);
            const std::vector<float> left = Heard(size_t(kFrames - kCursor + 1000), length);
            const size_t onset = Onset(left);
            EXPECT_LT(onset, 4u);
            const int32_t frame = HeardFrame(left, onset);
            EXPECT_GE(frame, kCursor);
            EXPECT_LT(frame, kCursor + 4);
            // Well past the preload, read from the disk.
            EXPECT_NEAR(sample_signals::PeakFrequency(left, 20000, 8192, 44100.0), kFrequency, 1.0);
            EXPECT_NEAR(sample_signals::PeakDb(left, 20000, 29000), 20.0 * std::log10(kLevel * kVolume), 0.1);
            EXPECT_EQ(HeardFrame(left, 20000), frame + 20000);
            EXPECT_EQ(rack_->GetVoiceRenderFailures(false), failuresBefore);
            // Played to the sample's end, the preview is over: the next one starts.
            EXPECT_LT(sample_signals::PeakDb(left, left.size() - 500, left.size()), -120.0);
            EXPECT_TRUE(IsPreviewIdle(*rack_));
            // The zone plays its own sample still, its preload where it was.
            EXPECT_EQ(zone_->GetSample(), own);
            EXPECT_EQ(own->info.readAheadSize, preload);
        }
    }
}

// A looped selection deep in the sample goes round from its start again
// and again, and stops on request within the 10 ms fade.
TEST_F(StreamedZonePreview, ALoopedSelectionPastThePreloadRepeatsUntilStopped)
{
    constexpr int32_t kLength = 4410;
    ASSERT_NO_FATAL_FAILURE(Stream(kPreload));
    zone_->editSelectionStart = kCursor;
    zone_->editSelectionLength = kLength;
    for (const uint32_t length : {17u, 441u}) {
        SCOPED_TRACE(testing::Message() << "buffers of " << length);
        const uint32_t failuresBefore = rack_->GetVoiceRenderFailures(false);
        StartZonePreview(*rack_, 0, 0, preview_kind::kSelectionLooped, -1);
        const std::vector<float> left = Heard(size_t(4 * kLength), length);
        const size_t onset = Onset(left);
        EXPECT_LT(onset, 4u);
        const int32_t frame = HeardFrame(left, onset);
        EXPECT_EQ(frame, kCursor);
        for (size_t round = 1; round < 3; ++round)
            EXPECT_EQ(HeardFrame(left, onset + round * kLength), frame) << "round " << round;
        EXPECT_EQ(rack_->GetVoiceRenderFailures(false), failuresBefore);
        EXPECT_EQ(StopPreview(*rack_, false), BEngineRenderState::PreviewRequest::kStop);
        const std::vector<float> after = Render(2000, length)[0];
        EXPECT_LT(sample_signals::PeakDb(after, 441 + length, after.size()), -120.0);
        EXPECT_TRUE(IsPreviewIdle(*rack_));
    }
}

} // namespace streamed_zone_preview_test

// Auditions of a zone whose sample streams from disk, heard through the
// host's render entry: the preview starts where it was asked, deep past the
// zone's own preload, at the sample's pitch and level.

#include "engine/editing/AuditionPreview.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BStreamPage.h"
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
        rack_->SetPreviewVolume(kVolume);
        path_ = sample_signals::TestWavPath();
        ASSERT_NO_FATAL_FAILURE(
            sample_signals::WriteWav(path_, sample_signals::Sine(kFrames, 44100.0, kFrequency, kLevel), 44100));
        int32_t rate = 0;
        ASSERT_NO_FATAL_FAILURE(sample_signals::ReadWav(path_, file_, rate));
        const int32_t index = program_->AddZone(0);
        zone_ = program_->GetZone(index);
        ASSERT_NE(zone_, nullptr);
        BSampleRequest request;
        request.SetDefaults();
        request.streaming = 1;
        request.preloadSize = kPreload;
        int32_t status = -1;
        ASSERT_TRUE(BSamplePool::Get().AcquireSample(zone_, BPath::FromFileSystemPath(path_), &request, false,
                                                      nullptr, &status));
        ASSERT_TRUE(zone_->IsSampleStreamed());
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

// Mean frequency from rising zero crossings.
double Frequency(const std::vector<float>& v, double rate)
{
    std::vector<size_t> rising;
    for (size_t i = 1; i < v.size(); ++i)
        if (v[i - 1] < 0.0f && v[i] >= 0.0f)
            rising.push_back(i);
    if (rising.size() < 3)
        return 0;
    return rate * double(rising.size() - 1) / double(rising.back() - rising.front());
}

TEST_F(StreamedZonePreview, TheCursorsAuditionIsHeardFromItsFrameAtTheSamplesPitchAndLevel)
{
    zone_->editCursor = kCursor;
    for (const uint32_t length : {17u, 441u}) {
        SCOPED_TRACE(testing::Message() << "buffers of " << length);
        const uint32_t failuresBefore = rack_->GetVoiceRenderFailures(false);
        StartZonePreview(*rack_, 0, 0, preview_kind::kSelection, -1);
        ASSERT_EQ(rack_->GetRenderState().preview.state.load(), BEngineRenderState::PreviewRequest::kStart);
        const BSample* heard = rack_->GetRenderState().preview.sample;
        ASSERT_NE(heard, nullptr);
        // What the voice asks of the disk is there before the next buffer, as
        // a disk keeping up with playback would have it.
        const sample_signals::Signal out = Render(size_t(kFrames - kCursor + 1000), length, [&](size_t) {
            stream_page_wait::WaitForHeldPages(*heard);
        });
        const std::vector<float>& left = out[0];
        size_t onset = 0;
        while (onset < left.size() && left[onset] == 0.0f)
            ++onset;
        EXPECT_LT(onset, 4u);
        const int32_t frame = HeardFrame(left, onset);
        EXPECT_GE(frame, kCursor);
        EXPECT_LT(frame, kCursor + 4);
        // The second half of what was heard, well past the preload.
        const std::vector<float> late(left.begin() + 20000, left.begin() + 29000);
        EXPECT_NEAR(Frequency(late, 44100.0), kFrequency, 2.0);
        EXPECT_NEAR(sample_signals::PeakDb(left, 20000, 29000), 20.0 * std::log10(kLevel * kVolume), 0.1);
        EXPECT_EQ(HeardFrame(left, 20000), frame + 20000);
        EXPECT_EQ(rack_->GetVoiceRenderFailures(false), failuresBefore);
        // Played to the sample's end, the preview is over: the next one starts.
        EXPECT_LT(sample_signals::PeakDb(left, left.size() - 500, left.size()), -120.0);
        EXPECT_TRUE(IsPreviewIdle(*rack_));
    }
}

} // namespace streamed_zone_preview_test

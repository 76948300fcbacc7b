// The browser's pre-listen of sample files through the host's render
// entry: a file the pool has never seen is read whole and heard at the
// preview volume, at its own pitch across a rate change; a loop of another
// loop tool is armed tempo-synced.

#include "engine/editing/AuditionPreview.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/tests/LoopChunkWriter.h"
#include "engine/processing/BEngineRenderState.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "formats/files/BPath.h"
#include "formats/patch/SamplePoolLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

namespace file_preview_test {

using Request = BEngineRenderState::PreviewRequest;

constexpr int32_t kFrames = 4000;
constexpr float kVolume = 0.25f;

BPath PathOf(const std::filesystem::path& file) { return BPath::FromFileSystemPath(file); }

// Frame f holds (f + 1) / 8192: each output value names its frame.
sample_signals::Signal Ramp()
{
    sample_signals::Signal s(1, std::vector<float>(kFrames));
    for (int32_t f = 0; f < kFrames; ++f)
        s[0][size_t(f)] = float(f + 1) / 8192.0f;
    return s;
}

std::vector<int32_t> FrameRun(int32_t first, int32_t end)
{
    std::vector<int32_t> out;
    for (int32_t f = first; f < end; ++f)
        out.push_back(f);
    return out;
}

class FilePreview : public engine_test::HostedGroupTest {
protected:
    void SetUp() override
    {
        HostedGroupTest::SetUp();
        InstallSamplePoolLoader();
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        rack_->SetPreviewVolume(kVolume);
    }
    BEngine& Engine() { return *rack_; }
    int32_t State() { return rack_->GetRenderState().preview.state.load(); }
    // The sample frames heard, silence left out.
    std::vector<int32_t> Sounding(uint32_t length, size_t frames)
    {
        std::vector<int32_t> out;
        for (float v : RenderLeft(frames, length))
            if (v != 0.0f)
                out.push_back(int32_t(std::lround(v / kVolume * 8192.0f)) - 1);
        return out;
    }
    std::filesystem::path WriteFile(const char* suffix, const sample_signals::Signal& signal, int32_t rate,
                                    const std::vector<std::string>& chunks = {})
    {
        const std::filesystem::path path = sample_signals::TestWavPath().replace_extension(std::string(suffix) + ".wav");
        sample_signals::WriteWav(path, signal, rate);
        if (!chunks.empty()) {
            std::ifstream in(path, std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in), {}};
            in.close();
            std::ofstream(path, std::ios::binary | std::ios::trunc) << loop_chunks::WithChunks(bytes, chunks, false);
        }
        return path;
    }
    // Frames between rising zero crossings of what sounds, averaged.
    static double Period(const std::vector<float>& out)
    {
        std::vector<size_t> rising;
        for (size_t i = 1; i < out.size(); ++i)
            if (out[i - 1] < 0.0f && out[i] >= 0.0f)
                rising.push_back(i);
        if (rising.size() < 3)
            return 0;
        return double(rising.back() - rising.front()) / double(rising.size() - 1);
    }
};

TEST_F(FilePreview, AFileIsHeardWholeAtThePreviewVolumeOnceAndAgainAfterItEnds)
{
    const BPath file = PathOf(WriteFile("ramp", Ramp(), 44100));
    for (uint32_t length : {1u, 17u, 33u, 441u}) {
        SCOPED_TRACE(testing::Message() << "buffers of " << length);
        ASSERT_TRUE(StartFilePreview(Engine(), file));
        EXPECT_EQ(State(), Request::kStart);
        // Asked again before a block has run: the first start stands.
        EXPECT_FALSE(StartFilePreview(Engine(), file));
        EXPECT_EQ(Sounding(length, kFrames + 500), FrameRun(0, kFrames));
        EXPECT_EQ(State(), Request::kEnded);
        EXPECT_TRUE(IsPreviewIdle(Engine()));
    }
}

TEST_F(FilePreview, AMissingOrDamagedFileArmsNothingAndKeepsTheEngineQuiet)
{
    const std::filesystem::path damaged = sample_signals::TestWavPath().replace_extension("damaged.wav");
    std::ofstream(damaged, std::ios::binary) << "RIFF\x10\0\0\0WAVEfmt ";
    for (const std::filesystem::path& path : {damaged, damaged.parent_path() / "no such file.wav"}) {
        SCOPED_TRACE(path.filename().string());
        EXPECT_FALSE(StartFilePreview(Engine(), PathOf(path)));
        EXPECT_EQ(State(), Request::kIdle);
        EXPECT_EQ(Sounding(17, 600), std::vector<int32_t>());
    }
    // While the engine is held nothing loads or starts.
    rack_->LockProcessing(false);
    EXPECT_FALSE(StartFilePreview(Engine(), PathOf(WriteFile("held", Ramp(), 44100))));
    EXPECT_EQ(State(), Request::kIdle);
    rack_->UnlockProcessing();
}

// A file read at its own rate: its pitch stays when the device's rate changes.
TEST_F(FilePreview, ASineKeepsItsPitchAcrossARateChange)
{
    sample_signals::Signal sine(1, std::vector<float>(44100));
    for (size_t f = 0; f < sine[0].size(); ++f)
        sine[0][f] = 0.5f * float(std::sin(2.0 * M_PI * 441.0 * double(f) / 44100.0));
    const BPath file = PathOf(WriteFile("sine", sine, 44100));
    for (float rate : {44100.0f, 48000.0f}) {
        SCOPED_TRACE(rate);
        if (rate != 44100.0f) {
            ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(rate));
        }
        ASSERT_TRUE(StartFilePreview(Engine(), file));
        const std::vector<float> out = RenderLeft(size_t(rate / 2), 100);
        EXPECT_NEAR(Period(out), double(rate) / 441.0, 0.05);
        float peak = 0;
        for (float v : out)
            peak = std::max(peak, std::fabs(v));
        EXPECT_NEAR(peak, 0.5f * kVolume, 0.002f);
        EXPECT_EQ(StopPreview(Engine(), false), Request::kStop);
        RenderLeft(1000, 100);
        EXPECT_EQ(State(), Request::kEnded);
    }
}

// A loop of another loop tool (slices and tempo in its chunks) is armed
// tempo-synced, fitted to the engine tempo.
TEST_F(FilePreview, ALoopFileIsArmedTempoSyncedWithItsBeatsFittedToTheEngineTempo)
{
    // 4000 frames at 44.1 kHz holding 4 beats: 2646 BPM, far above the engine's.
    const BPath loop = PathOf(WriteFile("loop", Ramp(), 44100,
                                        {loop_chunks::StrcChunk({0, 1000, 2000, 3000}), loop_chunks::AcidChunk(4, 4, 4)}));
    ASSERT_TRUE(StartFilePreview(Engine(), loop));
    EXPECT_EQ(State(), Request::kStartWithMachine);
    const Request& request = rack_->GetRenderState().preview;
    const FilePreviewFit fit = FitFilePreview(rack_->GetTempoBpm(), 4000.0 / 44.1, 4, 4.0 * 60.0 * 44100.0 / 4000.0);
    EXPECT_EQ(request.stretchBeats, fit.beats);
    EXPECT_DOUBLE_EQ(request.stretch, fit.stretch);
    EXPECT_EQ(request.syncFadeFrames, 99); // 2.25 ms at 44.1 kHz
    EXPECT_EQ(Sounding(33, kFrames + 500), FrameRun(0, kFrames));
    EXPECT_EQ(State(), Request::kEnded);
}

} // namespace file_preview_test

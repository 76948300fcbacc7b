// The browser's pre-listen of sample files through the host's render
// entry: a file the pool has never seen is read whole and heard at the
// preview volume, at its own pitch across a rate change; a loop of another
// loop tool is armed tempo-synced.

#include "engine/editing/AuditionPreview.h"
#include "engine/editing/InstrumentSettingsEdits.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/tests/LoopChunkWriter.h"
#include "engine/patch/tests/ZeroXGridTestFile.h"
#include "engine/processing/BEngineRenderState.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "formats/files/BPath.h"
#include "formats/patch/SamplePoolLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        rack_->GetVoiceRenderer().SetPreviewVolume(kVolume);
    }
    void TearDown() override
    {
        HostedGroupTest::TearDown();
        for (const std::filesystem::path& path : written_)
            std::filesystem::remove(path);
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
        const std::filesystem::path path = TestFile(suffix);
        sample_signals::WriteWav(path, signal, rate);
        if (!chunks.empty()) {
            std::ifstream in(path, std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in), {}};
            in.close();
            std::ofstream(path, std::ios::binary | std::ios::trunc) << loop_chunks::WithChunks(bytes, chunks, false);
        }
        return path;
    }
    // A file of this test's own, removed when it ends.
    std::filesystem::path TestFile(const std::string& suffix, const std::string& extension = ".wav")
    {
        written_.push_back(sample_signals::TestWavPath().replace_extension(suffix + extension));
        return written_.back();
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

private:
    std::vector<std::filesystem::path> written_;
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
    const std::filesystem::path damaged = TestFile("damaged");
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
    ASSERT_NE(request.stretcher, nullptr);
    // Played through the kit at its longest stretch (ten times the file),
    // it sounds well past the file's own length and then ends.
    const std::vector<float> out = RenderLeft(kFrames * 12, 441);
    const auto last = std::find_if(out.rbegin(), out.rend(), [](float v) { return std::fabs(v) > 1e-3f; });
    EXPECT_GT(out.rend() - last, 4 * kFrames);
    EXPECT_EQ(State(), Request::kEnded);
}

// A loop of four beats at 120 BPM, each beat a burst of 1 kHz, heard at a
// host tempo of 100 through the stretch kit: its beats fall 0.6 s apart at
// the device's rate, at their own pitch, however the host cuts its buffers.
class SyncedFilePreview : public FilePreview {
protected:
    static constexpr int32_t kBeatFrames = 22050;
    void SetUp() override
    {
        FilePreview::SetUp();
        // The host's clock sets the engine tempo; a buffer takes it up.
        host_->getMasterClock()->tempo = 100.0f;
        RenderLeft(17, 17);
    }
    static sample_signals::Signal Beats()
    {
        sample_signals::Signal s(1, std::vector<float>(4 * kBeatFrames));
        for (int32_t beat = 0; beat < 4; ++beat)
            for (int32_t f = 0; f < 2205; ++f)
                s[0][size_t(beat * kBeatFrames + f)] =
                    0.5f * float(std::exp(-double(f) / 441.0) * std::sin(2.0 * M_PI * 1000.0 * f / 44100.0));
        return s;
    }
    // First frames above a tenth of the burst's level after at least 0.1 s below it.
    static std::vector<int64_t> Onsets(const std::vector<float>& out, double rate)
    {
        std::vector<int64_t> onsets;
        int64_t quiet = int64_t(rate);
        for (size_t i = 0; i < out.size(); ++i) {
            if (std::fabs(out[i]) < 0.1f * 0.5f * kVolume) {
                ++quiet;
                continue;
            }
            if (quiet > int64_t(rate * 0.1))
                onsets.push_back(int64_t(i));
            quiet = 0;
        }
        return onsets;
    }
};

TEST_F(SyncedFilePreview, BeatsFallOnTheEngineTempoAtTheirOwnPitch)
{
    const BPath loop = PathOf(WriteFile("beats", Beats(), 44100,
                                        {loop_chunks::StrcChunk({0, 22050, 44100, 66150}), loop_chunks::AcidChunk(4, 4, 4)}));
    ASSERT_FLOAT_EQ(rack_->GetTempoBpm(), 100.0f);
    for (float rate : {44100.0f, 48000.0f}) {
        if (rate != 44100.0f) {
            ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(rate));
        }
        const double beat = 0.6 * rate;
        std::vector<float> heard;
        for (uint32_t length : {17u, 441u}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, buffers of " << length);
            ASSERT_TRUE(StartFilePreview(Engine(), loop));
            ASSERT_EQ(State(), Request::kStartWithMachine);
            const std::vector<float> out = RenderLeft(size_t(4.5 * beat), length);
            EXPECT_EQ(State(), Request::kEnded);
            const std::vector<int64_t> onsets = Onsets(out, rate);
            ASSERT_EQ(onsets.size(), 4u);
            // In time with the start; each beat within 2.4 ms (the kit
            // places transients to a few of its hops), three beats within 0.05 %.
            EXPECT_LT(onsets[0], 64);
            for (size_t b = 1; b < onsets.size(); ++b)
                EXPECT_NEAR(double(onsets[b] - onsets[b - 1]), beat, 0.004 * beat) << "beat " << b;
            EXPECT_NEAR(double(onsets[3] - onsets[0]) / 3.0, beat, 0.0005 * beat);
            // Rising zero crossings over 10 ms of the second burst: 1 kHz.
            const std::vector<float> burst(out.begin() + onsets[1] + 40, out.begin() + onsets[1] + 40 + int64_t(rate / 100));
            EXPECT_NEAR(rate / Period(burst), 1000.0, 20.0);
            if (heard.empty())
                heard.assign(out.begin(), out.begin() + int64_t(4 * beat));
            else
                EXPECT_TRUE(std::equal(heard.begin(), heard.end(), out.begin())) << "differs from buffers of 17";
        }
    }
}

// A slice grid of an outside slicing tool over the plain beats (no loop
// chunks of their own) previews as the loop does: in time with the host's
// 100 BPM, its beats 0.6 s apart; the WAV alone plays at its own speed.
TEST_F(SyncedFilePreview, ASliceGridPreviewsInTimeAsItsLoopWould)
{
    const std::filesystem::path wav = WriteFile("grid-beats", Beats(), 44100);
    ZeroXGridTestFile grid;
    grid.wavPath = wav.filename().string();
    grid.positions = {0, 22050, 44100, 66150};
    const std::filesystem::path gridPath = TestFile("grid-beats", ".zgr");
    std::ofstream(gridPath, std::ios::binary) << grid.Bytes();
    const double beat = 0.6 * 44100.0;
    for (uint32_t length : {17u, 100u}) {
        SCOPED_TRACE(testing::Message() << "buffers of " << length);
        ASSERT_TRUE(StartFilePreview(Engine(), PathOf(gridPath)));
        ASSERT_EQ(State(), Request::kStartWithMachine);
        const std::vector<int64_t> onsets = Onsets(RenderLeft(size_t(4.5 * beat), length), 44100.0);
        ASSERT_EQ(onsets.size(), 4u);
        EXPECT_LT(onsets[0], 64);
        EXPECT_NEAR(double(onsets[3] - onsets[0]) / 3.0, beat, 0.0005 * beat);
    }
    ASSERT_TRUE(StartFilePreview(Engine(), PathOf(wav)));
    EXPECT_EQ(State(), Request::kStart);
    const std::vector<int64_t> onsets = Onsets(RenderLeft(size_t(4.5 * beat), 33), 44100.0);
    ASSERT_EQ(onsets.size(), 4u);
    EXPECT_NEAR(double(onsets[3] - onsets[0]) / 3.0, double(kBeatFrames), 2.0);
}

// While the transport plays, the synced loop waits for the next beat of the
// song: what is heard is the stopped transport's preview, moved to the first
// beat after the block it started in, to the frame; the same at 48 kHz after
// the rate change, in buffers of 17 and 441.
TEST_F(SyncedFilePreview, WhileTheTransportPlaysTheLoopStartsOnTheNextBeat)
{
    const BPath loop = PathOf(WriteFile("beats", Beats(), 44100,
                                        {loop_chunks::StrcChunk({0, 22050, 44100, 66150}), loop_chunks::AcidChunk(4, 4, 4)}));
    for (float rate : {44100.0f, 48000.0f}) {
        if (rate != 44100.0f) {
            ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(rate));
        }
        const double beat = 0.6 * rate;
        for (uint32_t length : {17u, 441u}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, buffers of " << length);
            rack_->HostTransport().StartStopTransport(false, true);
            ASSERT_TRUE(StartFilePreview(Engine(), loop));
            const std::vector<float> free = RenderLeft(size_t(4.5 * beat), length);
            ASSERT_EQ(State(), Request::kEnded);

            rack_->HostTransport().StartStopTransport(true, false);
            // Into the second beat, off its grid.
            const size_t played = RenderLeft(size_t(1.37 * beat), length).size();
            ASSERT_TRUE(StartFilePreview(Engine(), loop));
            const std::vector<float> synced = RenderLeft(size_t(5.5 * beat), length);
            rack_->HostTransport().StartStopTransport(false, true);
            const auto nextBeat = size_t(std::ceil(double(played) / beat) * beat);
            const size_t wait = nextBeat - played;
            ASSERT_LT(wait, synced.size());
            // Silence until the beat, give or take the rounding of the song position.
            for (size_t f = 0; f + 1 < wait; ++f)
                ASSERT_EQ(synced[f], 0.0f) << "frame " << f << " of " << wait;
            size_t heard = wait;
            const auto matches = [&](size_t at) {
                return std::equal(free.begin(), free.begin() + int64_t(4 * beat), synced.begin() + int64_t(at));
            };
            if (!matches(heard))
                heard = matches(wait - 1) ? wait - 1 : matches(wait + 1) ? wait + 1 : 0;
            EXPECT_NE(heard, 0u) << "the free preview, moved to frame " << wait << ", is not heard";
        }
    }
}

} // namespace file_preview_test

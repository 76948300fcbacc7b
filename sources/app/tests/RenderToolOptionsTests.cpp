// The instrument maker's voice limit and volume envelope, and the render
// tool's every-channel option, as the benchmark against another sampler uses
// them: the real tools run on a looped WAV file and a MIDI file, heard in the
// tool's float render at a buffer length that is not a multiple of 32.

#include "app/RenderComparison.h"
#include "app/tests/StandardMidiBytes.h"
#include "testing/BesideProgram.h"
#include "testing/ChildProcess.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kToolRate = 48000;
constexpr int kToolPeriod = 100; // 480 Hz, whole periods in the loop
constexpr uint8_t kToolKeys[16] = {61, 62, 63, 64, 65, 66, 67, 68, 70, 71, 72, 73, 74, 75, 76, 77};

void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Le(uint32_t value, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s += char(value >> (8 * i));
    return s;
}

// 0.25 s of a quiet sine with a smpl chunk: root key 69 and one endless loop
// over whole periods from the 10th on, so that held notes outlast the file.
std::string LoopedSineWav()
{
    constexpr int frames = kToolRate / 4;
    std::string data;
    for (int i = 0; i < frames; ++i)
        data += Le(uint16_t(int16_t(std::lround(300.0 * std::sin(2.0 * std::numbers::pi * i / kToolPeriod)))), 2);
    const std::string fmt = Le(1, 2) + Le(1, 2) + Le(kToolRate, 4) + Le(kToolRate * 2, 4) + Le(2, 2) + Le(16, 2);
    const uint32_t loopStart = 10 * kToolPeriod, loopEnd = 200 * kToolPeriod - 1;
    const std::string smpl = Le(0, 4) + Le(0, 4) + Le(1000000000 / kToolRate, 4) + Le(69, 4) + Le(0, 4) + Le(0, 4) +
                             Le(0, 4) + Le(1, 4) + Le(0, 4) + Le(0, 4) + Le(0, 4) + Le(loopStart, 4) +
                             Le(loopEnd, 4) + Le(0, 4) + Le(0, 4);
    const std::string body = "WAVEfmt " + Le(16, 4) + fmt + "data" + Le(uint32_t(data.size()), 4) + data + "smpl" +
                             Le(uint32_t(smpl.size()), 4) + smpl;
    return "RIFF" + Le(uint32_t(body.size()), 4) + body;
}

// A format-0 file at a millisecond a tick: the 16 keys on `channels`
// channels, all started at once and released at `holdMs`.
std::string HeldNotesMidi(int channels, uint32_t holdMs)
{
    std::string events;
    for (int pass = 0; pass < 2; ++pass)
        for (int c = 0; c < channels; ++c)
            for (uint8_t key : kToolKeys) {
                const bool first = c == 0 && key == kToolKeys[0];
                events += app_test::MidiEvent(pass == 1 && first ? holdMs : 0, uint8_t((pass == 0 ? 0x90 : 0x80) | c),
                                              key, pass == 0 ? 100 : 0);
            }
    return app_test::MillisecondMidiFile(events);
}

class RenderToolOptionsTest : public testing::Test {
protected:
    void SetUp() override
    {
        WriteBytes(folder_.path() / "sine.wav", LoopedSineWav());
        for (int channels : {1, 3})
            WriteBytes(Song(channels), HeldNotesMidi(channels, 1000));
    }

    std::filesystem::path Song(int channels) const
    {
        return folder_.path() / ("held-" + std::to_string(channels) + ".mid");
    }

    std::vector<std::string> Environment() const
    {
        return testing_support::environmentWith("XDG_CONFIG_HOME", (folder_.path() / "config").string());
    }

    // The maker's exit code; the instrument is `name`.qzi in the folder.
    int Make(const std::string& name, const std::vector<std::string>& options) const
    {
        std::vector<std::string> args = {testing_support::besideProgramText(TESSARO_MAKE_INSTRUMENT)};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back((folder_.path() / (name + ".qzi")).string());
        args.push_back("Sine");
        args.push_back((folder_.path() / "sine.wav").string() + ":69:0:127");
        return testing_support::runToEnd(args, Environment());
    }

    // The left channel of the render of `song` into `name`.qzi at 100-frame buffers.
    std::vector<float> Render(const std::string& name, const std::filesystem::path& song, bool allChannels) const
    {
        const std::filesystem::path out = folder_.path() / "render.f32";
        std::vector<std::string> args = {testing_support::besideProgramText(TESSARO_RENDER_TOOL), "render"};
        if (allChannels)
            args.push_back("--all-channels");
        for (const std::string& a : {(folder_.path() / (name + ".qzi")).string(), song.string(),
                                     std::to_string(kToolRate), std::string("100"), std::string("1"), out.string()})
            args.push_back(a);
        EXPECT_EQ(testing_support::runToEnd(args, Environment()), 0);
        std::vector<float> stereo, left;
        EXPECT_TRUE(ReadRenderFile(out, stereo));
        for (size_t i = 0; i < stereo.size(); i += 2)
            left.push_back(stereo[i]);
        return left;
    }

    // dB over frames [from, to).
    static double LevelDb(const std::vector<float>& x, size_t from, size_t to)
    {
        double sum = 0.0;
        for (size_t i = from; i < to && i < x.size(); ++i)
            sum += double(x[i]) * x[i];
        return 10.0 * std::log10(sum / double(to - from));
    }

    // Past the file's end, on the loop, before the notes end.
    static double HeldLevelDb(const std::vector<float>& x) { return LevelDb(x, kToolRate / 2, kToolRate * 9 / 10); }

    testing_support::TempFolder folder_;
};

// 48 voices in unison on three channels: three times the level of the 16 on
// channel 1 with the voice limit raised; channel 1 alone without the option;
// fewer at the default limit of 32, which steals.
TEST_F(RenderToolOptionsTest, EveryChannelPlaysUpToTheVoiceLimitAsked)
{
    ASSERT_EQ(Make("voices", {"--voices", "64"}), 0);
    ASSERT_EQ(Make("default", {}), 0);
    const double one = HeldLevelDb(Render("voices", Song(1), true));
    ASSERT_GT(one, -60.0);
    EXPECT_NEAR(HeldLevelDb(Render("voices", Song(3), true)), one + 20.0 * std::log10(3.0), 0.1);
    EXPECT_NEAR(HeldLevelDb(Render("voices", Song(3), false)), one, 0.1);
    EXPECT_LT(HeldLevelDb(Render("default", Song(3), true)), one + 20.0 * std::log10(3.0) - 1.0);
}

// An AHDSR of 100 ms attack at sustain 1: quiet at first, then the level of
// the instrument without one.
TEST_F(RenderToolOptionsTest, TheEnvelopeRisesToTheLevelWithout)
{
    ASSERT_EQ(Make("plain", {}), 0);
    ASSERT_EQ(Make("envelope", {"--envelope", "100:0:0:1:10"}), 0);
    const std::vector<float> plain = Render("plain", Song(1), false);
    const std::vector<float> enveloped = Render("envelope", Song(1), false);
    EXPECT_NEAR(HeldLevelDb(enveloped), HeldLevelDb(plain), 0.1);
    EXPECT_LT(LevelDb(enveloped, 0, kToolRate / 100), LevelDb(plain, 0, kToolRate / 100) - 12.0);
}

TEST_F(RenderToolOptionsTest, OptionsOutOfRangeAreRefusedAndWriteNothing)
{
    const std::vector<std::vector<std::string>> refused = {
        {"--voices", "0"},           {"--voices", "many"},           {"--envelope", "1:2:3:0.5"},
        {"--envelope", "0:0:0:1.5:0"}, {"--envelope", "-1:0:0:1:0"}, {"--envelope", "0:0:0:1:0:5"},
        {"--legato", "1"},
    };
    for (const std::vector<std::string>& options : refused) {
        SCOPED_TRACE(options[0] + " " + options[1]);
        EXPECT_EQ(Make("refused", options), 2);
        EXPECT_FALSE(std::filesystem::exists(folder_.path() / "refused.qzi"));
    }
}

} // namespace

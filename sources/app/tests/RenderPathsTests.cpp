// What is heard does not depend on the vector path the processor takes: the
// render tool (the rack behind the host's buffer entry) plays held, bent and
// short notes with TESSARO_SIMD at "avx512" (the machine's own), "avx2" and
// "sse2", at buffer lengths that are not multiples of 32, and every render
// has the bits of the machine's at the same length and thread count. The
// lengths against each other lie within -120 dB of the peak.

#include "app/RenderComparison.h"
#include "app/tests/StandardMidiBytes.h"
#include "testing/BesideProgram.h"
#include "testing/ChildProcess.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace render_paths {

constexpr uint32_t kDeviceRate = 48000;
constexpr int kBufferLengths[] = {1, 17, 33, 100, 441};
// The narrower paths, against the machine's.
const char* const kNarrowerPaths[] = {"avx2", "sse2"};

std::string Le(uint32_t value, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s += char(value >> (8 * i));
    return s;
}

// 1.5 s of 44.1 kHz 16-bit stereo, a different tone on each side, so that the
// two-channel runs read other points on each.
std::string StereoToneWav()
{
    constexpr uint32_t rate = 44100;
    constexpr int frames = rate * 3 / 2;
    std::string data;
    for (int i = 0; i < frames; ++i)
        for (const double hz : {311.0, 467.0})
            data += Le(uint16_t(int16_t(std::lround(9000.0 * std::sin(2.0 * std::numbers::pi * hz * i / rate)))), 2);
    const std::string fmt = Le(1, 2) + Le(2, 2) + Le(rate, 4) + Le(rate * 4, 4) + Le(4, 2) + Le(16, 2);
    const std::string body = "WAVEfmt " + Le(16, 4) + fmt + "data" + Le(uint32_t(data.size()), 4) + data;
    return "RIFF" + Le(uint32_t(body.size()), 4) + body;
}

// Keys from an octave below the root to two above it (read ratios from 0.46
// to 3.7, each side of the 16-frame runs' largest step) at three
// velocities; a bend up and down that moves the step every frame; notes that
// end 3 ms after they start, in the buffer they started in.
std::string HeldBentAndShortNotes()
{
    std::string events;
    const uint8_t held[][2] = {{45, 40}, {59, 80}, {64, 120}, {69, 80}, {76, 40}, {93, 100}};
    for (const auto& [key, velocity] : held)
        events += app_test::MidiEvent(0, 0x90, key, velocity);
    uint32_t at = 0;
    const auto after = [&](uint32_t ms) {
        const uint32_t delta = ms - at;
        at = ms;
        return delta;
    };
    for (int step = 0; step <= 40; ++step) {
        const auto bend = uint32_t(8192 + std::lround(8191.0 * std::sin(std::numbers::pi * step / 20.0)));
        events += app_test::MidiEvent(after(400 + 10 * uint32_t(step)), 0xE0, uint8_t(bend & 0x7F), uint8_t(bend >> 7));
    }
    for (const uint8_t key : {62, 67}) {
        events += app_test::MidiEvent(after(at + 100), 0x90, key, 110);
        events += app_test::MidiEvent(after(at + 3), 0x80, key, 0);
    }
    for (const auto& [key, velocity] : held)
        events += app_test::MidiEvent(after(std::max<uint32_t>(at, 1200)), 0x80, key, 0);
    return app_test::MillisecondMidiFile(events);
}

class RenderPathsTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream(folder_.path() / "song.mid", std::ios::binary) << HeldBentAndShortNotes();
        std::ofstream(folder_.path() / "stereo.wav", std::ios::binary) << StereoToneWav();
        const std::vector<std::string> make = {testing_support::besideProgramText(TESSARO_MAKE_INSTRUMENT),
                                               Instrument("stereo"), "Stereo",
                                               (folder_.path() / "stereo.wav").string() + ":60:0:127"};
        ASSERT_EQ(testing_support::runToEnd(
                      make, testing_support::environmentWith("XDG_CONFIG_HOME", (folder_.path() / "config").string())),
                  0);
    }

    std::string Instrument(const std::string& name) const { return (folder_.path() / (name + ".qzi")).string(); }

    static std::vector<std::string> Environment(const std::string& path)
    {
        return testing_support::environmentWith("TESSARO_SIMD", path);
    }

    // The tool's word for the path it takes with TESSARO_SIMD at `path`.
    std::string PathTaken(const std::string& path) const
    {
        const std::filesystem::path out = folder_.path() / "simd.txt";
        EXPECT_EQ(testing_support::runToEnd({testing_support::besideProgramText(TESSARO_RENDER_TOOL), "simd"},
                                            Environment(path), out.string()),
                  0);
        std::string word;
        std::ifstream(out) >> word;
        return word;
    }

    // The render's float bytes, as the tool writes them.
    std::string Render(const std::string& instrument, const std::string& path, int buffer, int threads) const
    {
        const std::filesystem::path out = folder_.path() / "render.f32";
        const std::vector<std::string> args = {testing_support::besideProgramText(TESSARO_RENDER_TOOL),
                                               "render",
                                               instrument,
                                               (folder_.path() / "song.mid").string(),
                                               std::to_string(kDeviceRate),
                                               std::to_string(buffer),
                                               std::to_string(threads),
                                               out.string()};
        EXPECT_EQ(testing_support::runToEnd(args, Environment(path)), 0);
        std::ifstream file(out, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    static std::vector<float> Samples(const std::string& bytes)
    {
        std::vector<float> samples(bytes.size() / sizeof(float));
        std::copy_n(bytes.data(), samples.size() * sizeof(float), reinterpret_cast<char*>(samples.data()));
        return samples;
    }

    testing_support::TempFolder folder_;
};

TEST_F(RenderPathsTest, TheSwitchNamesThePathTaken)
{
    const std::string machine = PathTaken("avx512");
    if (machine == "portable")
        GTEST_SKIP() << "no vector paths to choose between on this processor";
    EXPECT_EQ(PathTaken("sse2"), "sse2");
    if (machine == "avx512" || machine == "avx2") {
        EXPECT_EQ(PathTaken("avx2"), "avx2");
    }
}

// The gate's layered instrument (mono, loops of every kind, an AHDSR) and a
// stereo tone without a loop.
TEST_F(RenderPathsTest, EveryPathBufferLengthAndThreadCountRendersTheSameNotes)
{
    for (const std::string& instrument : {std::string("layers"), Instrument("stereo")}) {
        const std::vector<float> longest = Samples(Render(instrument, "avx512", kBufferLengths[4], 1));
        float peak = 0.0f;
        for (const float x : longest)
            peak = std::max(peak, std::fabs(x));
        ASSERT_GT(peak, 0.01f) << instrument;
        for (const int buffer : kBufferLengths) {
            SCOPED_TRACE(instrument + " at " + std::to_string(buffer) + " frames");
            const std::string machine = Render(instrument, "avx512", buffer, 1);
            for (const char* path : kNarrowerPaths)
                if (const std::string render = Render(instrument, path, buffer, 1); render != machine)
                    ADD_FAILURE() << path << " path: "
                                  << DescribeDifference(CompareRenders(Samples(machine), Samples(render), 2));
            const RenderDifference lengths = CompareRenders(longest, Samples(machine), 2);
            EXPECT_TRUE(lengths.sameLength);
            EXPECT_LE(lengths.peakDifference, 1e-6 * double(peak))
                << "against " << kBufferLengths[4] << " frames: " << DescribeDifference(lengths);
        }
        EXPECT_EQ(Render(instrument, "avx2", 100, 4), Render(instrument, "avx2", 100, 1)) << instrument;
    }
}

} // namespace render_paths

// DC removal of a whole sample as the editor runs it on a real 16-bit WAV
// recording: the written version, decoded by sox, has lost its offset and
// kept its tone, in level and in time.

#include "SampleEditingTest.h"

#include "engine/patch/BZone.h"
#include "engine/patch/SampleFileWriter.h"
#include "formats/files/BFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace sample_dc_removal_tests {

constexpr int32_t kRate = 44100;
constexpr int32_t kFrames = 3 * kRate;
constexpr double kOffset = 0.1;
constexpr double kToneHz = 1000.0;
constexpr double kToneLevel = 0.5;
// Where the filter rings at the recording's ends.
constexpr int32_t kEdge = kRate / 2;

class SampleDcRemoval : public SampleEditingTest {
protected:
    // The recording less its offset: the tone and a little noise, which gives
    // the cross-correlation a single peak.
    static std::vector<double> Music()
    {
        std::vector<double> music(static_cast<size_t>(kFrames));
        uint32_t seed = 12345u;
        for (int32_t f = 0; f < kFrames; ++f) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = (double(seed >> 8) / double(1u << 24) - 0.5) * 0.05;
            music[size_t(f)] = kToneLevel * std::sin(2.0 * std::numbers::pi * kToneHz * f / kRate) + noise;
        }
        return music;
    }

    // sox's decoding of a mono file as 64-bit floats.
    std::vector<double> Decode(const BPath& wav)
    {
        const std::string raw = (folder_.path() / "decoded.f64").string();
        const std::string command = "sox '" + wav.ToFileSystemPath().string() + "' -t f64 '" + raw + "' 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(raw, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::vector<double> values(bytes.size() / sizeof(double));
        std::copy_n(bytes.data(), values.size() * sizeof(double), reinterpret_cast<char*>(values.data()));
        return values;
    }

    // The tone's complex amplitude over frames first .. end - 1 (whole periods).
    static std::complex<double> Tone(const std::vector<double>& x, int32_t first, int32_t end)
    {
        std::complex<double> sum = 0.0;
        for (int32_t f = first; f < end; ++f)
            sum += x[size_t(f)] * std::polar(1.0, -2.0 * std::numbers::pi * kToneHz * f / kRate);
        return sum * (2.0 / double(end - first));
    }
};

TEST_F(SampleDcRemoval, RecordingLosesItsOffsetAndKeepsItsToneInLevelAndTime)
{
    const std::vector<double> music = Music();
    std::vector<float> data(static_cast<size_t>(kFrames));
    for (int32_t f = 0; f < kFrames; ++f)
        data[size_t(f)] = float(kOffset + music[size_t(f)]);
    const BPath original = PathOf("take.wav");
    {
        BFile file;
        ASSERT_EQ(file.Open(original, true, true, BFileBase::kAnyType, nullptr, nullptr), 0);
        ASSERT_EQ(WriteWavFile(file, data.data(), 1, kFrames, kRate, 2), 0);
    }
    const int32_t z = program->AddZone(0);
    ASSERT_EQ(
        LoadZoneSample(engine.get(), program, *program->GetZone(z), original, false, false, nullptr, nullptr, false),
        BEngine::kZoneSampleLoaded);
    engine->RemoveDCFromSamples(0, z);
    const BPath edited = program->GetZone(z)->GetSample()->path;
    ASSERT_FALSE(edited == original);
    const std::vector<double> input = Decode(original);
    const std::vector<double> output = Decode(edited);
    ASSERT_EQ(output.size(), size_t(kFrames));
    ASSERT_EQ(input.size(), size_t(kFrames));

    double steady = 0.0;
    double whole = 0.0;
    for (int32_t f = 0; f < kFrames; ++f) {
        whole += output[size_t(f)];
        if (f >= kEdge && f < kFrames - kEdge)
            steady += output[size_t(f)];
    }
    EXPECT_LT(std::fabs(steady / (kFrames - 2 * kEdge)), 1e-4);
    // The ringing at the ends holds what is left of the offset.
    EXPECT_LT(std::fabs(whole / kFrames), 1e-3);

    // Whole periods of the tone (44.1 frames) from the steady part.
    const int32_t first = kEdge;
    const int32_t end = first + 441 * 100;
    const std::complex<double> before = Tone(input, first, end);
    const std::complex<double> after = Tone(output, first, end);
    EXPECT_NEAR(20.0 * std::log10(std::abs(after) / std::abs(before)), 0.0, 0.1);
    EXPECT_NEAR(std::arg(after / before), 0.0, 1e-3);

    // No time shift: the output lines up with the music at lag 0.
    int32_t best = 1000;
    double bestValue = -1e300;
    for (int32_t lag = -32; lag <= 32; ++lag) {
        double sum = 0.0;
        for (int32_t f = first; f < end; ++f)
            sum += music[size_t(f)] * output[size_t(f + lag)];
        if (sum > bestValue) {
            bestValue = sum;
            best = lag;
        }
    }
    EXPECT_EQ(best, 0);
    EXPECT_TRUE(messages_.empty());
}

} // namespace sample_dc_removal_tests

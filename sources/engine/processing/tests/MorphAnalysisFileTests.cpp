// The morph analysis of real WAV recordings and its file beside the sample:
// what the analysis measures, when the file serves, and what it refuses.

#include "TempFolder.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BSample.h"
#include "engine/processing/tests/SampleSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace {

constexpr double kRootC4 = 261.6255653005986;
// Harmonics up to 20 kHz over a faint noise floor, as a recording has one;
// harmonic 4 stands 10.5 dB above the others: the envelope's peak.
constexpr double kFormantHz = 4.0 * kRootC4;
constexpr int32_t kHarmonics = 76;
constexpr double kBinHz = 44100.0 / 3200.0;
const BSample::MorphSettings kSettings{60, 0.5f, 0.0f, 0.33f};

sample_signals::Signal FormantTone(double rate, double seconds)
{
    sample_signals::Signal signal(1, std::vector<float>(size_t(rate * seconds)));
    uint32_t noise = 12345;
    for (size_t f = 0; f < signal[0].size(); ++f) {
        noise = noise * 1664525u + 1013904223u;
        double x = 0.01 * (double(noise >> 8) / double(1 << 24) - 0.5);
        for (int32_t h = 1; h <= kHarmonics; ++h)
            x += (h == 4 ? 1.0 : 0.3) * std::sin(2.0 * M_PI * kRootC4 * h * double(f) / rate + 0.7 * h * h);
        signal[0][f] = float(0.03 * x);
    }
    return signal;
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Magnitude of the forward track's bin k in dB.
double ForwardDb(const BSample& sample, int32_t k)
{
    return 20.0 * std::log10(double(std::abs(sample.morphTracks->Forward(0)[k])) + 1e-30);
}

class MorphAnalysisFile : public EngineTest {
protected:
    // The recording written as a WAV file and read back into a sample of that path.
    std::unique_ptr<BSample> Recording(const std::string& name, double rate, const sample_signals::Signal& signal)
    {
        const std::filesystem::path wav = folder.path() / name;
        sample_signals::WriteWav(wav, signal, int32_t(rate));
        sample_signals::Signal read;
        int32_t readRate = 0;
        sample_signals::ReadWav(wav, read, readRate);
        auto sample = std::make_unique<BSample>(BPath::FromFileSystemPath(wav), BSample::kFileWav);
        sample_signals::FillPlain(*sample, read);
        sample->info.sampleRate = readRate;
        sample->info.valid = 1;
        return sample;
    }
    std::filesystem::path CacheOf(const BSample& sample) const
    {
        return sample.GetMorphAnalysisFilePath().ToFileSystemPath();
    }

    testing_support::TempFolder folder;
};

// The envelope's peak lies at the formant at 44.1 kHz whatever the
// recording's rate: a 48 kHz file is converted first (read at its own rate it
// would land at 1046 x 44.1 / 48 = 961 Hz, six bins lower).
TEST_F(MorphAnalysisFile, FindsTheFormantOfRecordingsAtEitherRate)
{
    for (const double rate : {44100.0, 48000.0}) {
        SCOPED_TRACE(rate);
        auto sample = Recording("tone" + std::to_string(int(rate)) + ".wav", rate, FormantTone(rate, 3.0));
        ASSERT_EQ(sample->AnalyzeForMorph(false, kSettings), 0);
        ASSERT_NE(sample->morphTracks, nullptr);
        ASSERT_EQ(sample->morphTracks->channels, 1);
        int32_t peak = 0;
        for (int32_t k = int32_t(500 / kBinHz); k < int32_t(2000 / kBinHz); ++k)
            if (peak == 0 || ForwardDb(*sample, k) > ForwardDb(*sample, peak))
                peak = k;
        EXPECT_NEAR(double(peak) * kBinHz, kFormantHz, 1.5 * kBinHz);
        // The formant over its neighbours (1 against 0.3, 10.5 dB, blurred by
        // the half-semitone bands and the filter's length).
        for (const int32_t h : {3, 5})
            EXPECT_GT(ForwardDb(*sample, peak) - ForwardDb(*sample, int32_t(std::lround(h * kRootC4 / kBinHz))), 5.0) << h;
        // The inverse filter undoes the forward one where the tone has energy.
        for (const int32_t h : {1, 2, 4, 8, 30, 70}) {
            const auto k = int32_t(std::lround(h * kRootC4 / kBinHz));
            const double product = std::abs(sample->morphTracks->Forward(0)[k] * sample->morphTracks->Inverse(0)[k]);
            EXPECT_NEAR(20.0 * std::log10(product), 0.0, 0.5) << "harmonic " << h;
        }
        EXPECT_EQ(std::filesystem::file_size(CacheOf(*sample)), 60u + 25632u);
    }
}

// The second build takes the file: a sample of the same path whose frames
// are silent gets the first analysis back, unless forced.
TEST_F(MorphAnalysisFile, SecondBuildReadsTheFile)
{
    auto first = Recording("cello.wav", 48000.0, FormantTone(48000.0, 2.0));
    ASSERT_EQ(first->AnalyzeForMorph(false, kSettings), 0);
    const auto stamp = std::filesystem::last_write_time(CacheOf(*first));

    auto silent = Recording("cello.wav", 48000.0, sample_signals::Signal(1, std::vector<float>(96000, 0.0f)));
    ASSERT_FALSE(silent->MorphAnalysisFileIsStale(kSettings));
    ASSERT_EQ(silent->AnalyzeForMorph(false, kSettings), 0);
    EXPECT_EQ(silent->morphTracks->forward, first->morphTracks->forward);
    EXPECT_EQ(silent->morphTracks->inverse, first->morphTracks->inverse);
    EXPECT_EQ(std::filesystem::last_write_time(CacheOf(*first)), stamp);

    ASSERT_EQ(silent->AnalyzeForMorph(true, kSettings), 0);
    EXPECT_NE(silent->morphTracks->forward, first->morphTracks->forward);
}

// A file that does not fit the request is stale, and the next build writes
// it anew for the request.
TEST_F(MorphAnalysisFile, StaleFilesAreRewritten)
{
    struct Case {
        const char* what;
        BSample::MorphSettings request;
        // Applied to the good file's bytes.
        void (*damage)(std::vector<uint8_t>&);
    };
    const auto keep = [](std::vector<uint8_t>&) {};
    const Case cases[] = {
        {"parameter 0.5000001 against 0.5", {60, 0.5000001f, 0.0f, 0.33f}, keep},
        {"another key", {61, 0.5f, 0.0f, 0.33f}, keep},
        {"another start", {60, 0.5f, 0.01f, 0.33f}, keep},
        {"another end", {60, 0.5f, 0.0f, 0.34f}, keep},
        {"one byte long", kSettings, [](std::vector<uint8_t>& b) { b.resize(1); }},
        {"one byte too long", kSettings, [](std::vector<uint8_t>& b) { b.push_back(0); }},
        {"version 262", kSettings, [](std::vector<uint8_t>& b) { b[4] = 6; }},
        {"magic of neither order", kSettings, [](std::vector<uint8_t>& b) { b[0] ^= 0xFF; }},
        {"rows of 1601", kSettings, [](std::vector<uint8_t>& b) { b[18] = 0x41; }},
        {"two channels", kSettings, [](std::vector<uint8_t>& b) { b[16] = 2; }},
    };
    auto sample = Recording("viola.wav", 44100.0, FormantTone(44100.0, 1.0));
    ASSERT_EQ(sample->AnalyzeForMorph(true, kSettings), 0);
    const std::vector<uint8_t> good = ReadBytes(CacheOf(*sample));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        WriteBytes(CacheOf(*sample), bytes);
        EXPECT_TRUE(sample->MorphAnalysisFileIsStale(c.request));
        ASSERT_EQ(sample->AnalyzeForMorph(false, c.request), 0);
        EXPECT_FALSE(sample->MorphAnalysisFileIsStale(c.request));
        const std::vector<uint8_t> rewritten = ReadBytes(CacheOf(*sample));
        ASSERT_EQ(rewritten.size(), good.size());
        float parameter = 0.0f;
        std::memcpy(&parameter, rewritten.data() + 20, 4);
        EXPECT_EQ(parameter, c.request.parameter);
    }
}

// The layout as written on this (little-endian) machine: header fields at
// their offsets, track A of a mono sample at 60, track B at 12876.
TEST_F(MorphAnalysisFile, WritesTheHeaderAndTracksAtTheirOffsets)
{
    auto sample = Recording("flute.wav", 44100.0, FormantTone(44100.0, 1.0));
    ASSERT_EQ(sample->AnalyzeForMorph(true, {61, 0.75f, 0.125f, 0.5f}), 0);
    const std::vector<uint8_t> bytes = ReadBytes(CacheOf(*sample));
    ASSERT_EQ(bytes.size(), 25692u);
    const std::vector<uint8_t> header = {
        0x31, 0x2E, 0x0F, 0xA5, 0x05, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // magic, version 261, reserved
        0x01, 0x00, 0x42, 0x06,                                         // one channel, rows of 1602
        0x00, 0x00, 0x40, 0x3F, 0x3D, 0, 0, 0,                          // 0.75, key 61
        0x00, 0x00, 0x00, 0x3E, 0x00, 0x00, 0x00, 0x3F};                // 0.125, 0.5
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 36), header);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 36, bytes.begin() + 60), std::vector<uint8_t>(24, 0));
    EXPECT_EQ(std::memcmp(bytes.data() + 60, sample->morphTracks->Inverse(0), 12816), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 12876, sample->morphTracks->Forward(0), 12816), 0);
}

// Written on a machine of the other byte order: header and every value
// reversed, read back as the same tracks.
TEST_F(MorphAnalysisFile, ReadsTheOtherByteOrder)
{
    auto sample = Recording("harp.wav", 44100.0, FormantTone(44100.0, 1.0));
    ASSERT_EQ(sample->AnalyzeForMorph(true, kSettings), 0);
    const auto original = sample->morphTracks;
    std::vector<uint8_t> bytes = ReadBytes(CacheOf(*sample));
    const auto reverse = [&bytes](size_t at, size_t width) { std::reverse(bytes.begin() + long(at), bytes.begin() + long(at + width)); };
    for (const size_t at : {0, 4, 8, 12, 20, 24, 28, 32})
        reverse(at, 4);
    reverse(16, 2);
    reverse(18, 2);
    for (size_t at = 60; at < bytes.size(); at += 4)
        reverse(at, 4);
    WriteBytes(CacheOf(*sample), bytes);

    EXPECT_FALSE(sample->MorphAnalysisFileIsStale(kSettings));
    sample->ReleaseMorphAnalysis();
    ASSERT_EQ(sample->ReadMorphAnalysisFile(), 0);
    EXPECT_EQ(sample->morphTracks->forward, original->forward);
    EXPECT_EQ(sample->morphTracks->inverse, original->inverse);
    EXPECT_NE(std::abs(original->Forward(0)[20]), 0.0f);
}

// Every cut of a stereo file is refused before its body is read, and the
// tracks the sample had stay.
TEST_F(MorphAnalysisFile, TruncatedFilesAreRefused)
{
    sample_signals::Signal stereo = FormantTone(44100.0, 1.0);
    stereo.push_back(stereo[0]);
    auto sample = Recording("duo.wav", 44100.0, stereo);
    ASSERT_EQ(sample->AnalyzeForMorph(true, kSettings), 0);
    const auto held = sample->morphTracks;
    const std::vector<uint8_t> good = ReadBytes(CacheOf(*sample));
    ASSERT_EQ(good.size(), 51324u);
    for (size_t length = 0; length < good.size(); length += (length < 80 ? 1 : 97)) {
        SCOPED_TRACE(length);
        WriteBytes(CacheOf(*sample), std::vector<uint8_t>(good.begin(), good.begin() + long(length)));
        EXPECT_TRUE(sample->MorphAnalysisFileIsStale(kSettings));
        EXPECT_EQ(sample->ReadMorphAnalysisFile(), 10);
        EXPECT_EQ(sample->morphTracks, held);
    }
}

// A start after the end leaves nothing to analyse: silent tracks, no file.
TEST_F(MorphAnalysisFile, StartAfterEndAnalysesNothing)
{
    auto sample = Recording("oboe.wav", 48000.0, FormantTone(48000.0, 1.0));
    ASSERT_EQ(sample->AnalyzeForMorph(true, {60, 0.5f, 0.6f, 0.3f}), 0);
    ASSERT_NE(sample->morphTracks, nullptr);
    for (const std::complex<float> value : sample->morphTracks->forward)
        ASSERT_EQ(value, std::complex<float>());
    EXPECT_FALSE(std::filesystem::exists(CacheOf(*sample)));
}

} // namespace

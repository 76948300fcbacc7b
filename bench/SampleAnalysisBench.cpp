// The sample analyses of the script's requests on 10 s and 60 s stereo 48 kHz
// samples, each against decoding the sample's WAV file into channel buffers
// alone: the ratio is what a request costs over the read it needs anyway.
// Queued requests run on the UI thread, so the 60 s figures say how long one
// stalls it.

#include "BaselineReporter.h"
#include "engine/patch/BSample.h"
#include "engine/patch/SampleFileReader.h"
#include "formats/files/BFile.h"
#include "formats/files/BPath.h"
#include "tagging/LevelMeasure.h"
#include "tagging/SampleAnalysis.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Measures seven sample analyses by pairing each with a bare decode of the same file. The program
// writes one synthetic WAV per length, registers a decode-only baseline and a decode-plus-analysis
// case for every row of the table, and then runs them all. Both sides go through the same decoding
// function, so what separates their times is the analysis. The rate the files are written at is
// also the one handed to the analyses, and the files must stay on disk until the last benchmark
// has run.
constexpr int32_t kRate = 48000;
constexpr int32_t kChannels = 2;

// Takes the low byte first, so the file's byte order does not depend on the machine's: 48000
// (0xBB80) in four bytes becomes 80 BB 00 00.
void putLittle(std::FILE* file, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        std::fputc(int((value >> (8 * i)) & 0xFFu), file);
}

// 16-bit PCM: a decaying harmonic tone at 220 Hz, the right channel 6 dB down.
std::filesystem::path writeSample(int seconds)
{
    // The process id keeps two runs at the same time from writing over each other's files, and the
    // length keeps this run's two files apart.
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("tessaro-analysis-bench-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(seconds) + ".wav");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const uint32_t frames = uint32_t(seconds * kRate);
    const uint32_t bytes = frames * kChannels * 2;
    std::fputs("RIFF", file);
    // The RIFF size counts everything after its own field: 4 bytes of "WAVE", 24 of the format
    // chunk, 8 of the data chunk's header, then the samples. For 10 s that is 36 + 480000 * 4 =
    // 1920036.
    putLittle(file, 36 + bytes, 4);
    std::fputs("WAVEfmt ", file);
    putLittle(file, 16, 4);
    putLittle(file, 1, 2);
    putLittle(file, kChannels, 2);
    putLittle(file, kRate, 4);
    // Byte rate, then bytes per frame: 48000 * 2 * 2 = 192000 and 4. Both must agree with the two
    // 16-bit values written per frame below.
    putLittle(file, kRate * kChannels * 2, 4);
    putLittle(file, kChannels * 2, 2);
    putLittle(file, 16, 2);
    std::fputs("data", file);
    putLittle(file, bytes, 4);
    for (uint32_t n = 0; n < frames; ++n) {
        const double t = double(n) / kRate;
        double v = 0.0;
        for (int h = 1; h <= 6; ++h)
            v += std::sin(2.0 * std::numbers::pi * 220.0 * h * t) / h;
        // The six harmonics sum to at most 1 + 1/2 + ... + 1/6 = 2.45, so 0.4 keeps the value
        // within 0.98 and the 16-bit conversion cannot overflow. The decay starts again every 5 s,
        // having fallen to about 0.37, so the 60 s file does not fade to silence.
        v *= 0.4 * std::exp(-0.2 * std::fmod(t, 5.0));
        // Going through uint16_t keeps the two's complement bits of a negative sample without sign
        // extension: -1 is written as FF FF.
        putLittle(file, uint32_t(uint16_t(int16_t(std::lround(v * 32767.0)))), 2);
        putLittle(file, uint32_t(uint16_t(int16_t(std::lround(v * 0.5 * 32767.0)))), 2);
    }
    std::fclose(file);
    return path;
}

// Returns one buffer per channel, or no channels at all when the open, the header or the frame
// read fails.
ov::dsp::channel_buffers decode(const std::filesystem::path& path)
{
    const BPath samplePath = BPath::FromFileSystemPath(path);
    BFile file;
    BSampleInfo info;
    ov::dsp::channel_buffers channels;
    if (file.Open(samplePath, false, false, BFileBase::kAnyType, nullptr, nullptr) != 0 ||
        ReadSampleFileInfo(info, file, BSample::kFileWav, nullptr) != kSampleLoaded)
        return channels;
    std::vector<float> interleaved(size_t(info.frameCount) * size_t(info.channelCount));
    int64_t frames = 0;
    if (ReadSampleFramesAsFloat(info, file, interleaved.data(), info.frameCount, &frames) != kSampleLoaded)
        return channels;
    // Sized by the frame count the read reports, not by the header's, so a shorter read leaves no
    // unread tail for the analyses to measure.
    channels.assign(size_t(info.channelCount), ov::dsp::aligned_vector(size_t(frames)));
    // Splits the interleaved frames: with two channels, frame 3 of the right channel comes from
    // index 3 * 2 + 1 = 7.
    for (int64_t f = 0; f < frames; ++f)
        for (int32_t c = 0; c < info.channelCount; ++c)
            channels[size_t(c)][size_t(f)] = interleaved[size_t(f) * size_t(info.channelCount) + size_t(c)];
    return channels;
}

struct AnalysisCase {
    const char* name;
    ov::tagging::SampleAnalysisRequest code;
};

// Each row needs its own case in the switch below; without one its benchmark would time the
// default branch, which returns 0 at once.
constexpr AnalysisCase kAnalysisCases[] = {
    {"pitch", ov::tagging::SampleAnalysisRequest::AnalysePitch},
    {"rms", ov::tagging::SampleAnalysisRequest::MeasureRms},
    {"peak", ov::tagging::SampleAnalysisRequest::MeasurePeak},
    {"loudness", ov::tagging::SampleAnalysisRequest::MeasureLoudness},
    {"instrument", ov::tagging::SampleAnalysisRequest::ClassifyInstrument},
    {"drum", ov::tagging::SampleAnalysisRequest::ClassifyDrum},
    {"two-class", ov::tagging::SampleAnalysisRequest::ClassifyTwoClass},
};

// Class results are converted to float so that one benchmark body serves all the requests. The
// three level measures share one window and hop, so their times differ by mode alone.
float analyse(ov::tagging::SampleAnalysisRequest code, const ov::dsp::channel_buffers& channels)
{
    using ov::tagging::LevelMode;
    switch (code) {
    case ov::tagging::SampleAnalysisRequest::AnalysePitch:
        return ov::tagging::analysePitch(channels, float(kRate));
    case ov::tagging::SampleAnalysisRequest::MeasureRms:
        return ov::tagging::measureLevel(channels, float(kRate), int(LevelMode::Rms), ov::tagging::kLevelWindowSeconds,
                                         ov::tagging::kLevelHopSeconds);
    case ov::tagging::SampleAnalysisRequest::MeasurePeak:
        return ov::tagging::measureLevel(channels, float(kRate), int(LevelMode::Peak), ov::tagging::kLevelWindowSeconds,
                                         ov::tagging::kLevelHopSeconds);
    case ov::tagging::SampleAnalysisRequest::MeasureLoudness:
        return ov::tagging::measureLevel(channels, float(kRate), int(LevelMode::Loudness),
                                         ov::tagging::kLevelWindowSeconds, ov::tagging::kLevelHopSeconds);
    case ov::tagging::SampleAnalysisRequest::ClassifyInstrument:
        return float(ov::tagging::classifyInstrument(channels, float(kRate)));
    case ov::tagging::SampleAnalysisRequest::ClassifyDrum:
        return float(ov::tagging::classifyDrum(channels, float(kRate)));
    case ov::tagging::SampleAnalysisRequest::ClassifyTwoClass:
        return float(ov::tagging::classifyTwoClass(channels, float(kRate)));
    default:
        return 0.0f;
    }
}

// The path comes by value because the run starts after the registering loop's variables are gone.
void decodeOnly(benchmark::State& state, std::filesystem::path path)
{
    for (auto _ : state) {
        ov::dsp::channel_buffers channels = decode(path);
        benchmark::DoNotOptimize(channels.data());
    }
}

void decodeAndAnalyse(benchmark::State& state, std::filesystem::path path, ov::tagging::SampleAnalysisRequest code)
{
    for (auto _ : state) {
        // The decoded buffers are a temporary, freed at the end of this statement and so inside
        // the timing, as in the baseline. If the baseline takes 20 ms and this 50 ms, the analysis
        // costs 30 ms.
        const float result = analyse(code, decode(path));
        benchmark::DoNotOptimize(result);
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::filesystem::path> written;
    for (int seconds : {10, 60}) {
        const std::filesystem::path path = writeSample(seconds);
        written.push_back(path);
        for (const AnalysisCase& c : kAnalysisCases) {
            const std::string name = std::string(c.name) + " " + std::to_string(seconds) + " s";
            // Registration runs nothing yet. The two names must match up to the last slash to form
            // a pair, such as "pitch 10 s/baseline" and "pitch 10 s/ours".
            benchmark::RegisterBenchmark((name + "/baseline").c_str(), decodeOnly, path)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((name + "/ours").c_str(), decodeAndAnalyse, path, c.code)
                ->Unit(benchmark::kMillisecond);
        }
    }
    const int result = bench::runWithRatios(argc, argv);
    // Has to follow the run, since every iteration opens its file again.
    for (const std::filesystem::path& path : written)
        std::filesystem::remove(path);
    return result;
}

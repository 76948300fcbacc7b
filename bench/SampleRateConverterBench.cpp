// The sample-rate converter in each of its modes, converting a stereo device
// buffer of 512 frames, against copying the same buffer: the ratio is what
// resampling costs over passing the audio through.

#include "BaselineReporter.h"
#include "ab/SampleRateConverter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Registers a memcpy and a conversion for every rate pair, then hands them all to the shared
// runner. Both benchmarks build their sine-filled buffers before the timed loop, so allocation and
// filling are not measured. Both take 512 input frames a channel, however many frames the
// conversion gives back.
constexpr int32_t kFrames = 512;
constexpr uint32_t kChannels = 2;

struct ConverterCase {
    const char* name;
    float source, target;
};

constexpr ConverterCase kConverterCases[] = {
    {"equal rates 44100", 44100, 44100},
    {"arbitrary 44100 to 48000", 44100, 48000},
    {"arbitrary 48000 to 44100", 48000, 44100},
    {"up by 2 44100 to 88200", 44100, 88200},
    {"up by 3 16000 to 48000", 16000, 48000},
    {"down by 2 96000 to 48000", 96000, 48000},
    {"down by 4 176400 to 44100", 176400, 44100},
};

struct StereoBuffers {
    std::vector<float> in[kChannels], out[kChannels];
    // These point into the vectors above, so a copied StereoBuffers would still refer to the
    // original's samples.
    const float* inPtr[kChannels];
    float* outPtr[kChannels];

    explicit StereoBuffers(int32_t outFrames)
    {
        for (uint32_t c = 0; c < kChannels; ++c) {
            in[c].resize(kFrames);
            // The channel number shifts the phase by one radian, so the channels differ: frame 0
            // is 0 in channel 0 and about 0.42 in channel 1.
            for (int32_t i = 0; i < kFrames; ++i) in[c][size_t(i)] = 0.5f * std::sin(0.05f * float(i) + float(c));
            out[c].assign(size_t(std::max(outFrames, kFrames)), 0.0f);
            inPtr[c] = in[c].data();
            outPtr[c] = out[c].data();
        }
    }
};

// The case is not read: the copy is the same for every rate pair, 4096 bytes an iteration.
void copyBuffer(benchmark::State& state, ConverterCase)
{
    StereoBuffers buffers(kFrames);
    for (auto _ : state) {
        for (uint32_t c = 0; c < kChannels; ++c)
            std::memcpy(buffers.outPtr[c], buffers.inPtr[c], kFrames * sizeof(float));
        benchmark::ClobberMemory();
    }
}

void convertBuffer(benchmark::State& state, ConverterCase converterCase)
{
    OV::AB::SampleRateConverter src;
    src.setRates(converterCase.source, converterCase.target, kChannels, 2);
    // The loop asks for the count again in each iteration; the buffer has room for one frame more
    // than this first answer.
    StereoBuffers buffers(src.outputFramesFor(kFrames) + 1);
    for (auto _ : state) {
        src.process(buffers.inPtr, kFrames, buffers.outPtr, src.outputFramesFor(kFrames), kChannels);
        benchmark::ClobberMemory();
    }
}

} // namespace

int main(int argc, char** argv)
{
    for (const ConverterCase& c : kConverterCases) {
        benchmark::RegisterBenchmark((std::string(c.name) + "/baseline").c_str(), copyBuffer, c);
        benchmark::RegisterBenchmark((std::string(c.name) + "/ours").c_str(), convertBuffer, c);
    }
    return bench::runWithRatios(argc, argv);
}

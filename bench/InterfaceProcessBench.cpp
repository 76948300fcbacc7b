// One device buffer through the stand-alone interface with an instrument
// that does nothing, so what is measured is the host's own per-buffer work:
// MIDI gathering, the clock, wiring the device channels, processing under
// the audio floating-point mode, clipping and, where the engine runs at
// another rate than the device, both converters. The baseline copies the
// device's input buffers to its outputs.

#include "BaselineReporter.h"
#include "ab/IInstrument.h"
#include "abframework/InterfaceHAF.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

class NullInstrument : public OV::AB::IInstrument {
public:
    using IInstrument::IInstrument;
    void process() override {}
    void channelConfigurationChanged() override {}
    void channelMaskChanged() override {}
    void setSampleRate(uint32_t) override {}
    void reset() override {}
    bool supportsSampleRate(uint32_t rate) override { return rate == 48000; }
};

struct ProcessCase {
    uint32_t frames;
    uint32_t outputs;
    bool resampled;
};

std::string caseName(const ProcessCase& c)
{
    return std::to_string(c.frames) + " frames, " + std::to_string(c.outputs) + " outputs" +
           (c.resampled ? ", 96 kHz device" : "");
}

struct DeviceBlocks {
    DeviceBlocks(uint32_t channels, uint32_t frames)
    {
        input.allocate(channels, frames);
        output.allocate(channels, frames);
        for (uint32_t c = 0; c < channels; ++c) {
            for (uint32_t i = 0; i < frames; ++i) input.getChannel(c)[i] = float(i % 64) / 64.0f - 0.5f;
            std::memset(output.getChannel(c), 0, frames * sizeof(float));
        }
    }
    OV::AB::AudioBlock input;
    OV::AB::AudioBlock output;
};

void copyBuffers(benchmark::State& state, ProcessCase c)
{
    DeviceBlocks blocks(c.outputs, c.frames);
    for (auto _ : state) {
        for (uint32_t ch = 0; ch < c.outputs; ++ch)
            std::memcpy(blocks.output.getChannel(ch), blocks.input.getChannel(ch), c.frames * sizeof(float));
        benchmark::ClobberMemory();
    }
}

void processAudio(benchmark::State& state, ProcessCase c)
{
    OV::AB::InterfaceHAF host(c.outputs, c.outputs);
    host.setInstrument(new NullInstrument(&host, 0));
    if (!host.open()) {
        state.SkipWithError("the interface did not open");
        return;
    }
    host.setDeviceSampleRate(c.resampled ? 96000 : 48000);
    // No device is open here: every channel is wired one to one, as a
    // routing change would leave the maps.
    for (const auto* map : {&host.getInputMap(), &host.getOutputMap()}) {
        auto& wiring = const_cast<std::vector<int32_t>&>(*map);
        for (size_t i = 0; i < wiring.size(); ++i) wiring[i] = int32_t(i);
    }
    DeviceBlocks blocks(c.outputs, c.frames);
    uint64_t time = 1000000;
    const uint64_t bufferUs = uint64_t(c.frames) * 1000000 / (c.resampled ? 96000 : 48000);
    for (auto _ : state) {
        host.processAudio(nullptr, &blocks.input, time, &blocks.output, time + 2000);
        time += bufferUs;
        benchmark::ClobberMemory();
    }
}

} // namespace

int main(int argc, char** argv)
{
    for (const bool resampled : {false, true})
        for (const uint32_t outputs : {2u, 128u})
            for (const uint32_t frames : {32u, 64u, 128u, 256u, 512u}) {
                const ProcessCase c{frames, outputs, resampled};
                benchmark::RegisterBenchmark((caseName(c) + "/baseline").c_str(), copyBuffers, c);
                benchmark::RegisterBenchmark((caseName(c) + "/ours").c_str(), processAudio, c);
            }
    return bench::runWithRatios(argc, argv);
}

// The device-buffer converters' vector forms against their portable forms,
// and the sample-format converter against a plain copy of the same bytes.

#include "BaselineReporter.h"

#include "ab/DeviceBufferConverters.h"
#include "ab/SampleFormatConverter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

using OV::AB::SampleFormatConverter;
using OV::HAF::DeviceConverterForm;
using OV::HAF::DeviceSampleFormat;

namespace {

// Registers two families of benchmark pairs, device-buffer conversions and table-driven format
// conversions, and runs them together. All cases work on one static set of buffers, which is
// filled on first use and not reset between cases, so a case may find what an earlier one wrote.
// Setup stays ahead of each timed loop, which holds just the conversion or the copy and the
// barriers that keep its writes from being optimised away. The two size constants bound every
// case, and a larger case needs them raised first.
constexpr int32_t kMaxFrames = 512;
constexpr int32_t kMaxChannels = 4;

// Room for the largest cases: 512 frames of 4 channels at 4 bytes for the device side, and 2
// channels at 4 bytes for the table's output. Each channel row is 2048 bytes, a multiple of 32, so
// every row and both byte arrays start on a 32-byte boundary.
struct alignas(32) ConverterBuffers {
    float channels[kMaxChannels][kMaxFrames];
    uint8_t device[kMaxFrames * kMaxChannels * 4];
    uint8_t converted[kMaxFrames * 2 * 4];
};

ConverterBuffers& Buffers()
{
    static ConverterBuffers buffers = [] {
        ConverterBuffers fresh{};
        // The remainder runs from 0 to 200, which spreads the samples over about -1.0 to 1.0, both
        // full-scale ends included; frame 1 of channel 0 gives 37 * 0.01 - 1 = -0.63.
        for (int32_t c = 0; c < kMaxChannels; ++c)
            for (int32_t f = 0; f < kMaxFrames; ++f)
                fresh.channels[c][f] = float((f * 37 + c * 11) % 201) * 0.01f - 1.0f;
        // The cast wraps at 256, and as 29 is odd, every byte value turns up within 256 bytes.
        for (size_t k = 0; k < sizeof(fresh.device); ++k)
            fresh.device[k] = uint8_t(k * 29 + 7);
        return fresh;
    }();
    return buffers;
}

void RunDeviceConverter(benchmark::State& state, bool render, DeviceSampleFormat format, int32_t channels,
                        int32_t frames, DeviceConverterForm form)
{
    ConverterBuffers& b = Buffers();
    float* pointers[kMaxChannels] = {b.channels[0], b.channels[1], b.channels[2], b.channels[3]};
    // The byte pattern suits integer formats, but read as floats it gives wild magnitudes: its
    // first four bytes 7, 36, 65, 94 make about 3.5e18 on a little-endian machine. Float input is
    // therefore rewritten as values from -0.9 to 0.9.
    if (!render && format == DeviceSampleFormat::Float32)
        for (int32_t k = 0; k < frames * channels; ++k) {
            const float v = float(k % 19) * 0.1f - 0.9f;
            // Copied bytewise because the device buffer is an array of bytes, not of floats.
            std::memcpy(b.device + 4 * k, &v, 4);
        }
    for (auto _ : state) {
        if (render)
            OV::HAF::convertToDeviceWith(form, format, pointers, b.device, frames, channels);
        else
            OV::HAF::convertFromDeviceWith(form, format, pointers, b.device, frames, channels);
        benchmark::DoNotOptimize(b.device);
        benchmark::DoNotOptimize(b.channels);
        benchmark::ClobberMemory();
    }
    // Counts single samples, so 512 frames of 4 channels are 2048 items per iteration.
    state.SetItemsProcessed(state.iterations() * frames * channels);
}

void RegisterDeviceConverters()
{
    const std::pair<DeviceSampleFormat, const char*> formats[] = {{DeviceSampleFormat::Int16, "Int16"},
                                                                  {DeviceSampleFormat::Int24, "Int24"},
                                                                  {DeviceSampleFormat::Int24In32, "Int24In32"},
                                                                  {DeviceSampleFormat::Float32, "Float32"}};
    // Two directions, four formats, two channel counts and two lengths make 32 pairs, with the
    // portable form registered first as the baseline.
    for (const bool render : {false, true})
        for (const auto& entry : formats)
            for (const int32_t channels : {2, 4})
                for (const int32_t frames : {64, 512})
                    for (const DeviceConverterForm form : {DeviceConverterForm::Portable, DeviceConverterForm::Vector}) {
                        const DeviceSampleFormat format = entry.first;
                        const std::string label = std::string(render ? "to device " : "from device ") + entry.second + " "
                                                  + std::to_string(channels) + "ch " + std::to_string(frames)
                                                  + (form == DeviceConverterForm::Vector ? "/ours" : "/baseline");
                        // Captures by value, since the benchmark runs after these loop variables
                        // are gone.
                        benchmark::RegisterBenchmark(label.c_str(), [=](benchmark::State& state) {
                            RunDeviceConverter(state, render, format, channels, frames, form);
                        });
                    }
}

// The rows are filled by position: channels, interleaved, float and bits for the source, then the
// same for the destination. Neither side may have more than two channels, as just two pointers are
// passed.
struct TableCase {
    const char* name;
    int32_t sourceChannels;
    bool sourceInterleaved;
    bool sourceFloat;
    int32_t sourceBits;
    int32_t destinationChannels;
    bool destinationInterleaved;
    bool destinationFloat;
    int32_t destinationBits;
};

void RunTableConverter(benchmark::State& state, const TableCase& c, bool baseline)
{
    ConverterBuffers& b = Buffers();
    const SampleFormatConverter converter(c.sourceChannels, c.sourceInterleaved, c.sourceFloat, c.sourceBits,
                                          c.destinationChannels, c.destinationInterleaved, c.destinationFloat,
                                          c.destinationBits);
    const void* source[] = {b.channels[0], b.channels[1]};
    // The second pointer starts 2048 bytes in, so two split channels of 512 four-byte samples fill
    // the buffer without overlapping.
    void* destination[] = {b.converted, b.converted + kMaxFrames * 4};
    // The baseline copies as many bytes as the conversion writes.
    const size_t destinationBytes = size_t(kMaxFrames) * c.destinationChannels * (c.destinationBits / 8);
    for (auto _ : state) {
        // For split float to interleaved I16 this copies 512 * 2 * 2 = 2048 bytes.
        if (baseline)
            std::memcpy(b.converted, b.channels[0], destinationBytes);
        else
            converter.convert(source, 0, destination, 0, kMaxFrames);
        benchmark::DoNotOptimize(b.converted);
        benchmark::ClobberMemory();
    }
    // Counts frames, not samples: a stereo case also reports 512 items per iteration, unlike the
    // device converters.
    state.SetItemsProcessed(state.iterations() * kMaxFrames);
}

void RegisterTableConverters()
{
    // Static because the registered lambdas keep references to these rows and run after this
    // function has returned.
    static const TableCase cases[] = {
        {"float to I16 mono", 1, false, true, 32, 1, false, false, 16},
        {"float to I24 mono", 1, false, true, 32, 1, false, false, 24},
        {"I24 to float mono", 1, false, false, 24, 1, false, true, 32},
        {"I32 to float mono", 1, false, false, 32, 1, false, true, 32},
        {"split float to interleaved I16", 2, false, true, 32, 2, true, false, 16},
        {"interleaved I16 to split float", 2, true, false, 16, 2, false, true, 32},
    };
    for (const TableCase& c : cases)
        for (const bool baseline : {true, false})
            benchmark::RegisterBenchmark(
                (std::string("table ") + c.name + " " + std::to_string(kMaxFrames) + (baseline ? "/baseline" : "/ours"))
                    .c_str(),
                [&c, baseline](benchmark::State& state) { RunTableConverter(state, c, baseline); });
}

} // namespace

int main(int argc, char** argv)
{
    RegisterDeviceConverters();
    RegisterTableConverters();
    return bench::runWithRatios(argc, argv);
}

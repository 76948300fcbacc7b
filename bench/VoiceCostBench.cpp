// What a sounding voice costs: a rack at 48 kHz holding 64 notes of one
// looped stereo 16-bit sample at the engine's default interpolation, rendered
// through the host's block entry in 64- and 512-frame blocks, with and
// without a volume envelope on the group. Each case weighs against copying
// the same voices' frames (two channels each) out of memory, and the
// envelope against the same notes without it. Counters give the time one
// voice-second takes.
//
// `--callgrind=FRAMES:ENVELOPE:BLOCKS` renders BLOCKS blocks of one case
// outside the benchmark loop, for instruction counts under callgrind.

#include "BaselineReporter.h"
#include "HostedProgram.h"
#include "LoopedToneZone.h"
#include "StereoSampleVoice.h"
#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/parblocks/BParEnv.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/renderdata/BVoice.h"
#include "formats/files/BAppSettings.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr int32_t kVoices = 64;
constexpr int64_t kSampleFrames = 48000 * 4;
constexpr uint8_t kFirstKey = 40;
constexpr int16_t kRootKey = 72;

struct VoiceRack {
    explicit VoiceRack(bool envelope)
    {
        // One processing thread: the cost is one core's.
        BAppSettings::Get().SetProcessingThreadCount(1);
        BProgram* program = bench::OpenHostedProgram(host, rack, kRate, 2 * kVoices);
        program->GetVoiceLimit(0).maxNumVoices = 2 * kVoices;
        for (int32_t c = 0; c < 2; ++c)
            rack->GetVoiceRenderer().SetRoutingCode(0, 0, c, c, 4);

        sample = bench::AddLoopedToneZone(*program, kSampleFrames, int32_t(kRate), kRootKey, kSampleFrames / 8);

        BGroup& group = *program->GetGroup(0);
        if (envelope) {
            // An AHDSR on the volume that reaches its sustain before the timing starts.
            BParInternalMod* block = group.internalModulators.ResetSlot(0);
            block->modulatorKind = BParInternalMod::kEnvelope;
            block->env.envelopeType = BParEnv::kAHDSR;
            float* values = block->env.ahdsr.values;
            values[BParEnv_AHDSR::Curve] = 0.0f;
            values[BParEnv_AHDSR::Attack] = 2.0f;
            values[BParEnv_AHDSR::Hold] = 0.0f;
            values[BParEnv_AHDSR::Decay] = 5.0f;
            values[BParEnv_AHDSR::Sustain] = 0.7f;
            values[BParEnv_AHDSR::Release] = 100.0f;
            block->assignments[0].targetKind = 2; // volume
            block->assignments[0].intensity = 1.0f;
            block->assignmentCount = 1;
        }
        group.RebuildModulation(true, true, false, true);
        // As after a load: the voice pool follows the limit.
        rack->FinishLoad(0, false, -1, false);
        host->open();
        for (int32_t v = 0; v < kVoices; ++v)
            host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, uint8_t(kFirstKey + v), 100));
        for (int i = 0; i < 16; ++i)
            host->renderBuffer(512);
    }

    int32_t Playing() const
    {
        int32_t playing = 0;
        for (BVoice* v = rack->GetVoicePool().GetFirstActiveVoice(); v != nullptr; v = v->NextActive())
            ++playing;
        return playing;
    }

    std::unique_ptr<OV::AB::InterfaceBase> host;
    BInstrument* rack = nullptr;
    std::unique_ptr<BSamplePoolItem> sample;
};

// Racks stay until the process ends: their voices and samples go with it.
VoiceRack& RackWith(bool envelope)
{
    static auto* racks = new std::unique_ptr<VoiceRack>[2];
    std::unique_ptr<VoiceRack>& rack = racks[envelope ? 1 : 0];
    if (!rack)
        rack = std::make_unique<VoiceRack>(envelope);
    return *rack;
}

void SetVoiceSecondCounters(benchmark::State& state, int32_t voices, uint32_t frames)
{
    const double voiceSeconds = double(voices) * double(frames) / double(kRate);
    state.counters["voices"] = double(voices);
    state.counters["s_per_voice_s"] =
        benchmark::Counter(voiceSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void renderVoices(benchmark::State& state, uint32_t frames, bool envelope)
{
    VoiceRack& rack = RackWith(envelope);
    const int32_t playing = rack.Playing();
    for (auto _ : state)
        benchmark::DoNotOptimize(rack.host->renderBuffer(frames));
    SetVoiceSecondCounters(state, playing, frames);
    if (playing != kVoices || rack.Playing() != playing)
        state.SkipWithError("not every note sounded through the run");
}

// The least the voices could cost: their frames copied out as floats.
void copyVoices(benchmark::State& state, uint32_t frames)
{
    static std::vector<float> source(size_t(kVoices) * 2 * 512 + 512);
    static std::vector<float> destination(512 * 2);
    for (auto _ : state) {
        for (int32_t v = 0; v < kVoices; ++v)
            for (int32_t c = 0; c < 2; ++c)
                std::memcpy(destination.data() + c * 512, source.data() + (v * 2 + c) * 512,
                            sizeof(float) * frames);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    SetVoiceSecondCounters(state, kVoices, frames);
}

void registerCases()
{
    for (const uint32_t frames : {64u, 512u}) {
        const std::string at = std::to_string(frames) + " frames";
        for (const bool envelope : {false, true}) {
            const std::string name = std::string("64 voices") + (envelope ? " with volume envelope" : "") + ", " + at;
            benchmark::RegisterBenchmark((name + "/baseline").c_str(),
                                         [frames](benchmark::State& state) { copyVoices(state, frames); });
            benchmark::RegisterBenchmark((name + "/ours").c_str(), [frames, envelope](benchmark::State& state) {
                renderVoices(state, frames, envelope);
            });
        }
        const std::string name = "volume envelope against none, " + at;
        benchmark::RegisterBenchmark((name + "/baseline").c_str(),
                                     [frames](benchmark::State& state) { renderVoices(state, frames, false); });
        benchmark::RegisterBenchmark((name + "/ours").c_str(),
                                     [frames](benchmark::State& state) { renderVoices(state, frames, true); });
    }
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        unsigned frames = 0;
        int envelope = 0;
        int blocks = 0;
        if (std::sscanf(argv[i], "--callgrind=%u:%d:%d", &frames, &envelope, &blocks) != 3)
            continue;
        VoiceRack& rack = RackWith(envelope != 0);
        for (int b = 0; b < blocks; ++b)
            rack.host->renderBuffer(frames);
        std::printf("%d blocks of %u frames, %d voices%s\n", blocks, frames, rack.Playing(),
                    envelope != 0 ? ", volume envelope" : "");
        return 0;
    }
    registerCases();
    return bench::runWithRatios(argc, argv);
}

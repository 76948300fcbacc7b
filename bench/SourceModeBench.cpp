// What a voice costs in each source mode: a rack at 48 kHz holding 16 notes
// of one looped stereo sample, rendered through the host's block entry in
// 256-frame blocks, per mode against the same notes in sampler mode (the
// same keys, so the same pitch ratios) in the same run. Each case also
// reports the voices one core renders in real time, and the time per voice
// second. A mode whose machine is not ready plays the sampler path.

#include "BaselineReporter.h"
#include "HostedProgram.h"
#include "LoopedToneZone.h"
#include "StereoSampleVoice.h"
#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "formats/files/BAppSettings.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/renderdata/BVoice.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

namespace {

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 256;
constexpr int32_t kVoices = 16;
constexpr int64_t kSampleFrames = 48000 * 4;
constexpr uint8_t kFirstKey = 60;

// A rack playing kVoices held notes in one source mode. Racks stay until
// the process ends: their voices and samples go with it.
struct ModeRack {
    explicit ModeRack(int32_t mode)
    {
        // One processing thread: the cost is one core's.
        BAppSettings::Get().SetProcessingThreadCount(1);
        BProgram* program = bench::OpenHostedProgram(host, rack, kRate, 64);
        for (int32_t c = 0; c < 2; ++c)
            rack->GetVoiceRenderer().SetRoutingCode(0, 0, c, c, 4);

        sample = bench::AddLoopedToneZone(*program, kSampleFrames, int32_t(kRate), kFirstKey, kSampleFrames / 4);

        BGroup& group = *program->GetGroup(0);
        group.sourceMode.sourceMode = mode;
        group.RebuildModulation(true, true, false, true);
        // As a source-mode write does: the stretch mode needs its kit instances.
        program->UpdateTimeMachineResources();
        host->open();
        for (int32_t v = 0; v < kVoices; ++v)
            host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, uint8_t(kFirstKey + v), 100));
        for (int i = 0; i < 8; ++i)
            host->renderBuffer(kBlock);
    }

    std::unique_ptr<OV::AB::InterfaceBase> host;
    BInstrument* rack = nullptr;
    std::unique_ptr<BSamplePoolItem> sample;
};

ModeRack& RackFor(int32_t mode)
{
    static std::unique_ptr<ModeRack>* racks = new std::unique_ptr<ModeRack>[10];
    if (!racks[mode])
        racks[mode] = std::make_unique<ModeRack>(mode);
    return *racks[mode];
}

int32_t PlayingVoices(ModeRack& rack)
{
    int32_t playing = 0;
    for (BVoice* v = rack.rack->GetVoicePool().GetFirstActiveVoice(); v != nullptr; v = v->NextActive())
        ++playing;
    return playing;
}

void renderMode(benchmark::State& state, int32_t mode)
{
    ModeRack& rack = RackFor(mode);
    const int32_t playing = PlayingVoices(rack);
    for (auto _ : state)
        benchmark::DoNotOptimize(rack.host->renderBuffer(kBlock));
    // Audio seconds of the playing voices per iteration, as voices per core
    // and as the time one voice second takes.
    const double voiceSeconds = double(playing) * double(kBlock) / double(kRate);
    state.counters["voices"] = double(playing);
    state.counters["voices_per_core"] = benchmark::Counter(voiceSeconds, benchmark::Counter::kIsIterationInvariantRate);
    if (playing > 0)
        state.counters["s_per_voice_s"] = benchmark::Counter(
            voiceSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    if (PlayingVoices(rack) != playing)
        state.SkipWithError("voices ended during the run");
}

void registerModes()
{
    static const struct {
        int32_t mode;
        const char* name;
    } modes[] = {
        {BParSrcMode::kSampler, "sampler"},
        {BParSrcMode::kToneMachine, "tone machine"},
        {BParSrcMode::kTimeMachine, "time machine"},
        {BParSrcMode::kBeatMachine, "beat machine"},
        {BParSrcMode::kTimeMachine2, "time machine 2"},
        {BParSrcMode::kS1200Machine, "S1200 machine"},
        {BParSrcMode::kMP60Machine, "MP60 machine"},
        {BParSrcMode::kDuvuDuzavudEvu, "duvu duzavud evu"},
    };
    for (const auto& m : modes) {
        const std::string name = std::string("mode ") + std::to_string(m.mode) + " " + m.name;
        const int32_t mode = m.mode;
        benchmark::RegisterBenchmark((name + "/baseline").c_str(),
                                     [](benchmark::State& state) { renderMode(state, BParSrcMode::kSampler); });
        benchmark::RegisterBenchmark((name + "/ours").c_str(),
                                     [mode](benchmark::State& state) { renderMode(state, mode); });
    }
}

} // namespace

int main(int argc, char** argv)
{
    registerModes();
    return bench::runWithRatios(argc, argv);
}

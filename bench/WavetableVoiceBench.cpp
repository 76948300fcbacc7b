// What a wavetable voice costs: a rack at 48 kHz holding 16 notes of a
// wavetable group (a band-limited saw in four frames), rendered through the
// host's block entry in 256-frame blocks, per quality and with all four
// modulation inputs (an LFO on pitch, form, position and inharmonic), each
// against the same notes in sampler mode on a looped sample (the same keys,
// so the same pitch) in the same run.

#include "BaselineReporter.h"
#include "HostedProgram.h"
#include "LoopedToneZone.h"
#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/machines/BWavetableMachine.h"
#include "engine/machines/tests/WavetableTestTables.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/parblocks/BParModKinds.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/renderdata/BVoice.h"
#include "formats/files/BAppSettings.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr float kWtRate = 48000.0f;
constexpr uint32_t kWtBlock = 256;
constexpr int32_t kWtVoices = 16;
constexpr int64_t kWtSampleFrames = 48000 * 4;
constexpr uint8_t kWtFirstKey = 48;

struct WavetableCase {
    int32_t mode;     // source mode
    int32_t quality;
    bool allInputs;
};

// The four targets of the all-inputs case: pitch, form, position, inharmonic.
void UseEveryInput(BGroup& group)
{
    BParInternalMod* block = group.internalModulators.ResetSlot(0);
    block->modulatorKind = BParInternalMod::kLFO;
    block->lfo.values[BParLFO::Freq] = 3.0f;
    block->lfo.values[BParLFO::PW] = 0.5f;
    const int32_t targets[] = {6, 11, 12, 13};
    for (int32_t a = 0; a < 4; ++a) {
        block->assignments[a].targetKind = targets[a];
        block->assignments[a].intensity = a == 0 ? 0.02f : 0.4f;
    }
    block->assignmentCount = 4;
}

struct WavetableRack {
    explicit WavetableRack(const WavetableCase& c)
    {
        BAppSettings::Get().SetProcessingThreadCount(1);
        BProgram* program = bench::OpenHostedProgram(host, rack, kWtRate, 64);
        for (int32_t ch = 0; ch < 2; ++ch)
            rack->SetRoutingCode(0, 0, ch, ch, 4);
        sample = bench::AddLoopedToneZone(*program, kWtSampleFrames, int32_t(kWtRate), kWtFirstKey,
                                          kWtSampleFrames / 4);
        BGroup& group = *program->GetGroup(0);
        group.sourceMode.sourceMode = c.mode;
        group.sourceMode.quality = c.quality;
        group.sourceMode.wavetableSwitch = c.allInputs;
        if (c.allInputs)
            UseEveryInput(group);
        group.RebuildModulation(true, true, false, true);
        if (c.mode == BParSrcMode::kWavetable)
            static_cast<BMachineBase&>(*group.machineInstance.object).wavetableData = table.get();
        host->open();
        for (int32_t v = 0; v < kWtVoices; ++v)
            host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, uint8_t(kWtFirstKey + 2 * v), 100));
        for (int i = 0; i < 8; ++i)
            host->renderBuffer(kWtBlock);
    }

    std::unique_ptr<WavetableMips> table = wavetable_test::MakeSawMips(0.2f, 4);
    std::unique_ptr<OV::AB::InterfaceBase> host;
    BInstrument* rack = nullptr;
    std::unique_ptr<BSamplePoolItem> sample;
};

WavetableRack& RackFor(const WavetableCase& c)
{
    static auto* racks = new std::map<int32_t, std::unique_ptr<WavetableRack>>;
    const int32_t key = c.mode * 100 + c.quality * 10 + (c.allInputs ? 1 : 0);
    auto& rack = (*racks)[key];
    if (!rack)
        rack = std::make_unique<WavetableRack>(c);
    return *rack;
}

void renderCase(benchmark::State& state, const WavetableCase& c)
{
    WavetableRack& rack = RackFor(c);
    int32_t playing = 0;
    bool machinePath = true;
    for (BVoice* v = rack.rack->GetVoicePool().GetFirstActiveVoice(); v != nullptr; v = v->NextActive()) {
        ++playing;
        machinePath = machinePath && (c.mode != BParSrcMode::kWavetable || v->onMachinePath);
    }
    if (!machinePath)
        state.SkipWithError("a wavetable voice plays the sampler path");
    for (auto _ : state)
        benchmark::DoNotOptimize(rack.host->renderBuffer(kWtBlock));
    const double voiceSeconds = double(playing) * double(kWtBlock) / double(kWtRate);
    state.counters["voices"] = double(playing);
    if (playing > 0)
        state.counters["s_per_voice_s"] = benchmark::Counter(
            voiceSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void registerCases()
{
    static const struct {
        WavetableCase c;
        const char* name;
    } cases[] = {
        {{BParSrcMode::kWavetable, 0, false}, "wavetable Lo-Fi"},
        {{BParSrcMode::kWavetable, 1, false}, "wavetable Medium"},
        {{BParSrcMode::kWavetable, 2, false}, "wavetable High"},
        {{BParSrcMode::kWavetable, 3, false}, "wavetable Best"},
        {{BParSrcMode::kWavetable, 3, true}, "wavetable Best inharmonic, all inputs"},
    };
    for (const auto& entry : cases) {
        const WavetableCase c = entry.c;
        benchmark::RegisterBenchmark((std::string(entry.name) + "/baseline").c_str(), [](benchmark::State& state) {
            renderCase(state, {BParSrcMode::kSampler, 0, false});
        });
        benchmark::RegisterBenchmark((std::string(entry.name) + "/ours").c_str(),
                                     [c](benchmark::State& state) { renderCase(state, c); });
    }
}

} // namespace

int main(int argc, char** argv)
{
    registerCases();
    return bench::runWithRatios(argc, argv);
}

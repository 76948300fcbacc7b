// What a wavetable voice costs: a rack at 48 kHz holding 64 notes of a
// wavetable group (a band-limited saw in four frames), rendered through the
// host's block entry in 256-frame blocks, per quality and with all four
// modulation inputs (an LFO on pitch, form, position and inharmonic), each
// against the same notes in sampler mode on a looped sample (the same keys,
// so the same pitch) in the same run. Then each variant's kernel, called
// straight on one machine, against the kernel of variant 0 of the same key.

#include "BaselineReporter.h"
#include "HostedProgram.h"
#include "LoopedToneZone.h"
#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/machines/BWavetableMachine.h"
#include "engine/machines/WavetableKernels.h"
#include "engine/machines/tests/WavetableTestTables.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/parblocks/BParModKinds.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/renderdata/BVoice.h"
#include "formats/files/BAppSettings.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kWtRate = 48000.0f;
// The kernel rigs need this to be a multiple of 32: their control buffers hold kWtBlock / 32
// values, 8 for 256 frames.
constexpr uint32_t kWtBlock = 256;
constexpr int32_t kWtVoices = 64;
constexpr int64_t kWtSampleFrames = 48000 * 4;
// Doubles as the root key of the baseline's sample. With 64 voices the notes run from key 36 to
// 99, inside MIDI's 0 to 127.
constexpr uint8_t kWtFirstKey = 36;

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
    // The order matters: the loop below gives index 0, the pitch, a depth of 0.02 and the other
    // three 0.4.
    const int32_t targets[] = {6, 11, 12, 13};
    for (int32_t a = 0; a < 4; ++a) {
        block->assignments[a].targetKind = targets[a];
        block->assignments[a].intensity = a == 0 ? 0.02f : 0.4f;
    }
    block->assignmentCount = 4;
}

// Holds one ready-playing rack. The constructor leaves all notes sounding, so a benchmark only has
// to call renderBuffer. The machine borrows a raw pointer to the table, which therefore has to
// live as long as the rack renders.
struct WavetableRack {
    explicit WavetableRack(const WavetableCase& c)
    {
        BAppSettings::Get().SetProcessingThreadCount(1);
        BProgram* program = bench::OpenHostedProgram(host, rack, kWtRate, 2 * kWtVoices);
        for (int32_t ch = 0; ch < 2; ++ch)
            rack->GetVoiceRenderer().SetRoutingCode(0, 0, ch, ch, 4);
        sample = bench::AddLoopedToneZone(*program, kWtSampleFrames, int32_t(kWtRate), kWtFirstKey,
                                          kWtSampleFrames / 4);
        BGroup& group = *program->GetGroup(0);
        // Mode, quality and inputs are set before RebuildModulation, and the machine is fetched
        // only after it.
        group.sourceMode.sourceMode = c.mode;
        group.sourceMode.quality = c.quality;
        group.sourceMode.wavetableSwitch = c.allInputs;
        if (c.allInputs)
            UseEveryInput(group);
        group.RebuildModulation(true, true, false, true);
        // Sampler racks skip this: they have no use for the table. The assignment comes before the
        // first note, so no voice starts without its table, and ownership stays with the rack's
        // unique_ptr.
        if (c.mode == BParSrcMode::kWavetable)
            static_cast<BMachineBase&>(*group.machineInstance.object).wavetableData = table.get();
        host->open();
        for (int32_t v = 0; v < kWtVoices; ++v)
            host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, uint8_t(kWtFirstKey + v), 100));
        // Takes the note starts out of the timed loop: 8 blocks of 256 frames are 2048 frames,
        // about 43 ms at 48 kHz.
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
    // Allocated once and never freed, so no rack is torn down during static destruction at exit.
    static auto* racks = new std::map<int32_t, std::unique_ptr<WavetableRack>>;
    // Packs the case into decimal digits, so quality has to stay within 0 to 9. Quality 3 with all
    // inputs gives mode * 100 + 31. Two cases with the same key would share whichever rack was
    // built first.
    const int32_t key = c.mode * 100 + c.quality * 10 + (c.allInputs ? 1 : 0);
    auto& rack = (*racks)[key];
    if (!rack)
        rack = std::make_unique<WavetableRack>(c);
    return *rack;
}

// The rack is fetched, and on first use built, before the timed loop. Its voices play on from one
// run to the next, and every sampler baseline uses the same rack.
void renderCase(benchmark::State& state, const WavetableCase& c)
{
    WavetableRack& rack = RackFor(c);
    int32_t playing = 0;
    bool machinePath = true;
    // Walks the active voices once before timing, counting them and checking that in wavetable
    // mode each one is on the machine path. Otherwise the figures would describe the sampler path
    // under a wavetable name.
    for (BVoice* v = rack.rack->GetVoicePool().GetFirstActiveVoice(); v != nullptr; v = v->NextActive()) {
        ++playing;
        machinePath = machinePath && (c.mode != BParSrcMode::kWavetable || v->onMachinePath);
    }
    // An error set before the loop makes the loop below run no iterations.
    if (!machinePath)
        state.SkipWithError("a wavetable voice plays the sampler path");
    for (auto _ : state)
        benchmark::DoNotOptimize(rack.host->renderBuffer(kWtBlock));
    // Voice-seconds in one block: 64 voices * 256 / 48000 is about 0.341. The inverted rate
    // divides time by this, so a block taking 1 ms reads as about 2.9 ms per voice-second.
    const double voiceSeconds = double(playing) * double(kWtBlock) / double(kWtRate);
    state.counters["voices"] = double(playing);
    // Without voices the inverted rate would divide by zero.
    if (playing > 0)
        state.counters["s_per_voice_s"] = benchmark::Counter(
            voiceSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One voice's machine on the table, its kernel called straight in blocks
// of 256 frames with the buffers of `variant` present.
struct KernelRig {
    // `variant` is a bit mask of the inputs present: 1 pitch factors, 2 form, 4 inharmonic, 8
    // position. Variant 5 thus has pitch factors and inharmonic. The rig keeps pointers into its
    // own members (voice.sample, outputs), so it must not be copied or moved; renderKernel holds
    // it by unique_ptr.
    explicit KernelRig(int32_t quality, uint32_t variant) : variant(variant)
    {
        machine.SetValue(kWtRate);
        machine.SetQuality(quality);
        machine.SetFormMode(3);
        // The settings equal the control values, so every variant does the
        // same reads and only its own work differs.
        machine.SetForm(0.4f);
        machine.SetTablePosition(0.4f);
        machine.SetInharmonic(0.4f);
        machine.wavetableData = table.get();
        machine.StartNote(0.0);
        machine.SetFrequency(261.63f);
        voice.sample = &sample;
        sample.info.channelCount = 2;
        for (int32_t c = 0; c < 2; ++c) {
            channels[size_t(c)].assign(kWtBlock, 0.0f);
            outputs[size_t(c)] = channels[size_t(c)].data();
        }
        // One control value per 32 frames, equal to the settings above, while the pitch factors
        // are 1.0 for each frame and so leave the frequency alone.
        controls.assign(kWtBlock / 32, 0.4f);
        factors.assign(kWtBlock, 1.0f);
        // Chosen last, because it reads the form mode and quality back from the machine.
        kernel = PlainFamilyKernel(machine.formMode, machine.quality, variant);
    }

    void Block()
    {
        machine.SetFrequency(261.63f);
        // These bits have to match the variant the kernel was chosen for: a buffer is handed over
        // exactly when its bit is set, otherwise null. The pitch factors go in as a call argument
        // instead of through a setter.
        machine.SetPositionModBuffer((variant & 8u) ? controls.data() : nullptr);
        machine.SetInharmonicModBuffer((variant & 4u) ? controls.data() : nullptr);
        machine.SetFormModBuffer((variant & 2u) ? controls.data() : nullptr);
        int32_t frames = int32_t(kWtBlock);
        kernel(machine, voice, outputs, frames, (variant & 1u) ? factors.data() : nullptr);
    }

    std::unique_ptr<WavetableMips> table = wavetable_test::MakeSawMips(0.2f, 4);
    uint32_t variant;
    BWavetableMachine machine;
    BSample sample{BPath(), BSample::kFileWav};
    BVoice voice;
    std::vector<float> channels[2];
    float* outputs[16] = {};
    std::vector<float> controls;
    std::vector<float> factors;
    WavetableKernel kernel = nullptr;
};

void renderKernel(benchmark::State& state, int32_t quality, uint32_t variant)
{
    static auto* rigs = new std::map<int32_t, std::unique_ptr<KernelRig>>;
    // Variants stay below 16, so the key is unique: quality 3, variant 5 gives 53. The baselines
    // of one quality all share the rig of variant 0.
    auto& rig = (*rigs)[quality * 16 + int32_t(variant)];
    if (!rig)
        rig = std::make_unique<KernelRig>(quality, variant);
    for (auto _ : state) {
        rig->Block();
        benchmark::DoNotOptimize(rig->channels[0].data());
    }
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
        // The baseline ignores the entry: each wavetable quality is weighed against the same
        // sampler case, so the ratios can be compared with each other.
        benchmark::RegisterBenchmark((std::string(entry.name) + "/baseline").c_str(), [](benchmark::State& state) {
            renderCase(state, {BParSrcMode::kSampler, 0, false});
        });
        benchmark::RegisterBenchmark((std::string(entry.name) + "/ours").c_str(),
                                     [c](benchmark::State& state) { renderCase(state, c); });
    }
    const char* names[] = {"Lo-Fi", "Medium", "High", "Best"};
    // Only the lowest and highest quality are run, as indices into `names`. Variant 0 is left out
    // because it is the baseline, which leaves 15 pairs per quality.
    for (const int32_t quality : {0, 3})
        for (uint32_t v = 1; v < 16; ++v) {
            const std::string name = std::string("kernel ") + names[quality] + " variant " + std::to_string(v);
            benchmark::RegisterBenchmark((name + "/baseline").c_str(),
                                         [quality](benchmark::State& state) { renderKernel(state, quality, 0); });
            // Captured by value, since the lambdas run after this function has returned.
            benchmark::RegisterBenchmark((name + "/ours").c_str(),
                                         [quality, v](benchmark::State& state) { renderKernel(state, quality, v); });
        }
}

} // namespace

int main(int argc, char** argv)
{
    // Registration only stores names and lambdas; racks and rigs are built when a benchmark first
    // asks for them. It has to come before the run, which would otherwise find no cases.
    registerCases();
    return bench::runWithRatios(argc, argv);
}

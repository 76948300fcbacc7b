// What a voice's modulators cost per block: 16 modulators of one kind with 16
// targets each rendering a block and driving their destinations, as a ratio
// to the AHDSR envelope in the same run; and a free-running LFO that 64
// voices share against 64 voices rendering their own.

#include "BaselineReporter.h"
#include "engine/modulation/BEnvFollowA.h"
#include "engine/modulation/BEnvFollowerCreation.h"
#include "engine/modulation/BEnvelopeAHDSR.h"
#include "engine/modulation/BEnvelopeCreation.h"
#include "engine/modulation/BLfoCreation.h"
#include "engine/modulation/BLfoWaveforms.h"
#include "engine/modulation/BStepModCreation.h"
#include "engine/parblocks/BParEnv.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BModuleSlot.h"
#include "memory/SampleMemory.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace modulator_cost {

// One value per 32 frames, as 0.03125 is 1/32: 1378.125 values a second. The 32 ticks of a render
// therefore stand for 1024 frames.
constexpr float kControlRate = 44100.0f * 0.03125f;
// A block of 1024 frames.
constexpr int32_t kTicks = 32;
constexpr int32_t kModulators = 16;
constexpr int32_t kTargets = 16;
constexpr int32_t kVoices = 64;

// A fresh row per destination and render, as the voice's slot table hands out.
class Destinations final : public BModDestinations {
public:
    static constexpr int32_t kRows = 225 * 16;

    // Clears only the written flags. Rows and constant flags keep old contents, which FindWritten
    // does not hand out until StartRow has marked the row again.
    void BeginRender() { written_.fill(0); }
    float* FindWritten(int32_t destination, bool& constant) override
    {
        // The range is tested before the index is used. When this returns null, the caller's
        // constant is left untouched.
        if (destination < 0 || destination >= kRows || written_[size_t(destination)] == 0)
            return nullptr;
        constant = constant_[size_t(destination)] != 0;
        return rows_[size_t(destination)].data();
    }
    // Does no range check of its own, so it needs a destination from 0 to kRows - 1.
    void SetConstant(int32_t destination, bool constant) override { constant_[size_t(destination)] = constant; }
    float* StartRow(int32_t destination, bool constant) override
    {
        // Null means there is no such destination. Otherwise the row still holds the values of an
        // earlier render, so the caller has to write all its ticks rather than add to them.
        if (destination < 0 || destination >= kRows)
            return nullptr;
        written_[size_t(destination)] = 1;
        constant_[size_t(destination)] = constant;
        return rows_[size_t(destination)].data();
    }
    float GetBaseValue(int32_t, int32_t) override { return 0.0f; }
    int32_t GetModulatorTargetCount(int32_t) override { return 0; }
    // The same row is handed out on every call, so its contents last only until the next user
    // writes to it.
    float* GetSpareRow() override { return spare_.data(); }

private:
    // The rows take 3600 * 32 floats, about 460 KB, and live on the heap. They are allocated once
    // with the object, before the timed loops.
    std::vector<std::array<float, kTicks>> rows_ = std::vector<std::array<float, kTicks>>(kRows);
    std::array<uint8_t, kRows> written_{};
    std::array<uint8_t, kRows> constant_{};
    std::array<float, kTicks> spare_{};
};

// One row per kind: how it is created with 16 targets and set to run, and
// what it takes in before each block (the follower analyses the voice's
// audio), if anything.
struct Kind {
    const char* name;
    void (*create)(BModuleSlot& slot);
    // Stays null for kinds that need no input; perVoice tests it before each call.
    void (*feed)(BContMod& modulator) = nullptr;
};

void CreateAhdsr(BModuleSlot& slot)
{
    CreateEnvelopeModulator(slot, BParEnv::kAHDSR, kTargets);
    // The cast yields null if the slot holds no object or one of another type, and the settings
    // are then skipped.
    if (auto* envelope = dynamic_cast<BEnvelopeAHDSR*>(slot.object)) {
        envelope->SetValue(kControlRate);
        // A long attack: it renders every block.
        envelope->SetParameters(0.0f, 60000.0f, 0.0f, 1000.0f, 0.5f, 500.0f);
    }
}

// The waveform is used twice, to create the modulator and in the parameter block applied to it, so
// one template argument keeps the two in step.
template <int32_t Waveform>
void CreateLfo(BModuleSlot& slot)
{
    CreateLfoModulator(slot, Waveform, kTargets);
    BParInternalMod block;
    block.modulatorKind = BParInternalMod::kLFO;
    block.lfo.waveform = Waveform;
    block.lfo.values[BParLFO::Freq] = 3.0f;
    block.lfo.values[BParLFO::PW] = 0.3f;
    block.lfo.values[BParLFO::Phase] = 0.0f;
    block.lfo.values[BParLFO::FadeIn] = 0.0f;
    if (auto* lfo = dynamic_cast<BContMod*>(slot.object)) {
        lfo->SetValue(kControlRate);
        ApplyLfoParameters(block, *lfo, 120.0f);
    }
}

// Every kind from its parameter block, as the group's rebuild sets it up.
template <int32_t ModulatorKind>
BParInternalMod BlockOf()
{
    // Only the kind is set; the other fields keep the block's defaults, and those are what the
    // benchmark runs with.
    BParInternalMod block;
    block.modulatorKind = ModulatorKind;
    return block;
}

void CreateStep(BModuleSlot& slot)
{
    CreateStepModulator(slot, 0, kTargets);
    if (auto* step = dynamic_cast<BContMod*>(slot.object)) {
        step->SetValue(kControlRate);
        ApplyStepModParameters(BlockOf<BParInternalMod::kStepModulator>(), *step, 120.0f);
    }
}

void CreateMultiStage(BModuleSlot& slot)
{
    // The envelope type is given here and again in the block below. Both must name the same type,
    // since the block is applied to the object created here.
    CreateEnvelopeModulator(slot, BParEnv::kZQ3, kTargets);
    BParInternalMod block = BlockOf<BParInternalMod::kEnvelope>();
    block.env.envelopeType = BParEnv::kZQ3;
    if (auto* envelope = dynamic_cast<BContMod*>(slot.object)) {
        envelope->SetValue(kControlRate);
        ApplyEnvelopeParameters(block, *envelope, 120.0f);
    }
}

void CreateFollower(BModuleSlot& slot)
{
    CreateEnvFollowerModulator(slot, kTargets);
    if (auto* follower = dynamic_cast<BContMod*>(slot.object)) {
        // The follower gets two rates: the control rate here for its output, and 44100 below with
        // its parameters.
        follower->SetValue(kControlRate);
        ApplyEnvFollowerParameters(BlockOf<BParInternalMod::kEnvelopeFollower>(), *follower, 44100.0f);
    }
}

// A block of a decaying tone for the follower to analyse.
const std::array<float, kTicks * 32>& FollowedAudio()
{
    // Built on the first call and kept, so in the timed loop feeding costs the analysis and not
    // the making of the tone.
    static const std::array<float, kTicks * 32> audio = [] {
        std::array<float, kTicks * 32> a{};
        // A sawtooth with a period of 97 samples, between -0.5 and just under 0.5, fading linearly
        // towards zero. At i = 512 the remainder is 27, so the value is (27/97 - 0.5) * 0.5, about
        // -0.11.
        for (size_t i = 0; i < a.size(); ++i)
            a[i] = float((i % 97) / 97.0 - 0.5) * float(1.0 - double(i) / double(a.size()));
        return a;
    }();
    return audio;
}

void FeedFollower(BContMod& modulator)
{
    // The cast is unchecked, so this may be paired only with a creator that makes a BEnvFollowA.
    // In kKinds it stands beside CreateFollower alone.
    static_cast<BEnvFollowA&>(modulator).Analyze(FollowedAudio().data(), kTicks * 32);
}

const Kind kBaseline = {"AHDSR", &CreateAhdsr};
// Has static storage because main registers pointers to these rows, and they are read later when
// the benchmarks run.
const Kind kKinds[] = {
    {"LFO sine", &CreateLfo<BParLFO::kSine>},         {"LFO rectangle", &CreateLfo<BParLFO::kRectangle>},
    {"LFO triangle", &CreateLfo<BParLFO::kTriangle>}, {"LFO sawtooth", &CreateLfo<BParLFO::kSawtooth>},
    {"LFO random", &CreateLfo<BParLFO::kRandom>},     {"LFO multi", &CreateLfo<BParLFO::kMulti>},
    {"LFO multi digital", &CreateLfo<BParLFO::kMultiDigital>},
    {"step modulator", &CreateStep},
    {"multi-stage envelope", &CreateMultiStage},
    {"envelope follower", &CreateFollower, &FeedFollower},
};

struct Voice {
    BModuleSlot slots[kModulators];

    explicit Voice(const Kind& kind)
    {
        for (int32_t m = 0; m < kModulators; ++m) {
            kind.create(slots[m]);
            // The span points at the modulator's own entries, so writing through it aims the
            // modulator itself and nothing has to be handed back.
            BContModTargetSpan span;
            Modulator(m).GetTargets(span);
            for (int32_t t = 0; t < span.count; ++t) {
                // Targets run from 22 to 37 for 16 entries, and the subindex is the modulator's
                // number, so no two modulators of the voice share the same pair.
                span.entries[t].targetId = 22 + t;
                span.entries[t].subIndex = uint8_t(m);
                span.entries[t].amount = 0.5f;
            }
            Modulator(m).ClearRetrigger(0);
        }
    }
    ~Voice()
    {
        // What the creators put into the slots is given back here by hand, so a Voice must not be
        // copied: two copies would release the same objects.
        for (BModuleSlot& slot : slots)
            slot.Release();
    }
    // Unchecked: the slot must have been filled by the kind's creator, or the reference is bound
    // to null.
    BContMod& Modulator(int32_t m) { return *static_cast<BContMod*>(slots[m].object); }
};

// The order matters: Render fills output with kTicks values, and ApplyTargets then spreads these
// to the destinations.
void Render(BContMod& modulator, float* output, Destinations& destinations)
{
    modulator.Render(output, kTicks);
    modulator.ApplyTargets(output, kTicks, false, destinations);
}

// Runs both sides of a pair; only the Kind differs, so the voice setup and the destination
// handling weigh on both alike.
void perVoice(benchmark::State& state, const Kind* kind)
{
    auto voice = std::make_unique<Voice>(*kind);
    auto destinations = std::make_unique<Destinations>();
    float output[kTicks];
    for (auto _ : state) {
        // Once per block and not per modulator, since all 16 belong to one voice and write into
        // the same table.
        destinations->BeginRender();
        for (int32_t m = 0; m < kModulators; ++m) {
            // The feed is inside the timed loop, so the follower's figure includes its analysis of
            // the 1024 samples.
            if (kind->feed != nullptr)
                kind->feed(voice->Modulator(m));
            Render(voice->Modulator(m), output, *destinations);
        }
        benchmark::DoNotOptimize(output[0]);
    }
}

// 64 voices, one LFO each on 16 targets: each renders its own, or the first
// renders for the group and the others take its values and phase.
void voices(benchmark::State& state, bool shared)
{
    std::vector<std::unique_ptr<BModuleSlot>> slots;
    // Makes 65 slots: slot 0 is the group's LFO, which is never rendered itself, and slots 1 to 64
    // are the voices'.
    for (int32_t v = 0; v <= kVoices; ++v) {
        slots.push_back(std::make_unique<BModuleSlot>());
        CreateLfo<BParLFO::kSine>(*slots.back());
        BContModTargetSpan span;
        auto& lfo = *static_cast<BContMod*>(slots.back()->object);
        lfo.GetTargets(span);
        for (int32_t t = 0; t < span.count; ++t) {
            span.entries[t].targetId = 2 + t;
            span.entries[t].amount = 0.5f;
        }
        lfo.ClearRetrigger(0);
    }
    auto& group = *static_cast<BContMod*>(slots[0]->object);
    auto destinations = std::make_unique<Destinations>();
    float output[kTicks];
    for (auto _ : state) {
        for (int32_t v = 1; v <= kVoices; ++v) {
            auto& lfo = *static_cast<BContMod*>(slots[size_t(v)]->object);
            // Each voice has destinations of its own, so the flags are cleared per voice here,
            // unlike in perVoice where one voice owns all the modulators.
            destinations->BeginRender();
            // When shared, voice 1 renders and the group takes over its phase. Voices 2 to 64 copy
            // that phase and apply output, which still holds voice 1's values, so nothing may
            // overwrite output between voices. That makes one Render per block instead of 64,
            // while ApplyTargets still runs 64 times.
            if (shared && v > 1) {
                lfo.CopyPhaseState(group);
                lfo.ApplyTargets(output, kTicks, false, *destinations);
            } else {
                Render(lfo, output, *destinations);
                if (shared)
                    group.CopyPhaseState(lfo);
            }
        }
        benchmark::DoNotOptimize(output[0]);
    }
    for (auto& slot : slots)
        slot->Release();
}

} // namespace modulator_cost

int main(int argc, char** argv)
{
    using namespace modulator_cost;
    // Must come before the benchmarks run, because the modulators are created inside them.
    InitSampleMemory();
    // Bound by reference, so &kind is the address of the table row and stays valid after the loop.
    // A copy here would leave the benchmark with a dangling pointer.
    for (const Kind& kind : kKinds) {
        const std::string name = std::string(kind.name) + " x16, 16 targets, per voice block";
        benchmark::RegisterBenchmark((name + "/baseline").c_str(), perVoice, &kBaseline);
        benchmark::RegisterBenchmark((name + "/ours").c_str(), perVoice, &kind);
    }
    benchmark::RegisterBenchmark("64 voices, sine LFO on 16 targets/baseline", voices, false);
    benchmark::RegisterBenchmark("64 voices, sine LFO on 16 targets/ours", voices, true);
    return bench::runWithRatios(argc, argv);
}

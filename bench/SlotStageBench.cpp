// The block render around the voices, on 64-frame blocks:
// - the instrument-slot stage of 64 slots, each with a bus and its own
//   effect in the instrument's insert chain, on 2 to 16 threads against
//   the same rack on one thread (wall-clock time);
// - 256 voices on 4 threads against the same voices on one thread;
// - a block with no voice, with 1 and with 64 instruments loaded, against
//   one sampler voice rendered alone (the fixed cost of a block should stay
//   below it).

#include "BaselineReporter.h"
#include "StereoSampleVoice.h"
#include "engine/core/BInstrument.h"
#include "engine/core/tests/BEngineTestAccess.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSample.h"
#include "engine/renderdata/BVoice.h"
#include "engine/units/BRenderThreadArea.h"
#include "engine/units/BEffectBase.h"
#include "formats/files/BAppSettings.h"
#include "memory/SampleMemory.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace {

// Times RenderBlock on racks that are built once per parameter set and then kept. A Rack installs
// constantVoice or readingVoice as the engine's voice renderer, acquires its voices directly
// instead of playing notes, and hands the pipeline its own host buffers, so the benchmark
// functions only loop over Render. One-thread racks are the baselines of the threaded rows. The
// empty-block rows are weighed against oneVoice, which renders a StereoSampleVoice without a Rack.
constexpr int32_t kBlock = 64;
constexpr int32_t kTableFrames = 88200;

// A 2 s mono table the synthetic voices read from.
const std::vector<float>& Table()
{
    // Initialisation of a function-local static is thread-safe, so render threads may make the
    // first call at the same time.
    static const std::vector<float> table = [] {
        // The extra frames let the interpolation read one past the last position: at can reach
        // 88199, and at + 1 is then 88200.
        std::vector<float> t(kTableFrames + 2);
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = 0.2f * std::sin(0.0123f * static_cast<float>(i));
        return t;
    }();
    return table;
}

// Constant output: the slot stage is what is measured.
void constantVoice(BVoiceRenderer&, BRenderThreadArea&, uint32_t, uint32_t, float* const* destination, BVoice& voice,
                   int32_t frames, bool firstWriter)
{
    // The first voice on a destination replaces what the last block left there and later ones add
    // to it: two voices give 0.01, then 0.02. Adding from the first voice on would pile up over
    // the blocks.
    for (int32_t c = 0; c < voice.destinationChannels; ++c)
        for (int32_t i = 0; i < frames; ++i)
            destination[c][i] = firstWriter ? 0.01f : destination[c][i] + 0.01f;
}

// Linear interpolation of the table at 1.5 times its rate into every
// destination channel: about what a plain sampler voice does.
void readingVoice(BVoiceRenderer&, BRenderThreadArea&, uint32_t, uint32_t, float* const* destination, BVoice& voice,
                  int32_t frames, bool firstWriter)
{
    const std::vector<float>& table = Table();
    // The voice stores its position as a whole part and a fraction; they are joined in a double
    // for the block and split again at the end.
    double position = voice.position + voice.positionFrac;
    for (int32_t i = 0; i < frames; ++i) {
        // One subtraction is enough because a step is only 1.5 frames: 88199.5 moves on to 88201,
        // which wraps to 1.
        if (position >= kTableFrames)
            position -= kTableFrames;
        const auto at = static_cast<int32_t>(position);
        const float f = static_cast<float>(position - at);
        const float x = table[size_t(at)] + (table[size_t(at) + 1] - table[size_t(at)]) * f;
        for (int32_t c = 0; c < voice.destinationChannels; ++c)
            destination[c][i] = firstWriter ? x : destination[c][i] + x;
        position += 1.5;
    }
    // The stored position may lie just past the table's end, since wrapping happens before a read
    // and not after a step. The next block's first check brings it back.
    voice.position = static_cast<int32_t>(position);
    voice.positionFrac = static_cast<float>(position - voice.position);
}

// Eight cascaded one-pole sections per channel: a modest effect's work.
struct WorkEffect : BEffectBase {
    void ProcessBlock(BRenderThreadArea&, bool) override
    {
        // Filters in place whatever is already in outputs. The limit of two channels matches the
        // rows of state; a third would index past it.
        for (int32_t c = 0; c < outputChannelCount && c < 2; ++c)
            for (int32_t i = 0; i < blockLength; ++i) {
                float x = outputs[c][i];
                // Each section moves 30% of the way to its input and feeds the next. From rest, an
                // input of 1 leaves the first section as 0.3 and the second as 0.09.
                for (float& z : state[c]) {
                    z += 0.3f * (x - z);
                    x = z;
                }
                outputs[c][i] = x;
            }
    }
    // Kept between blocks so that the filters run on without a jump at block edges.
    float state[2][8] = {};
};

struct Rack {
    Rack(int32_t threads, int32_t slots, int32_t voicesPerSlot, BEngineRenderState::VoiceRenderer renderer,
         bool effects)
    {
        // This setting is shared by the whole process, so it is written before the engine is
        // built; otherwise the count left by an earlier Rack would still be in force.
        BAppSettings::Get().SetProcessingThreadCount(threads);
        engine = std::make_unique<BInstrument>(nullptr);
        engine->SetVoiceCapacity(512);
        engine->Prepare();
        BOutputConfiguration& outputs = engine->GetRack()->GetOutputConfiguration();
        // Four stereo partitions make eight channels, one for each buffer in host.
        for (int32_t b = 0; b < 4; ++b)
            outputs.partitions[b].numChannels = 2;
        engine->PrepareRender();
        // From here on the engine calls this function for its voices.
        engine->GetRenderState().voiceRenderer = renderer;
        for (int32_t slot = 0; slot < slots; ++slot) {
            // Programs are numbered in steps of 128 while GetSlot takes the plain slot number:
            // slot 3 holds program 384. The voices below need the program number, not the slot.
            BProgram* program = engine->GetRack()->CreateProgram(slot * 128);
            // Deals the slots out over the four outputs: slot 5 goes to output 1, and 64 slots put
            // 16 on each.
            engine->GetRack()->GetSlot(slot)->outputId = static_cast<uint32_t>(slot % 4);
            if (effects) {
                BModuleSlot& place = program->GetMainBus().effectInstances[0];
                place.Create<WorkEffect>();
                place.keep = 1;
            }
            for (int32_t v = 0; v < voicesPerSlot; ++v) {
                BVoice* voice = BEngineTestAccess::VoiceRenderer(*engine).AcquireVoice();
                voice->instrumentIndex = slot * 128;
                voice->program = program;
                // Voices alternate between the output stage and a bus, so a slot with two voices
                // feeds both paths.
                voice->destination = v % 2 == 0 ? BVoice::kDestinationOutputStage : BVoice::kDestinationBusBase + 2;
                // Spreads the start positions so that readingVoice does not read the same frames
                // for every voice. The largest here, slot 63 with voice 3, is 61944, still inside
                // the table.
                voice->position = (slot * 977 + v * 131) % kTableFrames;
            }
        }
        for (auto& channel : host)
            channel.assign(kBlock, 0.0f);
        // Taken after the assign calls, which may reallocate. Only the first eight of the 128
        // pointers are set; the others stay null.
        for (int32_t h = 0; h < 8; ++h)
            pointers[h] = host[h].data();
    }

    void Render() { engine->GetRenderPipeline().RenderBlock(pointers, kBlock, true); }

    std::unique_ptr<BInstrument> engine;
    std::vector<float> host[8];
    float* pointers[128] = {};
};

// Racks by (threads, filled slots, voices per slot, kind), made on first use.
Rack& GetRack(int32_t threads, int32_t slots, int32_t voicesPerSlot, bool effects)
{
    // Has to come before the first BInstrument is built.
    bench::EnsureSampleMemory();
    // The library may call a benchmark function several times while it settles on an iteration
    // count; keeping the racks spares those calls the setup and lets rows with equal parameters
    // share one.
    static std::map<std::tuple<int32_t, int32_t, int32_t, bool>, std::unique_ptr<Rack>> racks;
    // A new key yields a null pointer, filled through this reference. The renderer needs no place
    // in the key because effects decides it.
    auto& rack = racks[{threads, slots, voicesPerSlot, effects}];
    if (!rack)
        rack = std::make_unique<Rack>(threads, slots, voicesPerSlot, effects ? &constantVoice : &readingVoice,
                                      effects);
    return *rack;
}

void slotStage(benchmark::State& state, int32_t threads)
{
    // 64 slots of two voices make 128, within the capacity of 512 set in Rack.
    Rack& rack = GetRack(threads, 64, 2, true);
    for (auto _ : state)
        rack.Render();
    state.SetItemsProcessed(state.iterations());
}

void voices256(benchmark::State& state, int32_t threads)
{
    Rack& rack = GetRack(threads, 64, 4, false);
    for (auto _ : state)
        rack.Render();
    // Items are voices here, whereas slotStage counts blocks.
    state.SetItemsProcessed(state.iterations() * 256);
}

// One sampler voice rendered alone.
void oneVoice(benchmark::State& state)
{
    // Shared by both baseline rows, so Restart puts the voice back at its beginning for each run.
    static bench::StereoSampleVoice s(kTableFrames);
    s.Restart();
    for (auto _ : state) {
        s.RenderBlock(kBlock);
        benchmark::DoNotOptimize(s.destination[0].data());
        benchmark::ClobberMemory();
    }
}

void emptyBlock(benchmark::State& state, int32_t slots)
{
    // With no voices the installed renderer has nothing to play, and without effects the programs'
    // inserts are left as created.
    Rack& rack = GetRack(1, slots, 0, false);
    for (auto _ : state)
        rack.Render();
}

} // namespace

// The four baselines all use the same one-thread rack. Real time is needed because the default
// clock counts only the CPU time of the main thread and would miss work done on the others.
BENCHMARK_CAPTURE(slotStage, one, 1)->Name("slot stage, 64 slots, 2 threads/baseline")->UseRealTime();
BENCHMARK_CAPTURE(slotStage, two, 2)->Name("slot stage, 64 slots, 2 threads/ours")->UseRealTime();
BENCHMARK_CAPTURE(slotStage, one, 1)->Name("slot stage, 64 slots, 4 threads/baseline")->UseRealTime();
BENCHMARK_CAPTURE(slotStage, four, 4)->Name("slot stage, 64 slots, 4 threads/ours")->UseRealTime();
BENCHMARK_CAPTURE(slotStage, one, 1)->Name("slot stage, 64 slots, 8 threads/baseline")->UseRealTime();
BENCHMARK_CAPTURE(slotStage, eight, 8)->Name("slot stage, 64 slots, 8 threads/ours")->UseRealTime();
BENCHMARK_CAPTURE(slotStage, one, 1)->Name("slot stage, 64 slots, 16 threads/baseline")->UseRealTime();
BENCHMARK_CAPTURE(slotStage, sixteen, 16)->Name("slot stage, 64 slots, 16 threads/ours")->UseRealTime();
BENCHMARK_CAPTURE(voices256, one, 1)->Name("256 voices, 4 threads/baseline")->UseRealTime();
BENCHMARK_CAPTURE(voices256, four, 4)->Name("256 voices, 4 threads/ours")->UseRealTime();
// These rows run on one thread, so the default CPU clock suits them.
BENCHMARK(oneVoice)->Name("empty block, 1 instrument, against one voice/baseline");
BENCHMARK_CAPTURE(emptyBlock, one, 1)->Name("empty block, 1 instrument, against one voice/ours");
BENCHMARK(oneVoice)->Name("empty block, 64 instruments, against one voice/baseline");
BENCHMARK_CAPTURE(emptyBlock, full, 64)->Name("empty block, 64 instruments, against one voice/ours");

int main(int argc, char** argv) { return bench::runWithRatios(argc, argv); }

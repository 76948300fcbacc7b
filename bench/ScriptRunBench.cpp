// Scripts at run time and at compile time, each against a baseline in the same run:
// - a note callback of a few statements against an empty one, both through the
//   run entry (callbacks per second);
// - 128 notes a sub-block made by play_note in a controller callback against
//   128 note-ons from MIDI, on a real engine playing a sampled sine;
// - the while loop that runs into its limit (1,000,000 iterations) against a
//   plain C++ loop of the same arithmetic;
// - compiling large generated system scripts against scanning their text;
// - the busy note callback with its work counted against a budget, against the
//   same callback with the counting off;
// - a 64-note chord in one sub-block with the busy note callback on every note
//   against the same chord with no instrument script;
// - a 10 ms buffer with 16 notes through four script slots whose note
//   callbacks never end, against the same buffer with no instrument script
//   (the counter gives each side's time in buffer durations).

#include "BaselineReporter.h"
#include "StereoSampleVoice.h"
#include "engine/core/BInstrument.h"
#include "engine/events/BEngineEvent.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/parblocks/BParScript.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BEventStage.h"
#include "engine/renderdata/BVoice.h"
#include "engine/scripting/BScriptBridge.h"
#include "formats/files/BAppSettings.h"
#include "script/BScriptParser.h"
#include "script/MIDIScanner.h"
#include "script/SystemScriptGenerator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kBlock = 512;
constexpr int32_t kRate = 44100;

constexpr const char* kEmptyNote = "on init\nend on\non note\nend on\n";

// What a small note callback does: arithmetic on the event, an array, a branch,
// a select and a function call.
constexpr const char* kBusyNote = "on init\n"
                                  "declare $count\n"
                                  "declare $velocity\n"
                                  "declare %steps[16] := (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)\n"
                                  "end on\n"
                                  "function bump\n"
                                  "    $count := ($count + 1) mod 16\n"
                                  "end function\n"
                                  "on note\n"
                                  "    $velocity := ($EVENT_VELOCITY * 3 + %steps[$count]) / 4\n"
                                  "    if ($EVENT_NOTE > 48 and $velocity < 120)\n"
                                  "        %steps[$count] := $velocity mod 16\n"
                                  "    else\n"
                                  "        %steps[$count] := 0\n"
                                  "    end if\n"
                                  "    select ($count)\n"
                                  "        case 0 to 7\n"
                                  "            inc($velocity)\n"
                                  "        case 8 to 15\n"
                                  "            dec($velocity)\n"
                                  "    end select\n"
                                  "    call bump\n"
                                  "end on\n";

// Runs into the loop limit: the statement count the executor allows, and a warning.
constexpr const char* kWhileLimit = "on init\n"
                                    "declare $i\n"
                                    "declare $sum\n"
                                    "end on\n"
                                    "on note\n"
                                    "    $i := 0\n"
                                    "    while (1 = 1)\n"
                                    "        $sum := $sum + $i * 3\n"
                                    "        inc($i)\n"
                                    "    end while\n"
                                    "end on\n";

// 128 notes, one per key from 0, each ending with its key's release.
constexpr const char* kPlay128 = "on init\n"
                                 "declare $i\n"
                                 "end on\n"
                                 "on controller\n"
                                 "    $i := 0\n"
                                 "    while ($i < 128)\n"
                                 "        play_note($i, 100, 0, 0)\n"
                                 "        inc($i)\n"
                                 "    end while\n"
                                 "end on\n";

// f_k calls f_(k-1) twice, f0 counts: 2^24 counts, far more than any buffer's work.
std::string RunawayNote()
{
    std::string text = "on init\ndeclare $n\nend on\nfunction f0\ninc($n)\nend function\n";
    for (int32_t k = 1; k <= 24; ++k) {
        const std::string inner = "call f" + std::to_string(k - 1) + "\n";
        text += "function f" + std::to_string(k) + "\n" + inner + inner + "end function\n";
    }
    return text + "on note\ncall f24\nend on\n";
}

// A prepared engine with one instrument of one group and a one-second sine
// zone over every key; script slots 0 to `slots` - 1 run `text`, the system
// scripts run after them.
struct ScriptedEngine {
    explicit ScriptedEngine(const char* text, int32_t slots = 1)
    {
        bench::EnsureSampleMemory();
        // Everything on the calling thread, so that its CPU time is the whole cost.
        BAppSettings::Get().SetProcessingThreadCount(1);
        engine = std::make_unique<BInstrument>(nullptr);
        engine->SetSampleRate(float(kRate));
        engine->SetVoiceCapacity(256);
        engine->Prepare();
        engine->GetRack()->GetOutputConfiguration().partitions[0].numChannels = 2;
        engine->PrepareRender();
        program = engine->GetRack()->CreateProgram(0);
        program->AddGroup();
        program->outputChannelCount = 2;
        program->GetVoiceLimit(0).maxNumVoices = 256;
        program->GetGroup(0)->sampleChannelCount = 2;
        engine->FinishLoad(-1, false, -1, false);

        sample = std::make_unique<BSamplePoolItem>(BPath(), BSample::kFileWav);
        sample->info.formatCode = 2;
        sample->info.channelCount = 2;
        sample->info.frameCount = kRate;
        sample->info.sampleRate = kRate;
        sample->audioMemory.Allocate(uint32_t(kRate * 4));
        auto* data = static_cast<int16_t*>(sample->audioMemory.GetData());
        for (int32_t f = 0; f < kRate; ++f)
            data[2 * f] = data[2 * f + 1] = int16_t(16000.0 * std::sin(2.0 * M_PI * 441.0 * f / kRate));
        sample->flags |= BSample::kFlagDataResident;
        BZone* zone = program->GetZone(program->AddZone(0));
        zone->lowKey = 0;
        zone->highKey = 127;
        zone->lowVelocity = 1;
        zone->highVelocity = 127;
        zone->rootKey = 60;
        zone->SetSample(sample.get());
        program->RebuildKeyZoneTable();

        for (int32_t s = 0; s < slots; ++s) {
            BParScript& slot = *program->GetScriptSlot(s);
            slot.text = text;
            slot.applyPending = true;
        }
        engine->RecompileScripts(program->GetProgramIndex(), false);
        for (auto& channel : host)
            channel.assign(kBlock, 0.0f);
        outputs[0] = host[0].data();
        outputs[1] = host[1].data();
    }

    ~ScriptedEngine()
    {
        Clear();
        program->GetZone(0)->SetSample(nullptr);
        engine.reset();
    }

    const std::string& CompileError() { return program->GetScriptSlot(0)->compileError; }

    void Block(int32_t frames = kBlock) { engine->ProcessBlock(outputs, frames); }

    int32_t ActiveVoices()
    {
        int32_t count = 0;
        for (BVoice* v = engine->GetVoicePool().GetFirstActiveVoice(); v != nullptr; v = v->NextActive())
            ++count;
        return count;
    }

    // Every note and voice gone: the next block starts from an idle engine.
    void Clear()
    {
        engine->GetEventStage().ClearPendingEvents(-1, false);
        while (BVoice* v = engine->GetVoicePool().GetFirstActiveVoice())
            engine->GetVoiceRenderer().RetireVoice(v);
    }

    std::unique_ptr<BInstrument> engine;
    BProgram* program = nullptr;
    std::unique_ptr<BSamplePoolItem> sample;
    std::vector<float> host[2];
    float* outputs[128] = {};
};

// A script engine of its own on the engine's host services, compiled from `text`.
struct CompiledScript {
    CompiledScript(ScriptedEngine& on, const char* text)
        : script(&on.engine->GetScriptBridge(), on.engine->GetScriptBridge().GetScriptLexer())
    {
        script.SetOwner(0, 1);
        compiled = script.Compile(text, false, true) == 0;
        event.instrumentIndex = 0;
        event.id = 1;
        event.data1 = 60;
        event.data2 = 100;
    }
    BScriptParser script;
    BEngineEvent event;
    bool compiled = false;
};

ScriptedEngine& IdleEngine()
{
    static ScriptedEngine engine("on init\nend on\n");
    return engine;
}

// With `counted` off the callback's work is not counted against its budget.
void noteCallback(benchmark::State& state, const char* text, bool counted = true)
{
    CompiledScript s(IdleEngine(), text);
    if (!s.compiled) {
        state.SkipWithError(s.script.GetErrorText().c_str());
        return;
    }
    s.script.SetWorkCounted(counted);
    // The engine starts a budget at every buffer; here one lasts many runs.
    BScriptBridge& bridge = IdleEngine().engine->GetScriptBridge();
    const ScriptWorkBudget& budget = bridge.GetWorkBudget();
    for (auto _ : state) {
        if (budget.GetSpent() > budget.GetLimit() / 2)
            bridge.StartBufferWork(kBlock);
        benchmark::DoNotOptimize(s.script.RunCallback(BScriptParser::kNoteCallback, &s.event));
    }
    state.SetItemsProcessed(state.iterations());
}

// Blocks that each start `voices` voices (queued by `queue`), then an idle
// engine again.
template <typename Queue>
void timeBlocks(benchmark::State& state, ScriptedEngine& engine, int32_t voices, Queue queue)
{
    if (!engine.CompileError().empty()) {
        state.SkipWithError(engine.CompileError().c_str());
        return;
    }
    int32_t started = 0;
    for (auto _ : state) {
        queue();
        engine.Block();
        state.PauseTiming();
        started = engine.ActiveVoices();
        engine.Clear();
        state.ResumeTiming();
    }
    // Both sides must have started the same voices, or the comparison says nothing.
    if (started != voices)
        state.SkipWithError(("started " + std::to_string(started) + " voices, not " + std::to_string(voices)).c_str());
    state.SetItemsProcessed(state.iterations() * voices);
}

// One block with 128 notes starting at its first frame.
void notesPerBlock(benchmark::State& state, bool fromScript)
{
    ScriptedEngine engine(fromScript ? kPlay128 : "on init\nend on\n");
    timeBlocks(state, engine, 128, [&] {
        if (fromScript) {
            engine.engine->QueueMidiEvent(0xB0, 1, 64, 0, 0);
        } else {
            for (int32_t key = 0; key < 128; ++key)
                engine.engine->QueueMidiEvent(0x90, key, 100, 0, 0);
        }
    });
}

// One block with a 64-note chord from MIDI, every note through `text`.
void chordPerBlock(benchmark::State& state, const char* text)
{
    ScriptedEngine engine(text);
    timeBlocks(state, engine, 64, [&] {
        for (int32_t key = 32; key < 96; ++key)
            engine.engine->QueueMidiEvent(0x90, key, 100, 0, 0);
    });
}

// One 441-frame buffer (10 ms) with 16 notes, each through four script slots
// running `text`.
void runawayBuffer(benchmark::State& state, const char* text)
{
    constexpr int32_t kFrames = 441;
    constexpr int32_t kNotes = 16;
    ScriptedEngine engine(text, 4);
    if (!engine.CompileError().empty()) {
        state.SkipWithError(engine.CompileError().c_str());
        return;
    }
    int32_t started = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        for (int32_t key = 0; key < kNotes; ++key)
            engine.engine->QueueMidiEvent(0x90, 48 + key, 100, 0, 0);
        const auto start = std::chrono::steady_clock::now();
        engine.Block(kFrames);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        started = engine.ActiveVoices();
        engine.Clear();
        state.ResumeTiming();
    }
    // The instrument plays on: the notes of the stopped callbacks sound.
    if (started != kNotes)
        state.SkipWithError(("started " + std::to_string(started) + " voices, not 16").c_str());
    state.counters["buffer durations"] =
        benchmark::Counter(seconds / (double(kFrames) / kRate), benchmark::Counter::kAvgIterations);
}

const std::string& Runaway()
{
    static const std::string text = RunawayNote();
    return text;
}

void whileLimitScript(benchmark::State& state)
{
    CompiledScript s(IdleEngine(), kWhileLimit);
    if (!s.compiled) {
        state.SkipWithError(s.script.GetErrorText().c_str());
        return;
    }
    // The work budget would stop this loop before its iteration limit.
    s.script.SetWorkCounted(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(s.script.RunCallback(BScriptParser::kNoteCallback, &s.event));
    int32_t sum = 0;
    s.script.ReadIntByName("$i", 0, sum);
    if (sum != BScriptParser::kWhileLimit)
        state.SkipWithError(("the loop ran " + std::to_string(sum) + " times").c_str());
}

void whileLimitPlain(benchmark::State& state)
{
    int32_t sum = 0;
    for (auto _ : state) {
        int32_t i = 0;
        while (true) {
            if (i >= BScriptParser::kWhileLimit)
                break;
            // Wraps as the script's arithmetic does.
            sum = int32_t(uint32_t(sum) + uint32_t(i) * 3u);
            benchmark::DoNotOptimize(sum);
            ++i;
        }
    }
}

// An instrument of `groups` groups whose system scripts are as large as the
// generator makes them: release triggers, round robins, key and controller
// criteria on every group, the standard controllers, a transposition.
SystemScriptTexts LargeSystemScripts(int32_t groups)
{
    SystemScriptSettings settings;
    settings.cc64Mode = 3;
    settings.useStdCC_7_10 = true;
    settings.cc7MaxVolume = 6;
    settings.useStdCC_120_123 = true;
    settings.transpose = -12;
    for (int32_t g = 0; g < groups; ++g) {
        SystemScriptGroupSettings group;
        group.releaseTrigger = g % 2 == 1;
        group.criteria[0].kind = SystemScriptCriterion::kOnKey;
        group.criteria[0].keyLow = g % 96;
        group.criteria[0].keyHigh = g % 96 + 12;
        group.criteria[1].kind = SystemScriptCriterion::kRoundRobin;
        group.criteria[1].cyclePosition = g % 4;
        group.criteria[2].kind = SystemScriptCriterion::kOnController;
        group.criteria[2].controller = 1;
        group.criteria[2].controllerLow = g % 64;
        group.criteria[2].controllerHigh = g % 64 + 63;
        group.criteria[2].link = SystemScriptCriterion::kOrNext;
        group.criteria[3].kind = SystemScriptCriterion::kRandom;
        group.criteria[3].controllerLow = 0;
        group.criteria[3].controllerHigh = 63;
        settings.groups.push_back(group);
    }
    SystemScriptTexts texts;
    GenerateSystemScripts(settings, texts, false);
    return texts;
}

const SystemScriptTexts& Large()
{
    static const SystemScriptTexts texts = LargeSystemScripts(512);
    return texts;
}

void systemScriptsScan(benchmark::State& state)
{
    MIDIScanner lexer;
    for (auto _ : state) {
        int tokens = 0;
        for (const SystemScriptText& text : Large()) {
            if (text.text.empty())
                continue;
            lexer.SetText(text.text.c_str());
            ScriptTokenValue value;
            while (lexer.NextToken(value) != 0)
                ++tokens;
            lexer.ReleaseTexts();
        }
        benchmark::DoNotOptimize(tokens);
    }
}

void systemScriptsCompile(benchmark::State& state)
{
    MIDIScanner lexer;
    BScriptParser scripts[3] = {{nullptr, &lexer}, {nullptr, &lexer}, {nullptr, &lexer}};
    size_t lines = 0;
    for (size_t i = 0; i < 3; ++i) {
        scripts[i].SetOwner(0, int32_t(5 + i));
        const std::string& text = Large()[i].text;
        lines += size_t(std::count(text.begin(), text.end(), '\n'));
        if (!text.empty() && scripts[i].Compile(text.c_str(), false, true) != 0) {
            state.SkipWithError(scripts[i].GetErrorText().c_str());
            return;
        }
    }
    state.counters["lines"] = double(lines);
    for (auto _ : state) {
        for (size_t i = 0; i < 3; ++i) {
            if (Large()[i].text.empty())
                continue;
            scripts[i].ResetUIControls();
            benchmark::DoNotOptimize(scripts[i].Compile(Large()[i].text.c_str(), false, true));
        }
    }
}

} // namespace

BENCHMARK_CAPTURE(noteCallback, empty, kEmptyNote)->Name("note callback of a few statements/baseline");
BENCHMARK_CAPTURE(noteCallback, busy, kBusyNote)->Name("note callback of a few statements/ours");
BENCHMARK_CAPTURE(notesPerBlock, midi, false)->Name("128 notes in one sub-block, play_note against MIDI/baseline");
BENCHMARK_CAPTURE(notesPerBlock, script, true)->Name("128 notes in one sub-block, play_note against MIDI/ours");
BENCHMARK_CAPTURE(noteCallback, uncounted, kBusyNote, false)->Name("note callback, work counted against a budget/baseline");
BENCHMARK_CAPTURE(noteCallback, counted, kBusyNote, true)->Name("note callback, work counted against a budget/ours");
BENCHMARK_CAPTURE(chordPerBlock, plain, "on init\nend on\n")->Name("64-note chord, a script on every note/baseline");
BENCHMARK_CAPTURE(chordPerBlock, scripted, kBusyNote)->Name("64-note chord, a script on every note/ours");
BENCHMARK_CAPTURE(runawayBuffer, plain, "on init\nend on\n")
    ->Name("16 runaway notes through four script slots in a 10 ms buffer/baseline")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runawayBuffer, runaway, Runaway().c_str())
    ->Name("16 runaway notes through four script slots in a 10 ms buffer/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(whileLimitPlain)->Name("while loop to its limit/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(whileLimitScript)->Name("while loop to its limit/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(systemScriptsScan)->Name("large system scripts, compile against scan/baseline");
BENCHMARK(systemScriptsCompile)->Name("large system scripts, compile against scan/ours");

int main(int argc, char** argv) { return bench::runWithRatios(argc, argv); }

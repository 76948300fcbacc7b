// Instrument scripts: compiled, and when they compile their init and one note
// callback run. A failed compile reports what is wrong and leaves the script
// slot able to take the next script.

#include "FuzzHarness.h"

#include "engine/events/BEngineEvent.h"
#include "memory/BPoolMem.h"
#include "memory/BPoolString.h"
#include "script/BScriptParser.h"
#include "script/MIDIScanner.h"
#include "script/ScriptHost.h"
#include "script/ScriptWaitRecord.h"
#include "script/SystemScriptGenerator.h"

#include <algorithm>
#include <array>

namespace {

// The largest single request a declaration makes of the script pool: an
// array at the cell limit, in a chunk of its own.
constexpr uint64_t kLargestDeclaration =
    uint64_t(BScriptParser::kMaxArrayCells) * std::max(sizeof(double), sizeof(BPoolString)) + BPoolMem::kDefaultChunkSize;

class WaitPoolHost : public ScriptHost {
public:
    ScriptWaitRecord* AllocateWaitRecord() override
    {
        if (used_ == pool_.size())
            return nullptr;
        pool_[used_] = ScriptWaitRecord{};
        return &pool_[used_++];
    }

private:
    std::array<ScriptWaitRecord, 16> pool_{};
    size_t used_ = 0;
};

constexpr const char* kKnownGood = "on init\ndeclare $kept := 5\nend on\non note\n$kept := $kept + 1\nend on\n";

} // namespace

void fuzz::Prepare() {}

std::vector<fuzz::Seed> fuzz::Seeds()
{
    std::vector<Seed> seeds{{"known-good", BytesOf(kKnownGood)}};
    SystemScriptSettings settings;
    settings.useStdCC_7_10 = true;
    settings.useStdCC_120_123 = true;
    settings.transpose = 2;
    settings.defaultKeyKeySwitch = 36;
    SystemScriptGroupSettings group;
    group.releaseTrigger = true;
    group.criteria[0].kind = SystemScriptCriterion::kOnKey;
    group.criteria[0].keyLow = 24;
    group.criteria[0].keyHigh = 30;
    group.criteria[1].kind = SystemScriptCriterion::kRoundRobin;
    settings.groups = {group, SystemScriptGroupSettings{}};
    SystemScriptTexts texts;
    GenerateSystemScripts(settings, texts, false);
    for (size_t i = 0; i < texts.size(); ++i)
        seeds.push_back({"system-" + std::to_string(i), BytesOf(texts[i].text)});
    seeds.push_back({"values", BytesOf("on init\ndeclare %a[4] := (1, 2, 3, 4)\ndeclare @s\ndeclare ~r := 1.5\n"
                                       "@s := \"x\" & %a[2]\nmessage(@s & real_to_int(~r))\nend on\n"
                                       "on note\nif ($EVENT_NOTE > 60)\nwait(1000)\nend if\nend on\n")});
    seeds.push_back({"loops", BytesOf("on init\ndeclare $i\ndeclare @t\nwhile ($i < 100)\ninc($i)\n@t := @t & $i\n"
                                      "end while\nend on\non note\nwhile (1 = 1)\ninc($i)\nend while\nend on\n")});
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    WaitPoolHost host;
    MIDIScanner lexer;
    BPoolMemInstance<PMThreadSync::None> pool;
    BScriptParser script(&host, &lexer);
    script.SetOwner(0, 3);
    script.SetScriptPool(&pool);
    script.ResetUIControls();
    // Declared arrays take what their sizes ask, up to the language's limits.
    fuzz::AllocationBound bound(size, 1024, kLargestDeclaration);
    const int result = script.Compile(text.c_str(), false, true);
    if (result != 0) {
        // -1: an empty text, which has nothing to report.
        fuzz::Require(result == -1 || !script.GetErrorText().empty(), "a failed compile says what is wrong");
        script.ResetUIControls();
        fuzz::Require(script.Compile(kKnownGood, false, true) == 0, "a failed compile leaves the slot usable");
        return 0;
    }
    // Loops run: the work budget ends a callback that does not.
    BEngineEvent init;
    script.RunCallback(BScriptParser::kInitCallback, &init);
    BEngineEvent note;
    note.kind = BEngineEvent::kNoteOn;
    note.data1 = 60;
    note.data2 = 100;
    note.id = 1;
    note.time = 2048;
    note.polySlot = 1;
    script.RunCallback(BScriptParser::kNoteCallback, &note);
    return 0;
}

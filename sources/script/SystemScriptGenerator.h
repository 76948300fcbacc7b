#pragma once
// Writes the three system scripts of an instrument: the pedal, slice and
// transposition code, the release-trigger code, and the group start and
// standard-controller code. The engine fills the settings from its instrument
// and compiles the texts next to the instrument's own scripts.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct SystemScriptCriterion {
    enum Kind : int32_t { kNone = 0, kOnKey = 1, kOnController = 2, kRoundRobin = 3, kRandom = 4, kSliceTrigger = 5 };
    enum Link : int32_t { kAndNext = 0, kAndNotNext = 1, kOrNext = 2 };

    int32_t kind = kNone;
    int32_t keyLow = 0;
    int32_t keyHigh = 0;
    int32_t controller = 0;
    int32_t controllerLow = 0;
    int32_t controllerHigh = 0;
    int32_t cyclePosition = 0;
    int32_t zoneIndex = 0;
    int32_t sliceIndex = 0;
    bool sequenceOnly = false;
    int32_t link = kAndNext;
};

struct SystemScriptGroupSettings {
    static constexpr int32_t kCriteria = 4;

    bool releaseTrigger = false;
    bool releaseTriggerNoteMonophonic = false;
    // A beat-machine group that plays its slices by itself.
    bool internalTriggerBeatMachine = false;
    std::array<SystemScriptCriterion, kCriteria> criteria{};
};

struct SystemScriptSettings {
    // 0 sustain plus controller, 1 sustain without controller, 3 controller only.
    int32_t cc64Mode = 0;
    int32_t defaultKeyKeySwitch = -1;
    bool useStdCC_7_10 = false;
    int32_t cc7MaxVolume = 0;  // dB
    bool useStdCC_120_123 = false;
    int32_t transpose = 0;  // semitones
    std::vector<SystemScriptGroupSettings> groups;
};

// One system script of an instrument; the engine recompiles a slot whose
// update flag is set.
struct SystemScriptText {
    std::string text;
    bool updatePending = false;
};

using SystemScriptTexts = std::array<SystemScriptText, 3>;

// Sets every update flag first. Without compareOnly the texts are replaced
// and the result is false; with it they are left as they are and the result
// says whether any newly written text would differ from them.
bool GenerateSystemScripts(const SystemScriptSettings& settings, SystemScriptTexts& scripts, bool compareOnly);

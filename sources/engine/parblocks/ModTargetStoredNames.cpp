#include "engine/parblocks/ModTargetStoredNames.h"

#include <array>
#include <string>

namespace {

constexpr int32_t kKindCount = 225;

struct Entry {
    int32_t kind;
    const char* name;
};

constexpr Entry kNamedKinds[] = {
    {2, "volume"}, {3, "pan"}, {6, "pitch"}, {7, "loopStart"}, {8, "loopLength"}, {11, "warpFactor"},
    {12, "wavetablePosition"}, {13, "wavetableInharmonic"}, {14, "formantShift"}, {15, "grainSize"},
    {17, "grainSpeed"}, {21, "intensity"}, {22, "frequency"}, {23, "pulseWidth"}, {27, "filterCutoff"},
    {28, "filterQ"}, {29, "filterBandwidth"}, {30, "formantTalk"}, {31, "formantSize"}, {32, "formantSharp"},
    {34, "eqFreq1"}, {35, "eqBandWidth1"}, {36, "eqGain1"}, {37, "eqFreq2"}, {38, "eqBandWidth2"},
    {39, "eqGain2"}, {40, "eqFreq3"}, {41, "eqBandWidth3"}, {42, "eqGain3"}, {45, "vfShift"}, {46, "vfType"},
    {47, "vfBypass"}, {50, "cutoffLP"}, {51, "cutoffHP"}, {55, "howloPedal"}, {58, "distortionIntensity"},
    {61, "dyx_morph"}, {62, "dyx_dry"}, {65, "grnd_tone"}, {66, "grnd_drive"}, {69, "divova_lf_gain"},
    {70, "divova_lf_freq"}, {71, "divova_lmf_gain"}, {72, "divova_lmf_freq"}, {73, "divova_lmf_q"},
    {74, "divova_hmf_gain"}, {75, "divova_hmf_freq"}, {76, "divova_hmf_q"}, {77, "divova_hf_gain"},
    {78, "divova_hf_freq"}, {81, "tape_gain"}, {82, "tape_warmth"}, {83, "tape_hfrolloff"},
    {86, "stereoSpreadIntensity"}, {89, "shaper"}, {92, "bitdepth"}, {93, "downsample"}, {94, "noiselevel"},
    {97, "off_distance"}, {98, "off_azimuth"}, {99, "off_x"}, {100, "off_y"}, {127, "scLevelPGM"},
    {166, "playPos"}, {167, "playDirection"}, {170, "startPhase"}, {174, "ahdsr_attack"}, {175, "ahdsr_hold"},
    {176, "ahdsr_decay"}, {177, "ahdsr_release"}, {179, "ahdsr_sustain"}, {181, "dbd_decay1"},
    {182, "dbd_decay2"}, {184, "dbd_break"},
};

struct Legacy {
    const char* name;
    int32_t kind;
    bool upper;
};

constexpr Legacy kLegacyNames[] = {
    {"intensity_nc", 21, true},      {"intensity_upper", 21, false}, {"sendLevelDelay", 103, true},
    {"sendLevelChorus", 104, true},  {"sendLevelFlanger", 105, true}, {"sendLevelPhaser", 106, true},
    {"sendLevelReverb", 107, true},
};

// Built once; only read afterwards.
const std::array<std::string, kKindCount>& Names()
{
    static const std::array<std::string, kKindCount> names = [] {
        std::array<std::string, kKindCount> table;
        for (const Entry& entry : kNamedKinds)
            table[entry.kind] = entry.name;
        for (int32_t i = 0; i < 8; ++i)
            table[103 + i] = "sendLevel" + std::to_string(i);
        for (int32_t i = 0; i < 16; ++i)
            table[111 + i] = (i < 10 ? "scLevelB0" : "scLevelB") + std::to_string(i);
        for (int32_t i = 0; i < 32; ++i)
            table[131 + i] = "arp32step_v" + std::to_string(i + 1);
        for (int32_t i = 0; i < 8; ++i) {
            table[186 + i] = "zq3_level" + std::to_string(i + 1);
            table[196 + i] = "zq3_time" + std::to_string(i + 1);
        }
        return table;
    }();
    return names;
}

} // namespace

const char* GetEngineParameterName(int32_t kind)
{
    if (kind < 0 || kind >= kKindCount)
        return nullptr;
    const std::string& name = Names()[kind];
    return name.empty() ? nullptr : name.c_str();
}

int32_t GetEngineParameterIdByName(std::string_view name, bool* upperFlag)
{
    if (upperFlag != nullptr)
        *upperFlag = true;
    if (name.empty())
        return 0;
    const auto& names = Names();
    for (int32_t kind = 1; kind < kKindCount; ++kind) {
        if (names[kind] == name)
            return kind;
    }
    for (const Legacy& legacy : kLegacyNames) {
        if (name == legacy.name) {
            if (upperFlag != nullptr)
                *upperFlag = legacy.upper;
            return legacy.kind;
        }
    }
    return 0;
}

/*
 * Translates stored modulation target names to numeric ids and back. Filling the registry puts
 * each entry of one table into a name map and into a reverse array indexed by id. Reading a name
 * tries the map first and then a short list of older spellings, so an older name resolves to an id
 * whose reverse name is the current one. The free functions work on one global registry and answer
 * with defaults while it is absent. Build it before other threads look names up, since the pointer
 * has no synchronisation, and destroy it after the last lookup.
 */
#include "engine/parameters/ModTargetNameRegistry.h"

BModTargetNameRegistry* gModTargetNameRegistry = nullptr;

namespace {

struct NamedKind {
    // The table below uses string literals, so the pointers the registry keeps stay valid for the
    // whole run.
    const char* name;
    int32_t id;
};

// Family by family, as the registry is filled.
constexpr NamedKind kNamedKinds[] = {
    {"volume", 2}, {"pan", 3}, {"pitch", 6}, {"filterCutoff", 27}, {"filterQ", 28}, {"filterBandwidth", 29},
    {"formantTalk", 30}, {"formantSize", 31}, {"formantSharp", 32}, {"formantShift", 14}, {"warpFactor", 11},
    {"wavetablePosition", 12}, {"wavetableInharmonic", 13}, {"cutoffLP", 50}, {"cutoffHP", 51},
    {"grainSize", 15}, {"grainSpeed", 17}, {"loopStart", 7}, {"loopLength", 8}, {"intensity", 21},
    {"legacyAddIntensity", 224}, {"frequency", 22}, {"pulseWidth", 23}, {"startPhase", 170}, {"eqFreq1", 34},
    {"eqBandWidth1", 35}, {"eqGain1", 36}, {"eqFreq2", 37}, {"eqBandWidth2", 38}, {"eqGain2", 39},
    {"eqFreq3", 40}, {"eqBandWidth3", 41}, {"eqGain3", 42}, {"vfShift", 45}, {"vfType", 46}, {"vfBypass", 47},
    {"sendLevel0", 103}, {"sendLevel1", 104}, {"sendLevel2", 105}, {"sendLevel3", 106}, {"sendLevel4", 107},
    {"sendLevel5", 108}, {"sendLevel6", 109}, {"sendLevel7", 110}, {"scLevelB00", 111}, {"scLevelB01", 112},
    {"scLevelB02", 113}, {"scLevelB03", 114}, {"scLevelB04", 115}, {"scLevelB05", 116}, {"scLevelB06", 117},
    {"scLevelB07", 118}, {"scLevelB08", 119}, {"scLevelB09", 120}, {"scLevelB10", 121}, {"scLevelB11", 122},
    {"scLevelB12", 123}, {"scLevelB13", 124}, {"scLevelB14", 125}, {"scLevelB15", 126}, {"scLevelPGM", 127},
    {"distortionIntensity", 58}, {"howloPedal", 55}, {"dyx_morph", 61}, {"dyx_dry", 62}, {"grd_tone", 65},
    {"grd_drive", 66}, {"divova_lf_gain", 69}, {"divova_lf_freq", 70}, {"divova_lmf_gain", 71},
    {"divova_lmf_freq", 72}, {"divova_lmf_q", 73}, {"divova_hmf_gain", 74}, {"divova_hmf_freq", 75},
    {"divova_hmf_q", 76}, {"divova_hf_gain", 77}, {"divova_hf_freq", 78}, {"tape_gain", 81},
    {"tape_warmth", 82}, {"tape_hfrolloff", 83}, {"stereoSpreadIntensity", 86}, {"shaper", 89},
    {"bitdepth", 92}, {"downsample", 93}, {"noiselevel", 94}, {"off_distance", 97}, {"off_azimuth", 98},
    {"off_x", 99}, {"off_y", 100}, {"playPos", 166}, {"playDirection", 167}, {"ahdsr_attack", 174},
    {"ahdsr_hold", 175}, {"ahdsr_decay", 176}, {"ahdsr_sustain", 179}, {"ahdsr_release", 177},
    {"dbd_decay1", 181}, {"dbd_break", 184}, {"dbd_decay2", 182}, {"zq3_level1", 186}, {"zq3_level2", 187},
    {"zq3_level3", 188}, {"zq3_level4", 189}, {"zq3_level5", 190}, {"zq3_level6", 191}, {"zq3_level7", 192},
    {"zq3_level8", 193}, {"zq3_time1", 196}, {"zq3_time2", 197}, {"zq3_time3", 198}, {"zq3_time4", 199},
    {"zq3_time5", 200}, {"zq3_time6", 201}, {"zq3_time7", 202}, {"zq3_time8", 203}, {"arp32step_v1", 131},
    {"arp32step_v2", 132}, {"arp32step_v3", 133}, {"arp32step_v4", 134}, {"arp32step_v5", 135},
    {"arp32step_v6", 136}, {"arp32step_v7", 137}, {"arp32step_v8", 138}, {"arp32step_v9", 139},
    {"arp32step_v10", 140}, {"arp32step_v11", 141}, {"arp32step_v12", 142}, {"arp32step_v13", 143},
    {"arp32step_v14", 144}, {"arp32step_v15", 145}, {"arp32step_v16", 146}, {"arp32step_v17", 147},
    {"arp32step_v18", 148}, {"arp32step_v19", 149}, {"arp32step_v20", 150}, {"arp32step_v21", 151},
    {"arp32step_v22", 152}, {"arp32step_v23", 153}, {"arp32step_v24", 154}, {"arp32step_v25", 155},
    {"arp32step_v26", 156}, {"arp32step_v27", 157}, {"arp32step_v28", 158}, {"arp32step_v29", 159},
    {"arp32step_v30", 160}, {"arp32step_v31", 161}, {"arp32step_v32", 162},
};

// Older names, tried only when the map has no entry. The "grnd_" spellings
// are those of older engine tables; they are written back as "grd_".
struct OlderName {
    std::string_view name;
    int32_t id;
    bool additive;
};
// Held apart from the map, so LookupName does not return these. For example "sendLevelDelay" reads
// as 103, whose own name is "sendLevel0"; "intensity_upper" reads as 21 with the flag cleared.
constexpr OlderName kOlderNames[] = {
    {"intensity_nc", 21, true},     {"intensity_upper", 21, false},  {"sendLevelDelay", 103, true},
    {"sendLevelChorus", 104, true}, {"sendLevelFlanger", 105, true}, {"sendLevelPhaser", 106, true},
    {"sendLevelReverb", 107, true}, {"grnd_tone", 65, true},         {"grnd_drive", 66, true},
};

} // namespace

void BModTargetNameRegistry::Register(const char* name, int32_t id)
{
    names_.emplace(name, id);
    // The id indexes the array directly, so kKindCount must stay above the largest id in the
    // table, now 224.
    reverse_[id] = name;
}

bool BModTargetNameRegistry::LookupId(std::string_view name, int32_t& id, bool& additive) const
{
    // Set first so that map hits and unknown names leave with true; only the older-name loop can
    // clear it.
    additive = true;
    const auto found = names_.find(name);
    id = found != names_.end() ? found->second : 0;
    // Id 0 means no match, so a name registered under 0 would still go on to the older names.
    if (id != 0)
        return true;
    for (const OlderName& older : kOlderNames) {
        if (name == older.name) {
            id = older.id;
            additive = older.additive;
            return true;
        }
    }
    return false;
}

const char* BModTargetNameRegistry::LookupName(int32_t id) const
{
    return id >= 0 && id < kKindCount ? reverse_[id] : nullptr;
}

// Running it twice changes nothing: the map keeps its entries and the reverse array gets the same
// pointers.
void BModTargetNameRegistry::RegisterEngineNames()
{
    for (const NamedKind& kind : kNamedKinds)
        Register(kind.name, kind.id);
}

void BuildModTargetNameRegistry()
{
    if (gModTargetNameRegistry != nullptr)
        return;
    // Published before it is filled; no reader exists yet.
    gModTargetNameRegistry = new BModTargetNameRegistry();
    gModTargetNameRegistry->RegisterEngineNames();
}

void DestroyModTargetNameRegistry()
{
    delete gModTargetNameRegistry;
    // Cleared so that later lookups take the fallback path and a new build can run. Engine names
    // already returned by LookupName stay usable, as they point to literals rather than to
    // registry storage.
    gModTargetNameRegistry = nullptr;
}

bool LookupModTargetId(std::string_view name, int32_t& id, bool& additive)
{
    if (const BModTargetNameRegistry* registry = gModTargetNameRegistry)
        return registry->LookupId(name, id, additive);
    // The outputs are written here too, so a caller that ignores the result does not read old
    // values.
    id = 0;
    additive = true;
    return false;
}

const char* LookupModTargetName(int32_t id)
{
    const BModTargetNameRegistry* registry = gModTargetNameRegistry;
    return registry != nullptr ? registry->LookupName(id) : nullptr;
}

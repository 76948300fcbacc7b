/*
 * Maps an effect type and the chain hosting it to a form class name, a form id and, for filters, a
 * subtitle. Filters are looked up by filter type in a table of their own; the other types go
 * through the effect table, whose host letters decide whether the chain gets a panel.
 * LookUpEffectPanel answers from the tables alone, while ChooseEffectPanel also demands that the
 * resulting class name is registered. The tables are constant, so the lookups keep no state
 * between calls.
 */
#include "tessaroui/editor/EffectPanelTable.h"

#include "vux/core/src/ControlFactory.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr int32_t kSendLevelsType = 12;
constexpr int32_t kFirstSendType = 29;
constexpr int32_t kFilterType = 8;

// Host letters: O output, B bus, G group, I insert, M main, S send.
struct EffectPanelRow {
    int32_t type;
    const char* stem;
    int32_t formId;
    // One letter per chain that offers the type, as returned by hostLetter; "G" alone means the
    // other hosts get no panel.
    const char* hosts;
};

// Type 8 has no row because the filter branch of the lookup returns before this table is searched.
// Stems must match the registered class names exactly, less any Group or Inst suffix.
constexpr EffectPanelRow kEffectPanelRows[] = {
    {2, "CompModule", 24, "OBGIM"},          {3, "LimiterModule", 181, "OBGIM"},
    {4, "InvModule", 79, "OBGIM"},           {5, "DyxModule", 223, "G"},
    {6, "SurPanModule", 112, "BGIM"},        {7, "ShaperModule", 22, "OBGIM"},
    {9, "LoFiModule", 23, "OBGIM"},          {10, "StSprModule", 25, "OBGIM"},
    {11, "DistModule", 21, "OBGIM"},         {12, "SendLevelsModule", 12, "BGI"},
    {13, "GrndModule", 207, "OBGIM"},        {14, "RotModule", 210, "OBGIM"},
    {15, "ChimerModule", 206, "OBGIM"},      {16, "BounderModule", 80, "OBGIM"},
    {17, "Mako62Module", 243, "OBGIM"},      {18, "CrateonModule", 244, "OBGIM"},
    {19, "EmberlineModule", 131, "OBGIM"},   {20, "LynxaModule", 162, "OBGIM"},
    {21, "GnarlixModule", 231, "OBGIM"},     {22, "HowloModule", 245, "OBGIM"},
    {23, "CabModule", 209, "OBGIM"},         {24, "TapeModule", 35, "OBGIM"},
    {25, "TransModule", 82, "OBGIM"},        {26, "FBCompModule", 39, "OBGIM"},
    {27, "DIVOVAModule", 99, "OBGIM"},       {28, "SSLGBusCompModule", 198, "OBGIM"},
    {29, "SpiraleModule", 127, "OBIMS"},     {30, "ZephlanModule", 247, "OBIM"},
    {31, "CantiloModule", 248, "OBIMS"},     {32, "CoreCellModule", 251, "BIM"},
    {33, "HilbertLimiterModule", 252, "OBIM"}, {34, "TorquonModule", 253, "OBIM"},
    {37, "PhaserModule", 107, "OBIMS"},      {38, "FlangerModule", 106, "OBIMS"},
    {39, "ChorusModule", 105, "OBIMS"},      {40, "ReverbModule", 109, "OBIMS"},
    {41, "QuorinReverbModule", 246, "OBIMS"}, {42, "PlateReverbModule", 234, "OBIMS"},
    {43, "EchoraDelayModule", 241, "OBIMS"}, {44, "DelayModule", 256, "OBIMS"},
    {45, "IRCModule", 75, "OBIMS"},          {46, "GainerModule", 182, "OBIMS"},
};

// Filter panels by filter type: the ranges first, then the plain kinds.
struct FilterPanelRow {
    // Both ends are inclusive; a single filter type repeats its number.
    int32_t first, last;
    const char* stem;
    int32_t formId;
    // Used on the output chain, while the other hosts take the subtitle below. Null in both means
    // the panel has no subtitle.
    const char* outputSubtitle;
    const char* subtitle;
};

// The first matching row wins, so a new range must not overlap an earlier one. The state-variable
// types are absent here, as the lookup tests them separately.
constexpr FilterPanelRow kFilterPanelRows[] = {
    {22, 33, "FilterLadderModule", 193, "Ladder Filter", "Ladder"},
    {57, 59, "FilterMultiSVModule", 218, "State-Variable", "State-Var"},
    {62, 63, "FilterDaftModule", 197, "Daft Filter", "Daft Filt"},
    {66, 67, "FilterFormantModule", 220, "Formant", "Formant"},
    {70, 78, "FilterDJModule", 199, "DJ Filter", "DJ Filter"},
    {82, 82, "FilterSimpleLPHPModule", 31, "Simple LPHP", "Simple LPHP"},
    {2, 2, "FilterModule", 15, "LP1Pole", "LP1Pole"},
    {3, 3, "FilterModule", 15, "HP1Pole", "HP1Pole"},
    {4, 4, "FilterModule", 15, "BP2Pole", "BP2Pole"},
    {6, 6, "FilterModule", 15, "LP2Pole", "LP2Pole"},
    {7, 7, "FilterModule", 15, "HP2Pole", "HP2Pole"},
    {8, 8, "FilterModule", 15, "LP4Pole", "LP4Pole"},
    {9, 9, "FilterModule", 15, "HP4Pole", "HP4Pole"},
    {10, 10, "FilterModule", 15, "BP4Pole", "BP4Pole"},
    {11, 11, "FilterModule", 15, "BR4Pole", "BR4Pole"},
    {12, 12, "FilterModule", 15, "LP6Pole", "LP6Pole"},
    {13, 13, "FilterModule", 15, "Phaser", "Phaser"},
    {14, 14, "FilterModule", 15, "VowelA", "VowelA"},
    {15, 15, "FilterModule", 15, "VowelB", "VowelB"},
    {16, 16, "FilterModule", 15, "Duvane 5", "Duvane 5"},
    {17, 17, "FilterModule", 15, "Ladder", "Ladder"},
    {19, 19, "Filter3x2Module", 16, nullptr, nullptr},
    {86, 86, "FilterEQ1Module", 17, nullptr, nullptr},
    {87, 87, "FilterEQ2Module", 19, nullptr, nullptr},
    {88, 88, "FilterEQ3Module", 18, nullptr, nullptr},
};

char hostLetter(EffectPanelHost host)
{
    switch (host) {
    case EffectPanelHost::Output: return 'O';
    case EffectPanelHost::Bus: return 'B';
    case EffectPanelHost::Group: return 'G';
    case EffectPanelHost::Insert: return 'I';
    case EffectPanelHost::Main: return 'M';
    case EffectPanelHost::Send: return 'S';
    }
    // Occurs in no hosts string, so a value outside the enum is refused a panel.
    return '?';
}

// The per-chain classes of the types below the send types, and the core cell.
bool takesChainSuffix(int32_t type)
{
    // Type 2 becomes "CompModuleGroup" or "CompModuleInst", while type 29 stays "SpiraleModule" on
    // each chain that offers it.
    return type < kFirstSendType || type == 32;
}

} // namespace

bool IsStateVariableFilter(int32_t t)
{
    // Types 38, 39, 43, 44, 49 and 50 lie inside the span but are not members, so a plain range
    // check from 36 to 54 would wrongly accept them.
    return t == 36 || t == 37 || (t >= 40 && t <= 42) || (t >= 45 && t <= 48) || (t >= 51 && t <= 54);
}

int32_t SendLevelsFormId(int32_t sendEffectCount)
{
    // Four send effects still give form 12; the fifth switches to 97.
    return sendEffectCount > 4 ? 97 : 12;
}

int32_t EffectPanelKindKey(int32_t effectType, int32_t filterType)
{
    // The effect type sits above the low byte, which holds the filter type for filters and 0
    // otherwise. Type 8 with filter 22 gives 0x40816, and type 2 gives 0x40200 whatever filter
    // type is passed. Filter types must stay within 0 to 255 or they would spill into the effect
    // type's bits.
    return ((effectType | 0x400) << 8) | (effectType == kFilterType ? filterType : 0);
}

bool IsPanelClassRegistered(const std::string& className)
{
    return std::any_of(OV::VUX::formFactories.begin(), OV::VUX::formFactories.end(),
                       [&](const auto& entry) { return entry.name == className; });
}

bool ChooseEffectPanel(int32_t effectType, EffectPanelHost host, int32_t sendEffectCount, EffectPanelChoice& out,
                       int32_t filterType)
{
    // Working on a local leaves the caller's result untouched on failure. It also starts with an
    // empty subtitle, which the lookup does not write for types other than filters.
    EffectPanelChoice choice;
    if (!LookUpEffectPanel(effectType, host, sendEffectCount, choice, filterType) ||
        !IsPanelClassRegistered(choice.className))
        return false;
    out = std::move(choice);
    return true;
}

bool LookUpEffectPanel(int32_t effectType, EffectPanelHost host, int32_t sendEffectCount, EffectPanelChoice& out,
                       int32_t filterType)
{
    if (effectType == kFilterType) {
        // The first and last values are not consulted for this row; IsStateVariableFilter alone
        // selects it, so the gaps in the range stay excluded.
        static constexpr FilterPanelRow kStateVariable{36, 54, "FilterSVModule", 196, "State-Variable", "State-Var"};
        if (host == EffectPanelHost::Send) return false;
        const FilterPanelRow* row = IsStateVariableFilter(filterType) ? &kStateVariable : nullptr;
        // The null check keeps a state-variable choice, or the first match, from being replaced by
        // a later row.
        for (const FilterPanelRow& r : kFilterPanelRows)
            if (row == nullptr && filterType >= r.first && filterType <= r.last) row = &r;
        if (row == nullptr) return false;
        // Hosts other than Group share the Inst class. Filter type 22 on the output chain gives
        // "FilterLadderModuleInst", form 193 and "Ladder Filter"; on a group it gives
        // "FilterLadderModuleGroup" with "Ladder".
        std::string name = std::string(row->stem) + (host == EffectPanelHost::Group ? "Group" : "Inst");
        const char* subtitle = host == EffectPanelHost::Output ? row->outputSubtitle : row->subtitle;
        out.className = std::move(name);
        out.formId = row->formId;
        // A std::string must not be assigned a null pointer, so a row without a subtitle yields an
        // empty string.
        out.subtitle = subtitle != nullptr ? subtitle : "";
        out.setsSubtitle = subtitle != nullptr || std::string(row->stem) == "FilterModule";
        return true;
    }
    const auto row = std::find_if(std::begin(kEffectPanelRows), std::end(kEffectPanelRows),
                                  [&](const EffectPanelRow& r) { return r.type == effectType; });
    if (row == std::end(kEffectPanelRows)) return false;
    const std::string hosts = row->hosts;
    // A known type on a chain that does not offer it fails here, before anything is written to the
    // result.
    if (hosts.find(hostLetter(host)) == std::string::npos) return false;
    std::string name = row->stem;
    if (takesChainSuffix(effectType)) name += host == EffectPanelHost::Group ? "Group" : "Inst";
    out.className = std::move(name);
    // The send-levels form depends on the number of send effects, so the id in its table row is
    // not used.
    out.formId = effectType == kSendLevelsType ? SendLevelsFormId(sendEffectCount) : row->formId;
    return true;
}

/*
 * Gives display names and short labels for modulation target kinds by direct indexing. Two lists
 * of kind and text are turned at compile time into arrays indexed by kind, where a kind without an
 * entry stays null. The short-label lookup prefers its own array and falls back to the full name,
 * so the short list can stay partial. Nothing changes at run time, so any thread may call these,
 * and the returned pointers are literals that must not be freed.
 */
#include "engine/parameters/ModulationTargetNames.h"

#include <array>

namespace
{
struct KindName
{
    ModulationTargetKind kind;
    const char* name;
};

// These texts also feed module_labels::TargetPart, which upper-cases them and turns spaces into
// "_": "loop start" becomes LOOP_START there, so renaming an entry renames those labels too. Order
// is free, and gaps such as 4, 5 or 9 give no name.
constexpr KindName kKindNames[] = {
    {2, "volume"},
    {3, "pan"},
    {6, "pitch"},
    {7, "loop start"},
    {8, "loop length"},
    {11, "form"},
    {12, "wavetablePosition"},
    {13, "wavetableInharmonic"},
    {14, "formant"},
    {15, "grain size"},
    {17, "speed"},
    {21, "intensity"},
    {22, "frequency"},
    {23, "pulsewidth"},
    {27, "cutoff"},
    {28, "resonance"},
    {29, "b.width"},
    {30, "talk"},
    {31, "size"},
    {32, "sharp"},
    {34, "eq freq 1"},
    {35, "eq bw 1"},
    {36, "eq gain 1"},
    {37, "eq freq 2"},
    {38, "eq bw 2"},
    {39, "eq gain 2"},
    {40, "eq freq 3"},
    {41, "eq bw 3"},
    {42, "eq gain 3"},
    {45, "3x2 shift"},
    {46, "3x2 type"},
    {47, "3x2 amount"},
    {50, "cutoff LP"},
    {51, "cutoff HP"},
    {55, "pedal"},
    {58, "distortion"},
    {61, "morph"},
    {62, "dry"},
    {65, "tone"},
    {66, "drive"},
    {69, "lf gain"},
    {70, "lf freq"},
    {71, "lmf gain"},
    {72, "lmf freq"},
    {73, "lmf q"},
    {74, "hmf gain"},
    {75, "hmf freq"},
    {76, "hmf q"},
    {77, "hf gain"},
    {78, "hf freq"},
    {81, "gain"},
    {82, "warmth"},
    {83, "hf rolloff"},
    {86, "stereo"},
    {89, "saturation"},
    {92, "bitdepth"},
    {93, "sample rate"},
    {94, "noise"},
    {97, "distance"},
    {98, "angle"},
    {99, "offset x"},
    {100, "offset y"},
    {103, "send 1"},
    {104, "send 2"},
    {105, "send 3"},
    {106, "send 4"},
    {107, "send 5"},
    {108, "send 6"},
    {109, "send 7"},
    {110, "send 8"},
    {111, "sc bus 1"},
    {112, "sc bus 2"},
    {113, "sc bus 3"},
    {114, "sc bus 4"},
    {115, "sc bus 5"},
    {116, "sc bus 6"},
    {117, "sc bus 7"},
    {118, "sc bus 8"},
    {119, "sc bus 9"},
    {120, "sc bus 10"},
    {121, "sc bus 11"},
    {122, "sc bus 12"},
    {123, "sc bus 13"},
    {124, "sc bus 14"},
    {125, "sc bus 15"},
    {126, "sc bus 16"},
    {127, "sc insertfx"},
    {131, "step 1"},
    {132, "step 2"},
    {133, "step 3"},
    {134, "step 4"},
    {135, "step 5"},
    {136, "step 6"},
    {137, "step 7"},
    {138, "step 8"},
    {139, "step 9"},
    {140, "step 10"},
    {141, "step 11"},
    {142, "step 12"},
    {143, "step 13"},
    {144, "step 14"},
    {145, "step 15"},
    {146, "step 16"},
    {147, "step 17"},
    {148, "step 18"},
    {149, "step 19"},
    {150, "step 20"},
    {151, "step 21"},
    {152, "step 22"},
    {153, "step 23"},
    {154, "step 24"},
    {155, "step 25"},
    {156, "step 26"},
    {157, "step 27"},
    {158, "step 28"},
    {159, "step 29"},
    {160, "step 30"},
    {161, "step 31"},
    {162, "step 32"},
    {166, "play pos"},
    {167, "play direction"},
    {170, "phase"},
    {174, "attack"},
    {175, "hold"},
    {176, "decay"},
    {177, "release"},
    {179, "sustain"},
    {181, "decay1"},
    {182, "decay2"},
    {184, "break"},
    {186, "level1"},
    {187, "level2"},
    {188, "level3"},
    {189, "level4"},
    {190, "level5"},
    {191, "level6"},
    {192, "level7"},
    {193, "level8"},
    {196, "time1"},
    {197, "time2"},
    {198, "time3"},
    {199, "time4"},
    {200, "time5"},
    {201, "time6"},
    {202, "time7"},
    {203, "time8"},
    {224, "legacy add intensity"},
};

// A kind left out here shows its name from the list above: 28 gives "res.", while 27 has no entry
// and gives "cutoff".
constexpr KindName kShortLabels[] = {
    {7, "loop beg"},
    {8, "loop len"},
    {15, "grain sz."},
    {21, "intens."},
    {22, "freq."},
    {23, "pulse w."},
    {28, "res."},
    {45, "3x2 shft"},
    {47, "3x2 amt"},
    {58, "dist."},
    {89, "sat."},
    {92, "bitdepth"},
    {93, "smp rate"},
    {167, "play dir"},
};

// Both arrays below are built in constant evaluation, so an entry with a kind outside 0..224 fails
// to compile instead of writing out of bounds. When a kind occurs twice, the later entry wins
// silently.
template <std::size_t N>
constexpr std::array<const char*, kModulationTargetKindCount> IndexByKind(const KindName (&entries)[N])
{
    // Value initialisation makes every slot null, which is how a kind without a text is told
    // apart.
    std::array<const char*, kModulationTargetKindCount> table{};
    for (const KindName& entry : entries)
        table[static_cast<std::size_t>(entry.kind)] = entry.name;
    return table;
}

constexpr auto kNameByKind = IndexByKind(kKindNames);
constexpr auto kShortLabelByKind = IndexByKind(kShortLabels);

// Must be asked before indexing: a negative kind cast to size_t would become a huge index. 224
// passes, 225 does not.
bool InTable(ModulationTargetKind kind)
{
    return kind >= 0 && kind < kModulationTargetKindCount;
}
} // namespace

const char* GetModulationTargetName(ModulationTargetKind kind)
{
    return InTable(kind) ? kNameByKind[static_cast<std::size_t>(kind)] : nullptr;
}

const char* GetModulationTargetShortLabel(ModulationTargetKind kind)
{
    if (InTable(kind) && kShortLabelByKind[static_cast<std::size_t>(kind)] != nullptr)
        return kShortLabelByKind[static_cast<std::size_t>(kind)];
    // Also reached by an out-of-range kind, for which the name lookup repeats the test and returns
    // null.
    return GetModulationTargetName(kind);
}

/*
 * Translates effect and filter kinds to script constants and back. Both directions read the same
 * run tables: ValueOf computes a constant from its run, and KindOf searches for the kind whose
 * ValueOf matches.
 */
#include "script/ScriptEffectTypes.h"

namespace scripteffecttypes {

// Engine effect kinds run 0 to 46, filter kinds 0 to 127.
constexpr int32_t kLastEffectKind = 46;
constexpr int32_t kLastFilterKind = 127;

// A run of kinds whose constants follow one another.
struct KindRun {
    int32_t firstKind;
    int32_t lastKind;
    int32_t firstValue;
};

// Kind 14 lies in {13, 15, 21} and gives 21 + (14 - 13) = 22. Kinds in no run, such as 35, give 0.
constexpr KindRun kEffectRuns[] = {
    {2, 4, 2},    {5, 5, 25},   {6, 12, 5},   {13, 15, 21}, {16, 22, 31}, {23, 23, 24},
    {24, 25, 26}, {26, 26, 30}, {27, 28, 28}, {29, 34, 41}, {37, 40, 14}, {41, 41, 39},
    {42, 42, 38}, {43, 43, 40}, {44, 46, 18},
};

constexpr KindRun kFilterRuns[] = {
    {2, 4, 2},    {6, 17, 6},   {19, 19, 19}, {22, 33, 30},  {36, 37, 50},  {40, 42, 52},
    {45, 48, 55}, {51, 54, 59}, {57, 59, 63}, {62, 63, 70},  {66, 67, 90},  {70, 78, 100},
    {82, 82, 120}, {86, 88, 22},
};

template <class Runs>
int32_t ValueOf(const Runs& runs, int32_t kind)
{
    for (const auto& run : runs)
        if (kind >= run.firstKind && kind <= run.lastKind)
            return run.firstValue + (kind - run.firstKind);
    return 0;
}

template <class Runs>
int32_t KindOf(const Runs& runs, int32_t value, int32_t lastKind)
{
    if (value == 0)
        return 0;
    // The lowest matching kind wins, so two runs must not produce the same value: the higher kind
    // could not be reached from its constant. A value without a match gives 0.
    for (int32_t kind = 0; kind <= lastKind; ++kind)
        if (ValueOf(runs, kind) == value)
            return kind;
    return 0;
}

} // namespace scripteffecttypes

using namespace scripteffecttypes;

int32_t EffectKindToScriptValue(int32_t kind)
{
    return ValueOf(kEffectRuns, kind);
}

int32_t ScriptValueToEffectKind(int32_t value)
{
    return KindOf(kEffectRuns, value, kLastEffectKind);
}

int32_t FilterKindToScriptValue(int32_t kind)
{
    return ValueOf(kFilterRuns, kind);
}

int32_t ScriptValueToFilterKind(int32_t value)
{
    return KindOf(kFilterRuns, value, kLastFilterKind);
}

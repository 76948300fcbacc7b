/*
 * Two fixed tables indexed by source mode number give the panel text and the data model name, and
 * both lookups check the range first, so a bad mode never indexes a table.
 */
#include "engine/machines/SourceModeNames.h"

namespace {

constexpr int32_t kSourceModeCount = 10;
constexpr int32_t kDuvuDuzavudEvuMode = 9;

constexpr const char* kSourceModeChoices[kSourceModeCount] = {
    "sampler",      "tone machine",   "wavetable",     "time machine", "DFD",
    "beat machine", "time machine 2", "S1200 machine", "MP60 machine", "duvu duzavud evu",
};

constexpr const char* kSourceModeModelNames[kSourceModeCount] = {
    "Sampler",     "ToneMachine",  "Wavetable",    "TimeMachine", "DirectFromDisk",
    "BeatMachine", "TimeMachine2", "S1200Machine", "MP60Machine", "DuvuDuzavudEvu",
};

}  // namespace

std::string SourceModeChoiceText(int32_t mode, bool shortForm)
{
    if (mode < 0 || mode >= kSourceModeCount)
        return {};
    // The short form changes mode 9 alone; every other mode reads the same either way.
    const char* text = shortForm && mode == kDuvuDuzavudEvuMode ? "re zar" : kSourceModeChoices[mode];
    return std::string(text) + "   ";
}

const char* SourceModeDataModelName(int32_t mode)
{
    return mode >= 0 && mode < kSourceModeCount ? kSourceModeModelNames[mode] : "";
}

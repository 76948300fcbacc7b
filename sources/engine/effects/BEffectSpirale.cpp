#include "engine/effects/BEffectSpirale.h"

#include "dsp/ModulationTexts.h"
#include "engine/parblocks/BNoteValue.h"

#include <algorithm>
#include <cmath>

namespace {

using Spirale = ov::fxweave::dsp::Spirale;

// A tempo-menu length as the core's sync: the denominator's index (whole
// note 0 .. 1/64 note 6), the numerator per counted unit and whether it is
// a triplet. Lengths beyond a whole note count whole notes; dotted ones count
// the next shorter note three times.
struct SyncLength {
    int32_t denominatorIndex;
    int32_t unitsPerCount;
    bool triplet;
};

constexpr SyncLength kSyncLengths[BNoteValue::kLastCode + 1] = {
    {0, 1, false},                                                              // free
    {0, 16, false}, {0, 8, false}, {0, 4, false}, {0, 2, false}, {0, 1, false}, // 64 .. 4 beats
    {0, 1, true},   {1, 1, false}, {1, 1, true},  {2, 1, false}, {2, 1, true},  // 8/3 .. 2/3
    {3, 3, false},  {3, 1, false}, {3, 1, true},  {4, 3, false}, {4, 1, false}, // 3/2 .. 1/4
    {4, 1, true},   {5, 1, false}, {5, 1, true},  {6, 1, false}, {6, 1, true},  // 1/6 .. 1/24
    {6, 1, false},                                                              // the shortest the core has
};

} // namespace

void BEffectSpirale::ApplyTransfer(const effect_transfer::TempoSyncRate& rate)
{
    const int32_t code = rate.noteIndex;
    if (code <= BNoteValue::kFreeCode || code > BNoteValue::kLastCode) {
        SetCoreParameter(Spirale::Sync, 0.0f);
        SetCoreParameter(Spirale::Rate, effect_transfer::Unit(rate.rate));
    } else {
        const SyncLength& length = kSyncLengths[code];
        const float counted = std::isfinite(rate.rate) ? std::max(rate.rate, 1.0f) : 1.0f;
        const float count = std::min(std::round(counted) * static_cast<float>(length.unitsPerCount), 64.0f);
        SetCoreParameter(Spirale::Sync, 1.0f);
        SetCoreParameter(Spirale::SyncDenominator, static_cast<float>(length.denominatorIndex) / 6.0f);
        SetCoreParameter(Spirale::SyncNumerator, (count - 1.0f) / 63.0f);
        SetCoreParameter(Spirale::SyncType, length.triplet ? 0.5f : 0.0f);
    }
    const double bpm = BNoteValue::EffectiveTempo(rate.tempo);
    if (bpm != tempo) {
        core.setTempo(bpm);
        tempo = bpm;
    }
}

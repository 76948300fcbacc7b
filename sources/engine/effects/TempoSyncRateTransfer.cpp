#include "engine/effects/TempoSyncRateTransfer.h"

#include "engine/parblocks/BNoteValue.h"
#include "engine/units/BEffectBase.h"

#include <algorithm>
#include <cmath>

namespace effect_transfer {

namespace {

constexpr int32_t kLastUnit = 6;
constexpr int32_t kMaxNumerator = 64;

// The triplet lengths of the menu are two thirds of a power of two beats.
bool IsPowerOfTwo(double beats)
{
    const double exponent = std::log2(beats);
    return std::fabs(exponent - std::round(exponent)) < 1e-6;
}

} // namespace

SyncedLength SyncedLengthOf(int32_t noteIndex, float count)
{
    SyncedLength length;
    const double beats = BNoteValue::UnitCodeBeats(noteIndex);
    if (!(beats > 0.0))
        return length;
    // Counts are whole, at least one, halves rounded up.
    const double units = std::isfinite(count) ? std::max(1.0, std::floor(static_cast<double>(count) + 0.5)) : 1.0;
    length.triplet = !IsPowerOfTwo(beats) && IsPowerOfTwo(beats * 1.5);
    // In whole notes, the triplet factor taken out: the core puts it back as its ratio.
    const double wholes = units * beats * (length.triplet ? 1.5 : 1.0) / 4.0;
    // The coarsest denominator that counts the length in whole steps.
    for (int32_t unit = 0; unit <= kLastUnit; ++unit) {
        const double numerator = wholes * std::exp2(unit);
        if (std::fabs(numerator - std::round(numerator)) < 1e-4 || unit == kLastUnit) {
            length.unit = unit;
            length.numerator = std::clamp(static_cast<int32_t>(std::lround(numerator)), 1, kMaxNumerator);
            return length;
        }
    }
    return length;
}

void SendTempoSyncRate(BEffectBase& effect, const TempoSyncRate& values, const TempoSyncIndices& indices)
{
    if (values.noteIndex < 1 || values.noteIndex > BNoteValue::kLastCode) {
        effect.SetCoreParameter(indices.sync, 0.0f);
        effect.SetCoreParameter(indices.rate, Unit(values.rate));
        return;
    }
    const SyncedLength length = SyncedLengthOf(values.noteIndex, values.rate);
    effect.SetCoreParameter(indices.sync, 1.0f);
    effect.SetCoreParameter(indices.denominator, static_cast<float>(std::min(length.unit, kLastUnit)) / 6.0f);
    effect.SetCoreParameter(indices.numerator, static_cast<float>(length.numerator - 1) / 63.0f);
    effect.SetCoreParameter(indices.syncType, length.triplet ? 0.5f : 0.0f);
}

} // namespace effect_transfer

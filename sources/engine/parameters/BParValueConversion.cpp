/*
 * Converts between a parameter's stored value and the form a caller exchanges, with the direction
 * chosen by method and the form by the record's kind. Values pass through the parameter's
 * descriptor and, where a note value is given, through that note value at the record's tempo.
 * Synced note values that exchange a count bypass the descriptor's scale, and both directions test
 * for this with IsCountSynced. FromStored always fills the cell, whereas ToStored can refuse and
 * then writes nothing.
 */
#include "engine/parameters/BParValueConversion.h"

#include "engine/parameters/ParameterControl.h"
#include "engine/parameters/ParameterDescriptorTable.h"
#include "engine/parameters/ValueDisplayDetail.h"
#include "engine/parblocks/BNoteValue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Rounds halves up and keeps the lower limit: 2.5 becomes 3, and 0.3 becomes 0 and is raised to
// the minimum. There is no upper limit here, so the text path adds its own clamp.
float RoundCount(float count)
{
    return std::max(std::floor(count + 0.5f), BNoteValue::kMinCount);
}

} // namespace

// The id is tested before the table is read, so an id outside the table gives a record that is not
// bipolar.
BParValueConversion BParValueConversion::For(int32_t id, int32_t kind, float tempo)
{
    BParValueConversion record;
    record.id = id;
    record.kind = kind;
    record.tempo = tempo;
    record.bipolar = id >= 0 && id < ParameterDescriptorTable::kCount && ParameterDescriptorTable::Get(id).bipolar;
    return record;
}

bool BParValueConversion::IsCountSynced(const BNoteValue* noteValue)
{
    return noteValue != nullptr && noteValue->synced && !noteValue->clampOnSwitch;
}

void BParValueConversion::FromStored(BParameterCell& cell, float x, const BNoteValue* noteValue, char* text,
                                     std::size_t size) const
{
    const BParameterDescriptor& d = ParameterDescriptorTable::Get(id);
    switch (kind) {
    case kValuePlain:
        cell.SetFloat(x);
        return;
    case kValueNormalized: {
        // Counts are handled before the descriptor is consulted, so they get a position even where
        // the parameter has no conversions.
        if (IsCountSynced(noteValue)) {
            cell.SetFloat(std::clamp(noteValue->ToNormalized(x), 0.0f, 1.0f));
            return;
        }
        if (!d.HasConversions()) {
            cell.SetFloat(x);
            return;
        }
        // The position is worked out from the value in the parameter's own unit, so a note value
        // is first resolved at the current tempo.
        const float raw = noteValue != nullptr ? noteValue->ToValue(x, tempo) : x;
        cell.SetFloat(ParameterControl{&d, bipolar, raw}.GetNormalizedPosition());
        return;
    }
    case kValueText:
        if (text == nullptr || size == 0) {
            cell.SetText("");
            return;
        }
        // If neither branch below writes anything, the caller gets an empty text and not the
        // buffer's old content.
        text[0] = '\0';
        // This tests synced alone, so a note value with clampOnSwitch also prints its number
        // directly, with one decimal. A plain count of 4 prints as three spaces and a 4.
        if (noteValue != nullptr && noteValue->synced)
            ValueDisplay::detail::Print(text, size, noteValue->clampOnSwitch ? "%.1f" : "   %.0f",
                                        static_cast<double>(x));
        else if (d.ToText != nullptr)
            d.ToText(x, text, size);
        cell.SetText(text);
        return;
    case kValueApplies:
        cell.SetByte(1);
        return;
    default:
        cell.SetInt(0);
        return;
    }
}

// Works on a local value and assigns the result only on success. Plain values and synced counts
// return early, while the other paths meet at the end, where the note value and a last check
// apply.
bool BParValueConversion::ToStored(const BParameterCell& cell, const BNoteValue* noteValue, float& stored) const
{
    const BParameterDescriptor& d = ParameterDescriptorTable::Get(id);
    const bool countSynced = IsCountSynced(noteValue);
    float value = 0.0f;
    switch (kind) {
    case kValuePlain: {
        value = cell.GetFloat();
        // Clamping would let a NaN through and turn an infinity into a range limit, so both are
        // refused first.
        if (!std::isfinite(value))
            return false;
        // A plain value is the stored form itself: a synced value's count,
        // else the value in its own unit, kept within the parameter's range.
        if (noteValue != nullptr && noteValue->synced) {
            // Plain counts are clamped but not rounded, so 2.5 stays 2.5 here, while a position or
            // a text yields a whole count.
            value = std::clamp(value, BNoteValue::kMinCount, BNoteValue::kMaxCount);
        } else if (d.HasConversions()) {
            float minimum = 0.0f;
            float maximum = 0.0f;
            GetParameterRange(id, minimum, maximum);
            value = std::clamp(value, minimum, maximum);
        }
        stored = value;
        return true;
    }
    case kValueNormalized: {
        float p = cell.GetFloat();
        if (!std::isfinite(p))
            return false;
        p = std::clamp(p, 0.0f, 1.0f);
        if (countSynced) {
            stored = RoundCount(noteValue->FromNormalized(p));
            return true;
        }
        // Without conversions a position cannot be turned back, although FromStored hands out the
        // raw value in that case.
        if (!d.HasConversions())
            return false;
        // Spreads 0..1 over -1..1 before the descriptor's scale: 0.25 becomes -0.5, and 0.5
        // becomes 0.
        if (bipolar)
            p = 2.0f * p - 1.0f;
        value = d.FromNormalized(p);
        break;
    }
    case kValueText: {
        const char* text = cell.GetText();
        if (text == nullptr || d.FromText == nullptr || !d.FromText(text, value))
            return false;
        if (countSynced) {
            // For id 9 the parsed number is a hundredth of the count, so 0.04 becomes 4. Scaling
            // has to precede the rounding, which would otherwise pull 0.04 up to the minimum.
            if (id == 9)
                value *= 100.0f;
            stored = std::clamp(RoundCount(value), BNoteValue::kMinCount, BNoteValue::kMaxCount);
            return true;
        }
        float minimum = 0.0f;
        float maximum = 0.0f;
        GetParameterRange(id, minimum, maximum);
        value = std::clamp(value, minimum, maximum);
        break;
    }
    default:
        return false;
    }
    // The value is in the parameter's own unit up to here. The note value turns it into the stored
    // form, whether or not it is synced.
    if (noteValue != nullptr)
        value = noteValue->FromValue(value, tempo);
    // The input was checked earlier, but the conversions in between could still produce an
    // infinity or a NaN.
    if (!std::isfinite(value))
        return false;
    stored = value;
    return true;
}

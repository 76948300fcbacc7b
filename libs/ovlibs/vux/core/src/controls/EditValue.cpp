/*
 * Builds, converts and compares numbers tagged with a type code that says which union member is
 * valid. Integer kinds share fromTyped, and assign converts through the factories, so a note's or
 * channel's limits hold there too.
 */
#include "vux/core/src/controls/EditValue.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace OV::VUX {

namespace {

// Ties to even; out of range saturates rather than overflowing.
int32_t editValueRound(double v)
{
    // NaN compares false with both limits below and would reach the cast, which is undefined for
    // it. Ties: 2.5 gives 2, 3.5 gives 4.
    if (std::isnan(v)) return 0;
    const double r = std::nearbyint(v);
    if (r <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (r >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r);
}

} // namespace

EditValue EditValue::fromFloat(float v)
{
    EditValue e;
    e.f = v;
    return e;
}

EditValue EditValue::fromTyped(int32_t v, int32_t type)
{
    EditValue e;
    e.type = type;
    // Zeroes all eight bytes before the four of i are written.
    e.d = 0;
    e.i = v;
    return e;
}

EditValue EditValue::fromInt(int32_t v)
{
    return fromTyped(v, 1);
}

EditValue EditValue::fromNote(int32_t v)
{
    // Capped above only, since negative values are list entries: 200 becomes 127, -3 stays.
    return fromTyped(std::min(v, 127), 2);
}

EditValue EditValue::fromChannel(int32_t v)
{
    return fromTyped(std::clamp(v, 0, 16), 3);
}

EditValue EditValue::fromDouble(double v)
{
    EditValue e;
    e.type = 4;
    e.d = v;
    return e;
}

void EditValue::assign(EditValue& destination, const EditValue& source)
{
    // A double 130.6 assigned to a note rounds to 131, then caps at 127. An unknown type leaves
    // the destination alone.
    switch (destination.type) {
    case 0: destination = fromFloat(source.toFloat()); break;
    case 1: destination = fromInt(source.toInt()); break;
    case 2: destination = fromNote(source.toInt()); break;
    case 3: destination = fromChannel(source.toInt()); break;
    case 4: destination = fromDouble(source.toDouble()); break;
    default: break;
    }
}

double EditValue::toDouble() const
{
    switch (type) {
    case 0: return f;
    case 1:
    case 2:
    case 3: return i;
    case 4: return d;
    default: return 0;
    }
}

float EditValue::toFloat() const
{
    return static_cast<float>(toDouble());
}

int32_t EditValue::toInt() const
{
    return type >= 1 && type <= 3 ? i : editValueRound(toDouble());
}

bool EditValue::operator==(const EditValue& other) const
{
    // No conversion: int 1 and float 1.0 differ.
    if (type != other.type) return false;
    if (type == 0) return f == other.f;
    if (type == 4) return d == other.d;
    return i == other.i;
}

} // namespace OV::VUX

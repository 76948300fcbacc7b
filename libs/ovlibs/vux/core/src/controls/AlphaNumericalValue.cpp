#include "vux/core/src/controls/AlphaNumericalValue.h"

#include <cstdio>

#include <algorithm>
#include <cmath>
#include <limits>

namespace OV::VUX {

namespace {

// Ties to even; out of range saturates rather than overflowing.
int32_t alphaNumericalRound(double v)
{
    if (std::isnan(v)) return 0;
    const double r = std::nearbyint(v);
    if (r <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (r >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r);
}

} // namespace

AlphaNumericalValue AlphaNumericalValue::fromFloat(float v)
{
    AlphaNumericalValue e;
    e.f = v;
    return e;
}

AlphaNumericalValue AlphaNumericalValue::fromTyped(int32_t v, int32_t type)
{
    AlphaNumericalValue e;
    e.type = type;
    e.d = 0;
    e.i = v;
    return e;
}

AlphaNumericalValue AlphaNumericalValue::fromInt(int32_t v)
{
    return fromTyped(v, 1);
}

AlphaNumericalValue AlphaNumericalValue::fromNote(int32_t v)
{
    return fromTyped(std::min(v, 127), 2);
}

AlphaNumericalValue AlphaNumericalValue::fromChannel(int32_t v)
{
    return fromTyped(std::clamp(v, 0, 16), 3);
}

AlphaNumericalValue AlphaNumericalValue::fromDouble(double v)
{
    AlphaNumericalValue e;
    e.type = 4;
    e.d = v;
    return e;
}

void AlphaNumericalValue::assign(AlphaNumericalValue& destination, const AlphaNumericalValue& source)
{
    switch (destination.type) {
    case 0: destination = fromFloat(source.toFloat()); break;
    case 1: destination = fromInt(source.toInt()); break;
    case 2: destination = fromNote(source.toInt()); break;
    case 3: destination = fromChannel(source.toInt()); break;
    case 4: destination = fromDouble(source.toDouble()); break;
    default: break;
    }
}

double AlphaNumericalValue::toDouble() const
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

float AlphaNumericalValue::toFloat() const
{
    return static_cast<float>(toDouble());
}

int32_t AlphaNumericalValue::toInt() const
{
    return type >= 1 && type <= 3 ? i : alphaNumericalRound(toDouble());
}

bool AlphaNumericalValue::operator==(const AlphaNumericalValue& other) const
{
    if (type != other.type) return false;
    if (type == 0) return f == other.f;
    if (type == 4) return d == other.d;
    return i == other.i;
}

void AlphaNumericalValue::setText(const std::string& value)
{
    type = kText;
    d = 0;
    text = value;
}

void AlphaNumericalValue::setInt(int32_t value, int32_t valueType)
{
    if (valueType == kMidiChannel) value = std::clamp(value, 0, 16);
    else if (valueType == kMidiValue) value = std::clamp(value, 0, 127);
    else valueType = kInt;
    type = valueType;
    d = 0;
    i = value;
    text.clear();
}

void AlphaNumericalValue::setFloat(float value)
{
    type = kFloat;
    d = 0;
    f = value;
    text.clear();
}

void AlphaNumericalValue::setDouble(double value)
{
    type = kDouble;
    d = value;
    text.clear();
}

std::string AlphaNumericalValue::toText() const
{
    if (type == kText) return text;
    if (type == kMidiChannel && i == 0) return "omni";
    char buffer[64];
    if (type == kFloat || type == kDouble) std::snprintf(buffer, sizeof buffer, "%g", getNumber());
    else std::snprintf(buffer, sizeof buffer, "%d", i);
    return buffer;
}

int AlphaNumericalValue::compare(const AlphaNumericalValue& other) const
{
    if (isText() != other.isText()) return isText() ? 1 : -1;
    if (isText()) return text < other.text ? -1 : (other.text < text ? 1 : 0);
    const double a = getNumber();
    const double b = other.getNumber();
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace OV::VUX

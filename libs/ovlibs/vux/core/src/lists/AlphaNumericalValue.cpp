/*
 * Keeps one value as either a number or a text, with a type tag choosing which union member or
 * string counts. The setters write the tag and the storage together, and the readers branch on the
 * tag, so the two must change as a pair.
 */
#include "vux/core/src/lists/AlphaNumericalValue.h"

#include <algorithm>
#include <cstdio>

namespace OV::VUX {

void AlphaNumericalValue::setText(const std::string& text)
{
    type_ = kText;
    number_.d = 0;
    text_ = text;
}

void AlphaNumericalValue::setInt(int32_t value, int32_t type)
{
    // A MIDI channel is 1..16, with 0 for omni; a MIDI value 0..127.
    if (type == kMidiChannel) value = std::clamp(value, 0, 16);
    else if (type == kMidiValue) value = std::clamp(value, 0, 127);
    else type = kInt;
    type_ = type;
    number_.d = 0;
    number_.i = value;
    text_.clear();
}

void AlphaNumericalValue::setFloat(float value)
{
    type_ = kFloat;
    number_.d = 0;
    number_.f = value;
    text_.clear();
}

void AlphaNumericalValue::setDouble(double value)
{
    type_ = kDouble;
    number_.d = value;
    text_.clear();
}

double AlphaNumericalValue::getNumber() const
{
    switch (type_) {
    case kFloat: return number_.f;
    case kInt:
    case kMidiValue:
    case kMidiChannel: return number_.i;
    case kDouble: return number_.d;
    default: return 0;
    }
}

std::string AlphaNumericalValue::toText() const
{
    if (type_ == kText) return text_;
    if (type_ == kMidiChannel && number_.i == 0) return "omni";
    char buffer[64];
    // "%g" keeps six significant digits, so 1234567.0 gives "1.23457e+06".
    if (type_ == kFloat || type_ == kDouble) std::snprintf(buffer, sizeof buffer, "%g", getNumber());
    else std::snprintf(buffer, sizeof buffer, "%d", number_.i);
    return buffer;
}

int AlphaNumericalValue::compare(const AlphaNumericalValue& other) const
{
    if (isText() != other.isText()) return isText() ? 1 : -1;
    if (isText()) return text_ < other.text_ ? -1 : (other.text_ < text_ ? 1 : 0);
    // Both sides widen to double, so an int 3 and a float 3.0 compare equal.
    double a = getNumber(), b = other.getNumber();
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace OV::VUX

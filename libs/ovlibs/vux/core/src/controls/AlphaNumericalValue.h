#pragma once
// The toolkit's typed value, held by value edits and list cells: float (0),
// int32 (1), note 0..127 with negative list entries (2), MIDI channel 0..16
// with 0 for omni (3), double (4) or a text (5).

#include <cstdint>
#include <string>

namespace OV::VUX {

struct AlphaNumericalValue {
    enum Type : int32_t { kFloat = 0, kInt = 1, kMidiValue = 2, kMidiChannel = 3, kDouble = 4, kText = 5 };

    int32_t type = kFloat;
    union {
        float f;
        int32_t i;
        double d;
    };
    // A type-5 value's text.
    std::string text;

    AlphaNumericalValue() : d(0) { f = 0; }
    static AlphaNumericalValue fromFloat(float v);
    static AlphaNumericalValue fromInt(int32_t v);
    static AlphaNumericalValue fromNote(int32_t v);
    static AlphaNumericalValue fromChannel(int32_t v);
    static AlphaNumericalValue fromDouble(double v);
    static AlphaNumericalValue fromTyped(int32_t v, int32_t type);

    // Keeps the destination's type.
    static void assign(AlphaNumericalValue& destination, const AlphaNumericalValue& source);

    float toFloat() const;
    // Nearest, ties to even, saturating; a text reads as 0.
    int32_t toInt() const;
    double toDouble() const;
    bool operator==(const AlphaNumericalValue& other) const;

    int32_t getType() const { return type; }
    bool isText() const { return type == kText; }
    void setText(const std::string& value);
    // A MIDI channel is kept in 0..16, a MIDI value in 0..127; other types become type 1.
    void setInt(int32_t value, int32_t valueType = kInt);
    void setFloat(float value);
    void setDouble(double value);
    // The number whatever its storage; 0 for a text.
    double getNumber() const { return toDouble(); }
    const std::string& getText() const { return text; }
    std::string toText() const;
    // Numbers before texts, numbers by value, texts by their characters.
    int compare(const AlphaNumericalValue& other) const;
};

} // namespace OV::VUX

#pragma once
// A typed value: a number of one of five kinds, or a text. Cells of the
// lists hold one.

#include <cstdint>
#include <string>

namespace OV::VUX {

class AlphaNumericalValue {
public:
    enum Type : int32_t { kFloat = 0, kInt = 1, kMidiValue = 2, kMidiChannel = 3, kDouble = 4, kText = 5 };

    int32_t getType() const { return type_; }
    bool isText() const { return type_ == kText; }
    void setText(const std::string& text);
    void setInt(int32_t value, int32_t type = kInt);
    void setFloat(float value);
    void setDouble(double value);
    // The number whatever its storage; 0 for a text.
    double getNumber() const;
    const std::string& getText() const { return text_; }
    std::string toText() const;
    // Numbers before texts, numbers by value, texts by their characters.
    int compare(const AlphaNumericalValue& other) const;

private:
    int32_t type_ = kText;
    union {
        float f;
        int32_t i;
        double d;
    } number_{.d = 0};
    std::string text_;
};

} // namespace OV::VUX

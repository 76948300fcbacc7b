#pragma once
// A typed number as a value edit holds it: float (0), int32 (1), note 0..127
// with negative list entries (2), MIDI channel 0..16 (3) or double (4).

#include <cstdint>

namespace OV::VUX {

struct EditValue {
    int32_t type = 0;
    union {
        float f;
        int32_t i;
        double d;
    };

    EditValue() : d(0) { f = 0; }
    static EditValue fromFloat(float v);
    static EditValue fromInt(int32_t v);
    static EditValue fromNote(int32_t v);
    static EditValue fromChannel(int32_t v);
    static EditValue fromDouble(double v);
    static EditValue fromTyped(int32_t v, int32_t type);

    // Keeps the destination's type.
    static void assign(EditValue& destination, const EditValue& source);

    float toFloat() const;
    int32_t toInt() const;
    double toDouble() const;
    bool operator==(const EditValue& other) const;
};

} // namespace OV::VUX

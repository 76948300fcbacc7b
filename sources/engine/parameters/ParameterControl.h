#pragma once
// How a knob or fader reads a parameter that may be bipolar: the descriptor's
// conversions, the control's bipolar flag and the stored (raw) value. A
// bipolar conversion gives -1..1, which the control shows moved up by half.
// Plain reads of constant data: any thread.

struct BParameterDescriptor;

struct ParameterControl {
    const BParameterDescriptor* descriptor = nullptr;  // null or without conversions: none
    bool bipolar = false;
    float rawValue = 0.0f;

    // The control's position 0..1; without conversions 0 (unipolar) or 0.5
    // (bipolar, the centre).
    float GetNormalizedPosition() const;
    // The stored default; 1.0 without a descriptor.
    float GetDefaultValue() const;
    // The stored value at the control's lower end (-1 bipolar, 0 unipolar);
    // 0.0 without conversions.
    float GetLowestValue() const;
};

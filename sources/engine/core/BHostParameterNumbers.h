#pragma once
// What the host and the panels read of a parameter by its host number: 1..480
// an engine parameter id, 712..10957 the script controls' four blocks of
// five script slots x 512. Any thread; texts go into the caller's buffer.

#include <cstddef>
#include <cstdint>

class BRackOperations;

class BHostParameterNumbers {
public:
    // The rack gives the programs, services and rate.
    explicit BHostParameterNumbers(const BRackOperations& rack) : rack_(rack) {}
    BHostParameterNumbers(const BHostParameterNumbers&) = delete;
    BHostParameterNumbers& operator=(const BHostParameterNumbers&) = delete;

    // The descriptor's name; null above 476.
    static const char* GetParameterName(int32_t id);
    // In a block the control index is the number's offset less 512 x
    // `scriptSlot`; "<error>" inside 711..10958 outside a control, "unknown"
    // outside 1..480 elsewhere.
    void GetHostParameterName(char* out, size_t size, int32_t number, int32_t programIndex, int32_t scriptSlot,
                              int32_t arrayIndex) const;
    // Integer range, third value (default, or a switch's minimum) and unit
    // text; zeros and no unit for numbers that name nothing.
    void GetHostParameterRange(int32_t number, int32_t programIndex, int32_t& minimum, int32_t& maximum,
                               int32_t& third, char* unit, size_t unitSize) const;
    // A host position 0..1 of parameter `id` in form 1 (the value), 2 (the
    // position) or 3 (its text into `text`); 4 answers 1. 0 for ids above 480.
    float ConvertParameterValue(char* text, size_t size, int32_t id, int32_t form, float position,
                                int32_t programIndex, int32_t groupIndex, int32_t slot, int32_t target) const;

private:
    const BRackOperations& rack_;
};

#pragma once
// A modulation shape of 128 values: the target's modulation is looked up in
// the table.

#include "engine/parblocks/BModTransformation.h"

#include <cstdint>

class BModTable : public BModTransformation
{
public:
    static constexpr int32_t kSize = 128;

    BModTable() { Reset(); }

    // Active, value i = i / 128.
    void Reset() override;
    bool IsTable() const override { return true; }
    void Write(OV::GP::Stream& stream) const override;
    void Read(OV::GP::Stream& stream) override;
    bool ReadIfChanged(OV::GP::Stream& stream) override;

    uint8_t active = 1;
    float values[kSize] = {};
};

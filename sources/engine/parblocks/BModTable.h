#pragma once
// A modulation shape of 128 values: the target's modulation is looked up in
// the table. The engine learns which values changed from the dirty mask.

#include "engine/parblocks/BModTransformation.h"

#include <cstdint>

class BModTable : public BModTransformation
{
public:
    static constexpr int32_t kSize = 128;

    BModTable() { Reset(); }

    // Active, value i = i / 128, entries 0 and 127 marked.
    void Reset() override;
    bool IsTable() const override { return true; }
    void Write(OV::GP::Stream& stream) const override;
    void Read(OV::GP::Stream& stream) override;
    bool ReadIfChanged(OV::GP::Stream& stream) override;

    // Marks an element as changed, so that the engine recomputes it; an
    // element outside 0..127 is ignored.
    void MarkChanged(int32_t element);
    bool IsChanged(int32_t element) const;
    void ClearChanges();

    uint8_t active = 1;
    float values[kSize] = {};
    uint32_t dirtyMask[kSize / 32] = {};
};

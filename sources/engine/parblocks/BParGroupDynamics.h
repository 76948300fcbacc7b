#pragma once
// A group's table of 64 dynamics values, zero until set.

#include "engine/parblocks/BParBlock.h"

#include <cstdint>

class BParGroupDynamics : public BParBlock<74, 16>
{
public:
    static constexpr int32_t kValueCount = 64;

    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;

    float values[kValueCount] = {};
};

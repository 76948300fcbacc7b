#pragma once
// One start condition of a group (a group holds four): when the group may
// sound, and how the condition joins the next one.

#include "engine/parblocks/BParBlock.h"

#include <cstdint>

class BParStartCriteria : public BParBlock<15, 112>
{
public:
    enum Kind : int32_t {
        kAlways = 0, kOnKey = 1, kOnController = 2, kRoundRobin = 3, kRandom = 4, kSliceTrigger = 5
    };
    enum Link : int32_t { kAnd = 0, kAndNot = 1, kOr = 2 };
    static constexpr int32_t kPerGroup = 4;

    // The values of a group's reset.
    void SetDefaults();
    void ValidateForWrite() const override;

    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;

    int32_t kind = kAlways;
    int16_t keys[2] = {};         // lowest and highest key of kind kOnKey
    int16_t controller[3] = {};
    int32_t slice[2] = {};
    bool sliceSwitch = false;
    int32_t roundRobinValue = 0;  // kind kRoundRobin only
    int32_t link = kAnd;
};

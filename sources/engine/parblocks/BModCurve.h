#pragma once
// A modulation shape drawn as a curve of up to 32 points, each with the
// curvature of the segment that starts at it.

#include "engine/parblocks/BModTransformation.h"

#include <cstdint>

class BModCurve : public BModTransformation
{
public:
    static constexpr int32_t kMaxPoints = 32;

    struct Point {
        float x = 0.0f;
        float y = 0.0f;
        float c = 0.0f;
    };

    BModCurve() { Reset(); }

    // Active, points (0, 0, 0) and (1, 1, 0).
    void Reset() override;
    bool IsTable() const override { return false; }
    void Write(OV::GP::Stream& stream) const override;
    // A negative stored count reads no points; points beyond 32 are read and
    // dropped.
    void Read(OV::GP::Stream& stream) override;
    bool ReadIfChanged(OV::GP::Stream& stream) override;

    uint8_t active = 1;
    Point points[kMaxPoints];
    int32_t pointCount = 0;
};

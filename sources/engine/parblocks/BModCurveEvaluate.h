#pragma once
// Reading a breakpoint curve: the segment that holds a position and the
// curve's value there, with each segment bent exponentially by its curvature.

#include "engine/parblocks/BModCurve.h"
#include "engine/parblocks/BModTable.h"

#include <cstdint>

// The last curvature magnitude and e to it, kept by a caller that samples one
// curve at many positions.
struct BModCurveCache {
    float magnitude = -1.0f;
    float exponential = 1.0f;
};

// Index i of the last of the first count - 1 points with position <= x (point
// 0 for a curve of one point); -1 before the first point, for an empty curve
// and for a NaN position.
int32_t FindEnvelopeSegment(const BModCurve& curve, float x);

// The curve's value at x: 0 before the first point and for an empty curve, the
// point's value for a curve of one point; beyond the last point the last
// segment goes on. Allocates nothing; a step (two points at one position) and
// a damaged curvature give finite values.
float EvaluateEnvelopeCurve(const BModCurve& curve, float x, BModCurveCache* cache = nullptr);

// e^y by the fast base-2 approximation the curve shapes are drawn with: close
// to e^y (within about 0.3 %), exact at y = 0.
float ModCurveFastExp(float y);

// The curve sampled at j / 128 into the table's 128 values.
void BuildModTable(const BModCurve& curve, BModTable& table);

#pragma once
// Edits of a group's modulators that leave its structure alone: one point of
// a target's modulation curve, and the names of a modulator and its targets
// in every edited group. Modulator slots 0..15 are the internal modulators,
// 16..47 the external sources. Editing thread; bad indexes and non-finite
// values change nothing. Each curve edit goes on to the same target of the
// same modulation (by its id, wherever its slot) in every other group
// selected for editing whose target has a shape there.

#include <cstdint>
#include <string>

class BEngine;
class BModCurve;

// The curve the target plays, for reading; null without one (a bad index, a
// modulator out of use, a target playing its table). Valid until the next
// edit of the group's modulation.
const BModCurve* FindModulationCurve(BEngine& engine, int32_t programIndex, int32_t groupIndex,
                                     int32_t modulatorSlot, int32_t target);

// Coordinate 0 x, 1 y of the point; 2 the curve of the segment after it (so
// the last point takes none).
void SetModulationCurvePoint(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t modulatorSlot,
                             int32_t target, int32_t point, int32_t coordinate, float value);

// A point (x, y, straight segment) into the target's curve before the first
// point right of x, the later points moving up. The index of the new point;
// -1 (nothing changed) for a bad slot or target, a target playing no curve,
// a curve of no point or 32 points, an x not finite or right of the last point.
int32_t InsertModulationCurvePoint(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t modulatorSlot,
                                   int32_t target, float x, float y);

// Takes an inner point out, the later points moving down; the first and the
// last point stay. False when nothing changed.
bool RemoveModulationCurvePoint(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t modulatorSlot,
                                int32_t target, int32_t point);

// The modulation named by side (0 internal modulators, 1 external sources)
// and modulation id, in each edited group that has it: a target index below
// 0 renames the modulator, else that target.
void RenameModulator(BEngine& engine, int32_t programIndex, int32_t side, int32_t modulationId, int32_t target,
                     const std::string& name);

#pragma once
// The up/down mix matrix of a group as its editor reads and writes it: the
// cell of one group channel (row) and one output channel of the instrument
// (column) in the matrix of the instrument's current output width. A cell
// holds a gain step: 0 not routed, 1 -36 dB, 2 -24 dB, 3 -12 dB, 4 0 dB,
// 5 +6 dB, 6 +12 dB. Interface thread.

#include <cstdint>
#include <string>

class BEngine;

inline constexpr int32_t kRoutingStepUnity = 4;

// The group's channels as the matrix shows them: a surround panner's
// channel count when an insert slot holds one, else the group's sample
// channels (2 while not yet known); 0 for a missing group.
int32_t GetGroupRoutingRows(BEngine& engine, int32_t programIndex, int32_t groupIndex);
// A row's channel name: the speaker of a surround panner's layout, else "C"
// for a mono group and "L", "R" for a stereo one; empty otherwise.
std::string GetGroupRoutingRowName(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t row);
// The instrument's output channels, 0 for a missing instrument.
int32_t GetGroupRoutingColumns(BEngine& engine, int32_t programIndex);
// 0 outside the matrix and for a width outside 1..16.
int32_t GetGroupRoutingCell(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t row, int32_t column);
// Under the instrument's edit lock, one undo step when the cell changed.
// False (nothing changes) for a missing group, a cell outside the matrix,
// a width outside 1..16 or a step outside 0..6.
bool SetGroupRoutingCell(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t row, int32_t column,
                         int32_t step);
// The left click: an open cell gets 0 dB, a set one is cleared.
int32_t ToggledRoutingStep(int32_t step);
// The right click on a set cell: one step down, -36 dB wraps to +12 dB.
int32_t LoweredRoutingStep(int32_t step);

// The shown group's channel levels, measured by the render while at least
// one subscription is held; each subscription is released once.
void SubscribeGroupChannelLevels(BEngine& engine);
void ReleaseGroupChannelLevels(BEngine& engine);
// The linear peaks since the last reading, per group channel (`inputs`,
// before the matrix) and per output channel of the instrument (`outputs`,
// after it), 16 each. False, and all 0, when the group is not the one the
// editor shows, whose voices alone are measured.
bool ReadGroupChannelLevels(BEngine& engine, int32_t programIndex, int32_t groupIndex, float* inputs,
                            float* outputs);

#pragma once
// The envelope followers and glides of a group's modulation slots: created in
// the engine pool by target count, and given the settings of their blocks.

#include <cstdint>

class BContMod;
class BParInternalMod;
struct BModuleSlot;

// Fills `slot` with a follower with room for `targetCount` (1..16) targets;
// other counts create nothing.
void CreateEnvFollowerModulator(BModuleSlot& slot, int32_t targetCount);

// Writes the block's bypass flag and follower settings into `module`, the
// times turned into frames at `sampleRate`. A module that is no follower only
// takes the bypass flag. Allocates nothing (runs on the audio thread too).
void ApplyEnvFollowerParameters(const BParInternalMod& block, BContMod& module, float sampleRate);

// Writes the block's bypass flag, glide time (converted at `tempo`, beats per
// minute) and mode into `module`; a module that is no glide only takes the
// bypass flag. Allocates nothing.
void ApplyGlideParameters(const BParInternalMod& block, BContMod& module, float tempo);

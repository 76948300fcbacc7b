#pragma once
// One transfer for every internal modulator block: the settings of the
// block's kind reach the group's modulator of that kind.

class BContMod;
class BParInternalMod;

// Writes the block's bypass flag and the settings of its kind into `module`,
// times at `sampleRate` and tempo-synced values at `tempo` (beats per
// minute). A module of another class than the block's kind only takes the
// bypass flag. Allocates nothing (runs on the audio thread too).
void ApplyModulatorParameters(const BParInternalMod& block, BContMod& module, float sampleRate, float tempo);

// Only the rate of an LFO or step modulator, the note value it took from its
// block converted at `tempo`: what a tempo change moves in a running
// modulator, which keeps its phase. Reads no parameter block; other kinds are
// left alone. Allocates nothing.
void ApplyModulatorTempo(BContMod& module, float tempo);

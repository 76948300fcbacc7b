#pragma once
// Dragging an effect to another place of its chain. The effect keeps its
// state, and whatever points at a slot (the modulation targets of the group's
// modulators, the parameter assignments) follows the effects that moved.
// Editing thread; every move holds the slot's edit lock. Bad indexes change
// nothing.

#include <cstdint>

class BEngine;

// Moves the effect at `from` (0..7) of the group's insert chain to the
// insertion point `to` (0..8, counted before the move): it lands at to - 1
// when moving towards the end, at `to` otherwise. Every other selected group
// holding an effect at `from` moves too, when all of them share the group's
// chain layout.
void MoveGroupEffect(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t from, int32_t to);
// The same in an instrument-level chain: kinds 3..18 the selected bus (all 16
// while the bus editor edits all), 20 the second chain, others the insert chain.
void MoveInstrumentEffect(BEngine& engine, int32_t programIndex, int32_t chainKind, int32_t from, int32_t to);

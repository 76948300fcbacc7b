#pragma once
// A script changes the type of a module: the effect in a slot of a group's or
// the instrument's chains, a filter effect's kind, a send effect, or an
// internal modulator's subtype. Types come as the script's constants number
// them. Editing thread: the slot edits hold the slot's edit lock.

#include <cstdint>

class BEngine;

// `id` 557 effect type, 558 filter kind, 635 send effect type, 667 modulator
// subtype; `chain` a chain code (EffectSlotEdits.h) at instrument level, -1
// for a group. False when refused; nothing changes then.
bool SetModuleType(BEngine& engine, int32_t programIndex, int32_t id, int32_t scriptType, int32_t groupIndex,
                   int32_t slot, int32_t chain);

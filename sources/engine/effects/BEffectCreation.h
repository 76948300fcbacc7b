#pragma once
// Which effect class serves a parameter block in a bus or send slot. The kind
// key an instance carries for its block is with the unit bases (UnitKindKeys.h).

#include <cstdint>

class BParFX;
struct BModuleSlot;

// Fills the slot with the bus class of the block's effect type through the
// slot's pooled creation; a type without a class leaves the slot alone.
void CreateBusEffect(BModuleSlot& slot, const BParFX& block);
// The same for a slot of an instrument's buses (main, second and the
// others), which take the types the instrument insert list offers, the
// filter and the console equaliser; another type leaves the slot empty and
// is logged.
void CreateInstrumentEffect(BModuleSlot& slot, const BParFX& block);
// The same for a send slot, which serves only types 37 to 46.
void CreateSendEffect(BModuleSlot& slot, const BParFX& block);

// The same for an output channel's slot: types 2 to 46 but 5, 32, 35 and 36;
// 26, 28, 33 and 34 take their forms without a side chain.
void CreateOutputEffect(BModuleSlot& slot, const BParFX& block);
// The same for a group's insert slot: the types of the group insert list but
// 5, which has a slot of its own; 26 and 28 in their plain forms. Another
// type leaves the slot empty and is logged. Voices run copies of the instance.
void CreateGroupInsertEffect(BModuleSlot& slot, const BParFX& block);

// The morph effect (type 5) in a group's insert slot, for the group's channel
// count: the 12-channel instance serves 11, above 16 there is none.
void CreateMorphEffect(BModuleSlot& slot, int32_t groupChannels);

// How one effect type is made: a pooled creation into the slot.
using BEffectCreator = void (*)(BModuleSlot& slot, const BParFX& block);
// Installs the creator of a type for tests (stand-ins for effect classes the
// engine does not have yet) and returns the one it replaces, which a test
// puts back. Not for use while a recreation runs.
BEffectCreator SetEffectCreatorForTesting(int32_t type, BEffectCreator creator);

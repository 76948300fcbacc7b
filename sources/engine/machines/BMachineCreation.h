#pragma once
// Which machine a group's source mode asks for, and making it in the group's
// machine slot.

#include <cstdint>

class BMachineBase;
class BParSrcMode;
struct BModuleSlot;

// Fills the slot with a fresh machine of the source mode's class, taken from
// the engine pool (nothing for modes 0 sampler and 4 DFD, or any other
// number). A live slot is left as it is.
void CreateSourceMachine(BModuleSlot& slot, int32_t mode);

// The kind key of the machine the block asks for: ((mode | 0x300) << 8) with
// bit 0 the "DC Filter" switch; -1 when the mode has no machine.
int32_t MachineKindKey(const BParSrcMode& block);

// Hands the block to the machine: first the speed (at the engine tempo) for
// the modes that take one, then the machine's own settings.
void ApplySourceParameters(BMachineBase& machine, const BParSrcMode& block, float engineRate, float tempo);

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

// Hands the block to the machine: first the speed (at the engine tempo) for
// the modes that take one, then the machine's own settings.
void ApplySourceParameters(BMachineBase& machine, const BParSrcMode& block, float engineRate, float tempo);

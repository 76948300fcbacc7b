#pragma once
// Creation of the source-mode machine of a group (module slot 48).

#include <cstdint>

struct BModuleSlot;
class BParSrcMode;

// Fills `slot` with the machine class of source mode `mode`; modes without a
// machine leave it as it is.
void CreateSourceMachine(BModuleSlot& slot, int32_t mode);

// The kind key of the machine `block` asks for: (mode | 0x300) << 8, plus 1
// with the DC filter on; -1 for the modes that play without a machine.
int32_t MachineKindKey(const BParSrcMode& block);

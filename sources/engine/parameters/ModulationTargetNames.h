#pragma once

#include <cstdint>

// Modulation target kind: what a modulation assignment drives. 0 is none;
// named kinds lie in 2..224.
using ModulationTargetKind = int32_t;

inline constexpr ModulationTargetKind kModulationTargetKindCount = 225;

// Display name of a kind for menus and editor panels ("cutoff",
// "resonance", "step 32"); nullptr for a kind without one. These are not
// the names stored in files.
const char* GetModulationTargetName(ModulationTargetKind kind);
// Shorter label for narrow controls ("res.", "loop beg"), else the name.
const char* GetModulationTargetShortLabel(ModulationTargetKind kind);

#pragma once
// A sweep speed in Hz that may count in note values.

#include "engine/effects/BSyncedNoteValue.h"
#include "engine/parblocks/BNoteValue.h"

using BSyncedSpeed = BSyncedNoteValue<BNoteValueFreq>;

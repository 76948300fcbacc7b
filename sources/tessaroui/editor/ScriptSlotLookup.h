#pragma once
// A shown script slot (0..4) as the script panels address it: of an
// instrument, or of the multi for program index -1.

#include <cstdint>

class BEngineOperations;
class BParScript;

// Null when the slot, the instrument or the rack is not there.
BParScript* FindShownScriptSlot(BEngineOperations* engine, int32_t programIndex, int32_t scriptSlot);

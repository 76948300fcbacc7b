#pragma once
// Host-automation ids of instruments loaded into a multi that holds others:
// with "unwindAutomationIDs" on, a loaded instrument's (or bank's) ids are
// moved above the ids the other slots use, so that one host parameter never
// drives two instruments. Editing thread, while the load finishes.

#include <cstdint>

class BBank;

// The id the new instruments' ids start at. Without the bank flag, the lowest
// offset of the other programs of slot `programIndex`'s container when it
// lists any; else one above the highest host-automation id of every other
// container (0 for none). 512 when every id is taken.
uint32_t GetNextFreeAutomationId(const BBank& rack, int32_t programIndex, bool bank);

enum class AutomationUnwinding { kMoved, kKept, kIdsExhausted };
// Sets the loaded programs' offsets (the bank's, for a bank) from the next
// free id and their lowest ids, then moves their ids. An instrument with a
// script's own id, or one without ids, keeps them; so do all of them when
// every id is taken already (kIdsExhausted).
AutomationUnwinding UnwindAutomationIds(BBank& rack, int32_t programIndex, bool bank);

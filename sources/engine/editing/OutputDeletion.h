#pragma once
// Taking an output out of the rack's output section, as its commands ask:
// the later outputs move down one place and the instruments follow their
// outputs, so each keeps playing where it did. The output section is shared
// by every slot: the whole engine is held while it changes. Editing thread.

#include <cstdint>

class BEngine;

inline constexpr const char* kCannotDeleteLastOutput = "Cannot delete last output!";

// Output `output` of the used ones goes. Refused with kCannotDeleteLastOutput
// unless a second regular output exists; an index naming no used output
// changes nothing. Instruments on the removed output move to the output
// before it (on the first output they stay), those behind it follow their
// outputs down. True when the output
// went. Without `report` the refusal shows no message (the caller holds the
// engine and tells the user later).
bool DeleteOutput(BEngine& engine, int32_t output, bool report = true);

// The rack's output channels not taken by a used output.
int32_t GetFreeOutputChannelCount(BEngine& engine);

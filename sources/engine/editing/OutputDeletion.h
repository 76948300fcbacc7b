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
// changes nothing. Instruments on the removed output move to the one before
// it (output 0 keeps its instruments). True when the output went.
bool DeleteOutput(BEngine& engine, int32_t output);

// The rack's output channels not taken by a used output.
int32_t GetFreeOutputChannelCount(BEngine& engine);

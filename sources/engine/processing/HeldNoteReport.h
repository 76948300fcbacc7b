#pragma once
// The held-note handshake with the mapping editor, audio side.

#include <cstdint>

class BProgram;
struct BVoice;

// Audio thread, after the event stage. When the UI has asked (the program's
// request flag is set), writes the keys still held in the instrument's voices
// (the active list from `firstActive` on) into its held-note table, one entry
// per key, ends it with velocity 0 and clears the flag. Nothing happens for an
// empty slot (null program) or without a request.
void ReportHeldNotes(BProgram* program, int32_t instrumentIndex, BVoice* firstActive);

#pragma once
// The byte forms every Standard MIDI File the program writes is made of:
// big-endian fields, variable-length deltas and the two chunk kinds. The
// MIDI object's export (BMidiFile) and the slice export build on these.

#include <cstdint>
#include <vector>

// The longest delta a variable-length quantity holds (four bytes).
constexpr uint32_t kMaxMidiDelta = 0x0FFFFFFF;
// The track count the header's 16-bit field holds.
constexpr uint32_t kMaxMidiTrackChunks = 0xFFFF;

void AppendBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes);
// A value up to kMaxMidiDelta as 1 to 4 bytes, highest group first; a
// larger one keeps only its low 28 bits, so callers check first.
void WriteVariableLengthQuantity(std::vector<uint8_t>& out, uint32_t value);
// "MThd", length 6, format, chunk count, ticks per quarter note.
void AppendHeaderChunk(std::vector<uint8_t>& out, uint16_t format, uint16_t chunks, uint16_t division);
// "MTrk", the body's length, the body.
void AppendTrackChunk(std::vector<uint8_t>& out, const std::vector<uint8_t>& body);

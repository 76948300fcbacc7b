#pragma once
// Writes channel messages as a format 1 Standard MIDI File: one track chunk
// per track number up to the highest used, each message at its tick.

#include "formats/files/StandardMidiFile.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A value below 2^28 as a MIDI variable-length quantity of 1 to 4 bytes.
void WriteVariableLengthQuantity(std::vector<uint8_t>& out, uint32_t value);

// Writes to a file beside `path` and renames it over, so a failed save leaves
// what was there; false with the reason in `error`.
bool WriteStandardMidiFile(const std::filesystem::path& path, const std::vector<TrackMidiMessage>& messages,
                           uint32_t ticksPerQuarter, std::string& error);

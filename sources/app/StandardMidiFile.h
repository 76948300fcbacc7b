#pragma once
// A small reader of Standard MIDI Files (format 0 and 1, ticks per quarter
// note) for playing a song into the rack: the channel messages of every track
// merged in time order, each timed in seconds through the file's tempo
// changes. System-exclusive events and meta events other than the tempo are
// skipped. Any thread; nothing is kept between calls.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct TimedMidiMessage {
    double seconds = 0.0;
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0; // 0 for the two-byte messages
};

// The messages of the file held in `bytes`, or false with what is wrong in
// `error` (a field out of range, a chunk or event that runs past its end).
bool ParseStandardMidiFile(const uint8_t* bytes, size_t size, std::vector<TimedMidiMessage>& messages,
                           std::string& error);
bool ReadStandardMidiFile(const std::filesystem::path& path, std::vector<TimedMidiMessage>& messages,
                          std::string& error);

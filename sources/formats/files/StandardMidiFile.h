#pragma once
// Two views of a file read by OV::MEDIA::MidiFile: for playing a song into the
// rack, the channel messages of every track merged in time order and each timed
// in seconds through the file's tempo changes; and for filling MIDI objects, the
// messages by track chunk and time on the reader's grid of 240000 a quarter.
// Any thread; nothing is kept between calls.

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

// A channel message as the file holds it: its track (the index among the
// file's track chunks, not counting a leading conductor track without
// messages) and its time from the start in grid units.
struct TrackMidiMessage {
    uint32_t track = 0;
    uint64_t tick = 0;
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
};

// The channel messages of every track in time order and the grid's units a
// quarter note; a file of more than `maxMessages` messages is refused before it
// grows past them.
bool ParseStandardMidiFileTracks(const uint8_t* bytes, size_t size, size_t maxMessages,
                                 std::vector<TrackMidiMessage>& messages, uint32_t& ticksPerQuarter,
                                 std::string& error);
bool ReadStandardMidiFileTracks(const std::filesystem::path& path, size_t maxMessages,
                                std::vector<TrackMidiMessage>& messages, uint32_t& ticksPerQuarter,
                                std::string& error);

// The messages of the file held in `bytes`, or false with what is wrong in
// `error` (a field out of range, a chunk or event that runs past its end).
bool ParseStandardMidiFile(const uint8_t* bytes, size_t size, std::vector<TimedMidiMessage>& messages,
                           std::string& error);
bool ReadStandardMidiFile(const std::filesystem::path& path, std::vector<TimedMidiMessage>& messages,
                          std::string& error);

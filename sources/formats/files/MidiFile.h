#pragma once
// The one Standard MIDI File reader: the channel messages of each track, the
// tempo and meter changes, the texts and names, every time on a grid of
// 240000 units a quarter note whatever the file's own resolution. Used by the
// MIDI objects of the instruments and scripts and by the song player.
// Any thread; one object is filled by one read.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace OV::GP {
class FilePath;
class Stream;
} // namespace OV::GP

namespace OV::MEDIA {

struct BeatTickTime {
    static constexpr int32_t kTicksPerBeat = 240000;

    int32_t beats = 0;
    int32_t ticks = 0; // 0 .. kTicksPerBeat - 1
    double position = 0.0; // in quarter notes

    // Adds grid units; false (time unchanged) when the beats would overflow.
    bool advance(int64_t units);
    int64_t units() const { return int64_t(beats) * kTicksPerBeat + ticks; }
    bool operator==(const BeatTickTime& other) const { return beats == other.beats && ticks == other.ticks; }
};

// A channel message: bits 0-7 second data byte, 8-15 first, 16-23 status,
// 28-31 class (2 for a channel message).
struct MidiMessageEvent {
    BeatTickTime time;
    uint32_t message = 0;

    uint8_t status() const { return uint8_t(message >> 16); }
    uint8_t data1() const { return uint8_t(message >> 8); }
    uint8_t data2() const { return uint8_t(message); }
};

struct TempoMeterEvent {
    BeatTickTime time;
    uint8_t numerator = 4;
    uint8_t denominator = 4;
    float tempo = 0.0f; // beats a minute; 0 until a tempo event sets it
};

struct TimedText {
    BeatTickTime time;
    std::string text;
};

struct MidiTrack {
    std::vector<MidiMessageEvent> events; // in file order
    std::string name;
    std::string instrument;
    int32_t index = -1; // the owner's; the reader leaves it
    uint32_t chunk = 0; // which track chunk of the file it came from
    BeatTickTime end;
};

class MidiFile {
public:
    static constexpr int32_t kGridDivision = BeatTickTime::kTicksPerBeat;

    MidiFile() = default;
    MidiFile(const MidiFile&) = delete;
    MidiFile& operator=(const MidiFile&) = delete;

    // A file path only; false when it cannot be opened or read.
    bool readFile(const OV::GP::FilePath& path);
    // A whole file from an open stream; true when every announced track was
    // read. The stream's byte order is as it was afterwards, whatever happened.
    bool read(OV::GP::Stream& stream);
    void clear();

    // Refuses a file of more messages than this before holding them.
    void setMessageLimit(size_t limit) { messageLimit_ = limit; }
    // What was wrong with the last failed read.
    const std::string& error() const { return error_; }

    int32_t format = 0;
    int32_t division = kGridDivision;
    std::vector<TempoMeterEvent> tempoMeter; // in file order
    std::vector<std::unique_ptr<MidiTrack>> tracks; // only tracks with messages
    std::string copyright;
    std::vector<TimedText> lyrics;
    std::vector<TimedText> markers;
    std::vector<TimedText> cuePoints;
    std::vector<TimedText> texts;
    int32_t announcedTracks = 0;

private:
    struct TrackReader;

    bool fail(const char* what);
    bool readTrack(OV::GP::Stream& stream, uint32_t chunk);

    size_t messageLimit_ = SIZE_MAX;
    size_t messageCount_ = 0;
    std::string error_;
};

} // namespace OV::MEDIA

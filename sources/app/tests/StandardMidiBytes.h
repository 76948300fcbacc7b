#pragma once
// Standard MIDI files as the tests write them: format 0, one track, at a
// millisecond a tick (1000 ticks a quarter at 60 beats a minute).

#include <cstdint>
#include <string>

namespace app_test {

// A variable-length quantity of the file's delta times.
inline std::string MidiVlq(uint32_t v)
{
    std::string s(1, char(v & 0x7F));
    for (v >>= 7; v != 0; v >>= 7)
        s.insert(s.begin(), char(0x80 | (v & 0x7F)));
    return s;
}

inline std::string MidiBigEndian(uint32_t v, int bytes)
{
    std::string s;
    for (int i = bytes - 1; i >= 0; --i)
        s += char(v >> (8 * i));
    return s;
}

// One short event after `delta` ticks.
inline std::string MidiEvent(uint32_t delta, uint8_t status, uint8_t data1, uint8_t data2)
{
    return MidiVlq(delta) + std::string{char(status), char(data1), char(data2)};
}

// The file around `events` (delta-timed, without the tempo and the end of track).
inline std::string MillisecondMidiFile(const std::string& events)
{
    const std::string track = std::string("\x00\xFF\x51\x03\x0F\x42\x40", 7) + events + MidiVlq(0) +
                              std::string("\xFF\x2F\x00", 3);
    return "MThd" + MidiBigEndian(6, 4) + MidiBigEndian(0, 2) + MidiBigEndian(1, 2) + MidiBigEndian(1000, 2) + "MTrk" +
           MidiBigEndian(uint32_t(track.size()), 4) + track;
}

} // namespace app_test

// The render gate's song reader against hand-made file bytes: times through
// the tempo map, tracks merged in time order, running status, skipped events,
// and files it refuses.

#include "formats/files/StandardMidiFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Builds the 14-byte header chunk with its numbers high byte first, as the format asks: a division
// of 96 becomes 0, 96.
std::vector<uint8_t> Header(uint16_t format, uint16_t tracks, uint16_t division)
{
    return {'M', 'T', 'h', 'd', 0, 0, 0, 6, uint8_t(format >> 8), uint8_t(format), uint8_t(tracks >> 8),
            uint8_t(tracks), uint8_t(division >> 8), uint8_t(division)};
}

// The chunk length is taken from the events, so it fits them. A case that needs a wrong length has
// to change the bytes afterwards.
void AddTrack(std::vector<uint8_t>& file, const std::vector<uint8_t>& events)
{
    const auto n = uint32_t(events.size());
    file.insert(file.end(), {'M', 'T', 'r', 'k', uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    file.insert(file.end(), events.begin(), events.end());
}

bool Parse(const std::vector<uint8_t>& file, std::vector<TimedMidiMessage>& messages, std::string& error)
{
    return ParseStandardMidiFile(file.data(), file.size(), messages, error);
}

TEST(StandardMidiFile, TracksMergeInTimeOrderTimedThroughTheTempoChanges)
{
    // 96 ticks a quarter: 0.5 s a quarter until tick 192, then 0.25 s.
    std::vector<uint8_t> file = Header(1, 3, 96);
    // Times between events are stored seven bits to a byte, and a set high bit means that another
    // byte follows: 0x81 0x40 is 1 * 128 + 64 = 192.
    AddTrack(file, {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,        // 500000 us
                    0x81, 0x40, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90,  // delta 192: 250000 us
                    0x00, 0xFF, 0x2F, 0x00});
    AddTrack(file, {0x00, 0xFF, 0x03, 0x04, 'l', 'e', 'a', 'd',   // a name, skipped
                    0x00, 0x90, 0x3C, 0x64,                        // note on at 0
                    0x60, 0x3E, 0x64,                              // running status at 96
                    0x81, 0x40, 0x80, 0x3C, 0x00,                  // note off at 288
                    0x00, 0xFF, 0x2F, 0x00});
    // Delta 0x60 is tick 96, and the next nonzero delta, 0x10, leads to 112. This track stops
    // without an end-of-track event and is still accepted.
    AddTrack(file, {0x60, 0xB0, 0x40, 0x7F,                        // pedal at 96, after the lead's note
                    0x00, 0xF0, 0x03, 0x01, 0x02, 0xF7,            // system exclusive, skipped
                    0x10, 0xC5, 0x07,                              // program change at 112
                    0x00, 0xE0, 0x00, 0x40});                      // bend, no end of track
    std::vector<TimedMidiMessage> messages;
    std::string error;
    ASSERT_TRUE(Parse(file, messages, error)) << error;
    struct Expected {
        double seconds;
        uint8_t status, data1, data2;
    };
    // Tick 112 lies in the first tempo: 112 / 96 * 0.5 s = 112 / 192 s. Tick 288 crosses the
    // change: 192 ticks take 1.0 s and the other 96 take 0.25 s, giving 1.25 s. At equal times the
    // earlier track comes first, so the note at 0.5 s precedes the pedal. The program change has
    // one data byte, and its data2 is 0.
    const std::vector<Expected> expected = {{0.0, 0x90, 0x3C, 0x64},        {0.5, 0x90, 0x3E, 0x64},
                                            {0.5, 0xB0, 0x40, 0x7F},        {112.0 / 192.0, 0xC5, 0x07, 0x00},
                                            {112.0 / 192.0, 0xE0, 0x00, 0x40}, {1.25, 0x80, 0x3C, 0x00}};
    // The loop indexes both lists by the expected size, so a wrong count has to end the test here.
    ASSERT_EQ(messages.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(messages[i].seconds, expected[i].seconds, 1e-12);
        EXPECT_EQ(messages[i].status, expected[i].status);
        EXPECT_EQ(messages[i].data1, expected[i].data1);
        EXPECT_EQ(messages[i].data2, expected[i].data2);
    }
}

TEST(StandardMidiFile, FilesItCannotReadAreRefusedWithTheirReason)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    };
    const auto withTrack = [](std::vector<uint8_t> file, const std::vector<uint8_t>& events) {
        AddTrack(file, events);
        return file;
    };
    std::vector<uint8_t> cut = withTrack(Header(0, 1, 96), {0x00, 0x90, 0x3C, 0x64});
    // Byte 21 is the lowest byte of the track length: 14 bytes of header chunk, 4 of "MTrk" and 3
    // higher length bytes come before it.
    cut[21] = 0x10; // the chunk says 16 bytes, 4 follow
    // Apart from the first two, each case has a complete header, and the fault lies where its text
    // says. 0xE728 has the top bit set, which marks a time-code division. In the system exclusive
    // case, 0x3E would continue the note-on status if that had survived 0xF0. The long delta sets
    // the high bit in four bytes, so it needs a fifth, one more than the format allows.
    const std::vector<Case> cases = {
        {"not a file of this kind", {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}},
        {"a header cut short", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}},
        {"format 3", withTrack(Header(3, 1, 96), {0x00, 0xFF, 0x2F, 0x00})},
        {"time-code division", withTrack(Header(0, 1, 0xE728), {0x00, 0xFF, 0x2F, 0x00})},
        {"a track past the end of the file", cut},
        {"a data byte without a status", withTrack(Header(0, 1, 96), {0x00, 0x3C, 0x64})},
        {"running status cleared by system exclusive",
         withTrack(Header(0, 1, 96), {0x00, 0x90, 0x3C, 0x64, 0x00, 0xF0, 0x01, 0xF7, 0x00, 0x3E, 0x64})},
        {"a delta of five bytes", withTrack(Header(0, 1, 96), {0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x3C, 0x64})},
        {"a message cut short", withTrack(Header(0, 1, 96), {0x00, 0x90, 0x3C})},
        {"a meta event longer than its track", withTrack(Header(0, 1, 96), {0x00, 0xFF, 0x01, 0x05, 'a'})},
        {"a tempo of zero", withTrack(Header(0, 1, 96), {0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00})},
    };
    for (const Case& c : cases) {
        // The list goes in with one message already in it; what is checked is the false result and
        // that a reason was given.
        std::vector<TimedMidiMessage> messages(1);
        std::string error;
        EXPECT_FALSE(Parse(c.file, messages, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

} // namespace

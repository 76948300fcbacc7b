// The MIDI file reader against hand-made file bytes: the grid times, tracks,
// tempo and meter nodes, texts, and the damaged files it must refuse or read
// past without losing step.

#include "formats/files/MidiFile.h"
#include "gp/FilePath.h"
#include "gp/MemoryStream.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace midifile_reader_tests {

using OV::MEDIA::MidiFile;
using Bytes = std::vector<uint8_t>;

// Builds the 14-byte MThd chunk. The three fields are stored high byte first, as the MIDI file
// format requires: a division of 960 (0x03C0) becomes the bytes 03 C0.
Bytes Header(uint16_t format, uint16_t tracks, uint16_t division)
{
    return {'M', 'T', 'h', 'd', 0, 0, 0, 6, uint8_t(format >> 8), uint8_t(format), uint8_t(tracks >> 8),
            uint8_t(tracks), uint8_t(division >> 8), uint8_t(division)};
}

// Appends one MTrk chunk per event list to a copy of the header and states the true length of each
// list. Tests that need a wrong length patch the finished bytes. With the 14-byte header in front,
// the first track's tag lies at 14 to 17, its length at 18 to 21 and its events from 22 on.
Bytes WithTracks(Bytes file, const std::vector<Bytes>& tracks)
{
    for (const Bytes& events : tracks) {
        const auto n = uint32_t(events.size());
        file.insert(file.end(), {'M', 'T', 'r', 'k', uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
        file.insert(file.end(), events.begin(), events.end());
    }
    return file;
}

// Runs the reader over bytes in memory and hands back its verdict, so that a caller can add
// file.error() to its own assertion. The caller's bytes outlive the stream, which ends with this
// call.
bool Read(const Bytes& bytes, MidiFile& file)
{
    OV::GP::MemoryStream stream;
    EXPECT_TRUE(stream.openConstBuffer(bytes.data(), bytes.size()));
    return file.read(stream);
}

// One expected channel message with its time split into whole quarters and a remainder in grid
// units, of which a quarter has 240000.
struct Note {
    int32_t beats, ticks;
    uint8_t status, data1, data2;
};

void ExpectEvents(const OV::MEDIA::MidiTrack& track, const std::vector<Note>& expected)
{
    // A differing count ends the helper here, so the loop can't index past the track's events. The
    // assertion returns from this helper only; the calling test goes on.
    ASSERT_EQ(track.events.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& e = track.events[i];
        EXPECT_EQ(e.time.beats, expected[i].beats);
        EXPECT_EQ(e.time.ticks, expected[i].ticks);
        // The status and data bytes share one packed word, whose top four bits must be 2 for each
        // of these channel messages.
        EXPECT_EQ(e.message >> 28, 2u);
        EXPECT_EQ(e.status(), expected[i].status);
        EXPECT_EQ(e.data1(), expected[i].data1);
        EXPECT_EQ(e.data2(), expected[i].data2);
    }
}

// An end-of-track meta event at delta 0, so a track closed with it ends at the time of its last
// event.
constexpr uint8_t kEnd[] = {0x00, 0xFF, 0x2F, 0x00};
Bytes Ended(Bytes events)
{
    events.insert(events.end(), std::begin(kEnd), std::end(kEnd));
    return events;
}

TEST(MidiFile, TimesLandOnTheGridOfTheQuarterNoteWhateverTheFilesDivision)
{
    // 960 a quarter: delta 480 is half a quarter; a program change under
    // running status after a bend; a delta over several quarters carries into beats.
    MidiFile file;
    // The delta 83 60 is 3 * 128 + 96 = 480 and 9E 00 is 30 * 128 = 3840, which is four quarters.
    // The last two events thus lie at 4320 / 960 = 4.5 quarters: beat 4 plus 120000 units. The
    // bytes 3E 64 and the final 07 come without a status and reuse the one before them.
    ASSERT_TRUE(Read(WithTracks(Header(1, 1, 960),
                                {Ended({0x83, 0x60, 0x90, 0x3C, 0x64, 0x00, 0x3E, 0x64, 0x9E, 0x00, 0xC1, 0x05, 0x00, 0x07})}),
                     file))
        << file.error();
    EXPECT_EQ(file.format, 1);
    EXPECT_EQ(file.division, 960);
    ASSERT_EQ(file.tracks.size(), 1u);
    // A program change has a single data byte, so its second one is expected as 0.
    ExpectEvents(*file.tracks[0], {{0, 120000, 0x90, 0x3C, 0x64},
                                   {0, 120000, 0x90, 0x3E, 0x64},
                                   {4, 120000, 0xC1, 0x05, 0},
                                   {4, 120000, 0xC1, 0x07, 0}});
    EXPECT_DOUBLE_EQ(file.tracks[0]->events[0].time.position, 0.5);
    EXPECT_EQ(file.tracks[0]->end.beats, 4);

    // 7 a quarter does not divide the grid: each delta is scaled and rounded.
    MidiFile odd;
    ASSERT_TRUE(Read(WithTracks(Header(0, 1, 7), {Ended({0x01, 0x90, 0x3C, 0x64, 0x03, 0x80, 0x3C, 0x00})}), odd));
    // One file tick is 240000 / 7 = 34285.71 units, rounded to 34286. The second event is 3 ticks
    // later, at 4 * 240000 / 7 = 137142.86, rounded to 137143.
    ExpectEvents(*odd.tracks[0], {{0, 34286, 0x90, 0x3C, 0x64}, {0, 137143, 0x80, 0x3C, 0}});
}

TEST(MidiFile, TracksWithoutMessagesAreDroppedAndATrackWithoutAnEndEndsOneFileTickLate)
{
    MidiFile file;
    // The first track holds just a name, the second has a note but no end event, and the third has
    // a controller message and then a text 0x60 = 96 ticks later.
    ASSERT_TRUE(Read(WithTracks(Header(1, 3, 960),
                                {Ended({0x00, 0xFF, 0x03, 0x04, 'n', 'a', 'm', 'e'}),
                                 {0x00, 0xFF, 0x03, 0x04, 'l', 'e', 'a', 'd', 0x10, 0x90, 0x3C, 0x64},
                                 Ended({0x00, 0xB0, 0x07, 0x64, 0x60, 0xFF, 0x01, 0x01, 't'})}),
                     file))
        << file.error();
    // The header's count is kept as announced, although one of the three tracks is dropped.
    EXPECT_EQ(file.announcedTracks, 3);
    ASSERT_EQ(file.tracks.size(), 2u);
    EXPECT_EQ(file.tracks[0]->name, "lead");
    // The chunk number is the zero-based place in the file and still counts the dropped track, so
    // the first kept track has chunk 1.
    EXPECT_EQ(file.tracks[0]->chunk, 1u);
    EXPECT_EQ(file.tracks[0]->index, -1);
    // Last event at 16 file ticks = 4000 grid units, then one file tick (250).
    EXPECT_EQ(file.tracks[0]->end.ticks, 4250);
    EXPECT_EQ(file.tracks[1]->chunk, 2u);
    // 96 file ticks of 250 units give 24000, which is both the time of the text and, since the end
    // event has delta 0, the end of the track.
    EXPECT_EQ(file.tracks[1]->end.ticks, 24000);
    // Track names are not filed among the texts: of the three text-like events, just the "t"
    // arrives here.
    ASSERT_EQ(file.texts.size(), 1u);
    EXPECT_EQ(file.texts[0].text, "t");
    EXPECT_EQ(file.texts[0].time.ticks, 24000);
}

TEST(MidiFile, TempoAndMeterAtOneTimeShareANode)
{
    MidiFile file;
    // The tempo bytes 07 A1 20 are 500000 microseconds a quarter, and 60000000 / 500000 = 120 BPM.
    // A time signature gives its denominator as a power of two, so 07 03 reads as 7/8. At 96 ticks
    // a quarter, each delta of 0x60 moves on by one beat.
    ASSERT_TRUE(Read(WithTracks(Header(1, 2, 96),
                                {Ended({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,             // 120 BPM at 0
                                        0x00, 0xFF, 0x58, 0x04, 0x07, 0x03, 0x18, 0x08,       // 7/8 at 0
                                        0x60, 0xFF, 0x58, 0x04, 0x00, 0x01, 0x18, 0x08,       // nn 0, 2 at 96
                                        0x60, 0xFF, 0x58, 0x04, 0x03, 0x0B, 0x18, 0x08}),     // exponent 11
                                 Ended({0x00, 0x90, 0x3C, 0x64})}),
                     file))
        << file.error();
    // Four events give three nodes, because the tempo and the first meter both lie at time 0.
    ASSERT_EQ(file.tempoMeter.size(), 3u);
    EXPECT_EQ(file.tempoMeter[0].tempo, 120.0f);
    EXPECT_EQ(file.tempoMeter[0].numerator, 7);
    EXPECT_EQ(file.tempoMeter[0].denominator, 8);
    // A node made by a meter event alone carries tempo 0, which means that the tempo doesn't
    // change there.
    EXPECT_EQ(file.tempoMeter[1].tempo, 0.0f);
    // A numerator of 0 is replaced by 4, while the exponent 1 from the same event is still used
    // and gives 2.
    EXPECT_EQ(file.tempoMeter[1].numerator, 4);
    EXPECT_EQ(file.tempoMeter[1].denominator, 2);
    EXPECT_EQ(file.tempoMeter[1].time.beats, 1);
    // An exponent past what the denominator's byte holds is clamped, not wrapped to 0.
    EXPECT_EQ(file.tempoMeter[2].denominator, 128);
    EXPECT_EQ(file.tempoMeter[2].numerator, 3);
}

TEST(MidiFile, TextsAreRepairedIntoUtf8AndFiledByKind)
{
    MidiFile file;
    // The closing note-on keeps the track from being dropped, which the check of its instrument
    // name below relies on.
    ASSERT_TRUE(Read(WithTracks(Header(0, 1, 96),
                                {Ended({0x00, 0xFF, 0x02, 0x02, 0xC3, 0x28,                  // copyright "?("
                                        0x00, 0xFF, 0x05, 0x03, 0xE2, 0x82, 0xAC,            // lyric, a euro sign
                                        0x00, 0xFF, 0x06, 0x02, 0x80, 'a',                   // marker, stray byte
                                        0x00, 0xFF, 0x07, 0x02, 0xF0, 0x9F,                  // cue, cut short
                                        0x00, 0xFF, 0x04, 0x03, 'p', 'n', 'o',               // instrument
                                        0x00, 0x90, 0x3C, 0x64})}),
                     file))
        << file.error();
    // Each byte that fits no UTF-8 sequence becomes one question mark and good bytes stay. C3
    // announces a second byte, but 28 can't continue it, so C3 is replaced and 28 stays as "(".
    EXPECT_EQ(file.copyright, "?(");
    ASSERT_EQ(file.lyrics.size(), 1u);
    EXPECT_EQ(file.lyrics[0].text, "\xE2\x82\xAC");
    ASSERT_EQ(file.markers.size(), 1u);
    EXPECT_EQ(file.markers[0].text, "?a");
    ASSERT_EQ(file.cuePoints.size(), 1u);
    // F0 starts a four-byte sequence of which two bytes are there, so both are replaced, one mark
    // each.
    EXPECT_EQ(file.cuePoints[0].text, "??");
    EXPECT_EQ(file.tracks[0]->instrument, "pno");
}

TEST(MidiFile, DamagedEventsAreSkippedByTheirStatedLengthSoWhatFollowsStaysInStep)
{
    // Each row puts damage before a note-on at delta 0x10 in the first track,
    // and a second track must still be found at its chunk.
    struct Case {
        const char* what;
        Bytes before;
    };
    // The sequencer event's three data bytes look like a note-on. A reader that skipped just the
    // event's type would report them as an extra note.
    const std::vector<Case> cases = {
        {"a tempo of four bytes", {0x00, 0xFF, 0x51, 0x04, 0x07, 0xA1, 0x20, 0x00}},
        {"a tempo of two bytes", {0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1}},
        {"a time signature of five bytes", {0x00, 0xFF, 0x58, 0x05, 0x03, 0x02, 0x18, 0x08, 0x00}},
        {"a time signature of one byte", {0x00, 0xFF, 0x58, 0x01, 0x03}},
        {"a sequencer event", {0x00, 0xFF, 0x7F, 0x03, 0x90, 0x3C, 0x64}},
        {"a system-exclusive event", {0x00, 0xF0, 0x03, 0x01, 0x02, 0xF7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes first = c.before;
        // This track is not closed through Ended because bytes must follow its end event. They
        // count in the chunk's length, so the next track is found by that length and not by where
        // reading stopped.
        first.insert(first.end(), {0x10, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x2F, 0x00,
                                   // after the end: not events of this track
                                   0x00, 0x90, 0x40, 0x64, 0xFF, 0xFF});
        MidiFile file;
        ASSERT_TRUE(Read(WithTracks(Header(1, 2, 96), {first, Ended({0x00, 0x91, 0x43, 0x50})}), file)) << file.error();
        ASSERT_EQ(file.tracks.size(), 2u);
        // 0x10 is 16 ticks of 96, a sixth of a quarter, so the note lies at 240000 / 6 = 40000.
        ExpectEvents(*file.tracks[0], {{0, 40000, 0x90, 0x3C, 0x64}});
        EXPECT_EQ(file.tracks[0]->end.ticks, 40000);
        ExpectEvents(*file.tracks[1], {{0, 0, 0x91, 0x43, 0x50}});
    }
}

TEST(MidiFile, FilesItCannotReadAreRefusedWithTheirReasonAndTheStreamKeepsItsByteOrder)
{
    struct Case {
        const char* what;
        Bytes file;
    };
    Bytes longHeader = WithTracks(Header(0, 1, 96), {Ended({})});
    // Byte 7 is the low byte of the header's length. With two bytes inserted at 14 the file agrees
    // with its stated length of 8, so the refusal is due to the length itself.
    longHeader[7] = 8;
    longHeader.insert(longHeader.begin() + 14, {0, 0});
    Bytes otherChunk = WithTracks(Header(0, 1, 96), {Ended({})});
    // Byte 14 starts the first track's tag, which becomes "XTrk".
    otherChunk[14] = 'X';
    Bytes cut = WithTracks(Header(0, 1, 96), {{0x00, 0x90, 0x3C, 0x64}});
    cut[21] = 0x10; // the chunk says 16 bytes, 4 follow
    // The 0xE728 division has its top bit set, which marks time code: 25 frames a second with 40
    // ticks each. The delta of five bytes still has the continuation bit set in its fourth byte,
    // the last one the format allows. The huge lengths FF FF FF 7F state 268435455 bytes.
    const std::vector<Case> cases = {
        {"not a file of this kind", {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}},
        {"a header cut short", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}},
        {"a header of 8 bytes", longHeader},
        {"format 3", WithTracks(Header(3, 1, 96), {Ended({})})},
        {"no tracks", Header(0, 0, 96)},
        {"division 0", WithTracks(Header(0, 1, 0), {Ended({0x00, 0x90, 0x3C, 0x64})})},
        {"time-code division", WithTracks(Header(0, 1, 0xE728), {Ended({})})},
        {"fewer tracks than announced", WithTracks(Header(1, 2, 96), {Ended({0x00, 0x90, 0x3C, 0x64})})},
        {"a chunk of another kind", otherChunk},
        {"a track past the end of the file", cut},
        {"a tempo of zero", WithTracks(Header(0, 1, 96), {Ended({0x00, 0xFF, 0x51, 0x03, 0, 0, 0})})},
        {"a data byte without a status", WithTracks(Header(0, 1, 96), {{0x00, 0x3C, 0x64}})},
        {"running status cleared by system exclusive",
         WithTracks(Header(0, 1, 96), {{0x00, 0x90, 0x3C, 0x64, 0x00, 0xF0, 0x01, 0xF7, 0x00, 0x3E, 0x64}})},
        {"running status cleared by a real-time byte",
         WithTracks(Header(0, 1, 96), {{0x00, 0x90, 0x3C, 0x64, 0x00, 0xF8, 0x00, 0x3E, 0x64}})},
        {"a delta of five bytes", WithTracks(Header(0, 1, 96), {{0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x3C, 0x64}})},
        {"a message cut short", WithTracks(Header(0, 1, 96), {{0x00, 0x90, 0x3C}})},
        {"a text longer than its track", WithTracks(Header(0, 1, 96), {{0x00, 0xFF, 0x01, 0x05, 'a'}})},
        {"a huge text length", WithTracks(Header(0, 1, 96), {{0x00, 0xFF, 0x03, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}})},
        {"a huge system-exclusive length", WithTracks(Header(0, 1, 96), {{0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0x7F}})},
        {"deltas past the last time", WithTracks(Header(0, 1, 1), {[] {
             // At division 1 a delta of FF FF FF 7F is 268435455 whole beats. Eight of them reach
             // 2147483640, just below the largest int32_t, and the ninth goes past it.
             Bytes far;
             for (int i = 0; i < 64; ++i)
                 far.insert(far.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0x90, 0x3C, 0x64});
             return far;
         }()})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OV::GP::MemoryStream stream;
        ASSERT_TRUE(stream.openConstBuffer(c.file.data(), c.file.size()));
        // MIDI files are big-endian, so a reader may switch the stream's order. Setting a known
        // one first shows whether each refusal puts it back.
        stream.setByteOrder(OV::GP::Stream::kNativeOrder);
        MidiFile file;
        EXPECT_FALSE(file.read(stream));
        EXPECT_FALSE(file.error().empty());
        EXPECT_EQ(stream.byteOrder(), OV::GP::Stream::kNativeOrder);
    }
}

TEST(MidiFile, AFileIsReadByItsPathAndAFolderOrAMissingFileIsRefused)
{
    testing_support::TempFolder folder;
    const Bytes bytes = WithTracks(Header(0, 1, 480), {Ended({0x83, 0x60, 0x90, 0x3C, 0x64})});
    const auto path = folder.path() / "song.mid";
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the file is read.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    MidiFile file;
    ASSERT_TRUE(file.readFile(OV::GP::FilePath(path.string()))) << file.error();
    // The delta of 480 at 480 ticks a quarter is exactly one beat, with no remainder.
    ExpectEvents(*file.tracks[0], {{1, 0, 0x90, 0x3C, 0x64}});
    // The same object is used again on purpose: a refused read must also drop the tracks of the
    // one before.
    EXPECT_FALSE(file.readFile(OV::GP::FilePath(folder.path().string() + "/")));
    EXPECT_TRUE(file.tracks.empty());
    EXPECT_FALSE(file.readFile(OV::GP::FilePath((folder.path() / "none.mid").string())));
    EXPECT_FALSE(file.error().empty());
}

} // namespace midifile_reader_tests

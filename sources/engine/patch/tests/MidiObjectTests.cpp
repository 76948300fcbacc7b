// The MIDI object's events: loaded from a Standard MIDI File the test writes,
// edited by cursor, id, track and marks, and saved back to a file that reads
// back the same events.

#include "engine/patch/BMidiObject.h"
#include "formats/files/BPath.h"
#include "formats/files/StandardMidiFile.h"
#include "memory/SampleMemory.h"
#include "PatchTestPools.h"
#include "TempFolder.h"
#include "engine/sync/tests/StuckAudioBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace midi_object_tests {

using MidiObjectTest = EngineTest;

// Big-endian chunk helpers for files written by hand.
std::string Number(uint32_t value, int bytes)
{
    // Most significant byte first: Number(480, 2) gives 01 E0. Bits above the requested width are
    // dropped, so the caller has to choose enough bytes.
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(char(uint8_t(value >> (8 * i))));
    return out;
}

// Standard MIDI chunks get no pad byte after an odd length, unlike the chunks of RIFF and IFF
// files.
std::string Chunk(const char* id, const std::string& body)
{
    return std::string(id, 4) + Number(uint32_t(body.size()), 4) + body;
}

// Writes type 1, several tracks played together. The test that needs a type-0 file puts its header
// together by hand.
std::string Header(uint32_t tracks, uint32_t division)
{
    return Chunk("MThd", Number(1, 2) + Number(tracks, 2) + Number(division, 2));
}

std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(char(uint8_t(v)));
    return out;
}

// position, track, channel, command, byte 1, byte 2, length
using EventFields = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t>;

// Lists the events in event order and leaves out their ids, so two objects compare equal when the
// music is the same, although each gave out its own ids.
std::vector<EventFields> EventsOf(const BMidiObject& midi)
{
    std::vector<EventFields> out;
    for (const BMidiEvent* e : midi.storage->events)
        out.emplace_back(e->position, e->track, e->channel, e->command, e->byte1, e->byte2, e->length);
    return out;
}

std::vector<int32_t> PositionsOf(const BMidiObject& midi)
{
    std::vector<int32_t> out;
    for (const BMidiEvent* e : midi.storage->events)
        out.push_back(e->position);
    return out;
}

struct Midi {
    Midi() : midi(GetGlobalEnginePool()) {}
    BMidiObject midi;
};

// Two tracks at 480 ticks per quarter (positions double to 960): overlapping
// notes of one key, a note ended by velocity 0, a controller with running
// status, a program change and a tempo the object does not keep.
std::string TwoTrackSong()
{
    // The first number of each line is the delta in ticks, not a position: 0, 10, 10 and 10 put
    // the note messages at 0, 10, 20 and 30.
    const std::string first = Bytes({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, // tempo
                                     0x00, 0x90, 60, 100,                      // on 60 at 0
                                     0x0A, 0x90, 60, 90,                       // on 60 at 10
                                     0x0A, 0x80, 60, 0,                        // off at 20
                                     0x0A, 0x80, 60, 0,                        // off at 30
                                     0x00, 0xFF, 0x2F, 0x00});
    // The line starting with 0x01 has no status byte and takes over 0xB3 from the line before. The
    // note at tick 10 ends 0x20 = 32 ticks later, which doubles to a length of 64.
    const std::string second = Bytes({0x05, 0xB3, 7, 100,  // controller at 5, channel 3
                                      0x01, 8, 90,         // running status at 6
                                      0x00, 0xC3, 12,      // program 12 at 6
                                      0x04, 0x93, 64, 80,  // on 64 at 10
                                      0x20, 0x93, 64, 0,   // velocity 0 at 42
                                      0x00, 0xFF, 0x2F, 0x00});
    return Header(2, 480) + Chunk("MTrk", first) + Chunk("MTrk", second);
}

TEST_F(MidiObjectTest, ASongLoadsPairedAndSavesToAFileThatReadsBackTheSameEvents)
{
    testing_support::TempFolder folder;
    folder.write("song.mid", TwoTrackSong());
    Midi song;
    std::string error;
    ASSERT_TRUE(song.midi.LoadStandardMidiFile(folder.path() / "song.mid", nullptr, error)) << error;
    // The offs are gone; each overlapping note on the key takes the first off after it.
    const std::vector<EventFields> expected{
        {0, 0, 0, 144, 60, 100, 40},  {10, 1, 3, 176, 7, 100, -1}, {12, 1, 3, 176, 8, 90, -1},
        {12, 1, 3, 192, 12, 0, -1},   {20, 0, 0, 144, 60, 90, 20}, {20, 1, 3, 144, 64, 80, 64},
    };
    // Both notes on key 60 end at the off of tick 20, which is position 40: lengths 40 - 0 = 40
    // and 40 - 20 = 20. The off at tick 30 ends nothing and is dropped.
    EXPECT_EQ(EventsOf(song.midi), expected);
    EXPECT_EQ(song.midi.storage->ids.size(), expected.size());
    EXPECT_EQ(song.midi.FindInvalidEvent(-1, -1, -1, -1), 0);

    const BPath saved = BPath::FromFileSystemPath(folder.path() / "saved.mid");
    // Saving and loading again must give the same list, so the lengths have to be written as
    // note-offs that pair up the same way on the way back.
    ASSERT_TRUE(song.midi.ExportToMidiFile(saved, 0, nullptr, error));
    Midi again;
    ASSERT_TRUE(again.midi.LoadStandardMidiFile(folder.path() / "saved.mid", nullptr, error)) << error;
    EXPECT_EQ(EventsOf(again.midi), expected);

    // Edited events save as edited.
    song.midi.ApplyToSelection(-2, BMidiObject::kRemoveOperation, 0, 0);
    // Selector -2 addresses track 0, which held the two notes on key 60. The events left over keep
    // track number 1 through the file, although track 0 is now empty.
    ASSERT_TRUE(song.midi.ExportToMidiFile(saved, 0, nullptr, error));
    ASSERT_TRUE(again.midi.LoadStandardMidiFile(folder.path() / "saved.mid", nullptr, error)) << error;
    EXPECT_EQ(EventsOf(again.midi), (std::vector<EventFields>{{10, 1, 3, 176, 7, 100, -1}, {12, 1, 3, 176, 8, 90, -1},
                                                              {12, 1, 3, 192, 12, 0, -1}, {20, 1, 3, 144, 64, 80, 64}}));
}

TEST_F(MidiObjectTest, StorageHoldsWhatWasReservedAndKeepsEventsAcrossAGrowth)
{
    Midi m;
    // Inserting takes a record reserved beforehand and doesn't allocate one. An id of 0 means that
    // none was free.
    EXPECT_EQ(m.midi.InsertEvent(0, 0, 144, 60, 100), 0) << "a cleared object has no free record";
    ASSERT_TRUE(m.midi.Reserve(10, nullptr));
    std::vector<int32_t> ids;
    for (int i = 0; i < 10; ++i) {
        // The positions fall while the ids rise, so each new event goes in front of the earlier
        // ones and the two orders can't be confused.
        ids.push_back(m.midi.InsertEvent(i % 2, 100 - i, 144, 60 + i, 100));
        ASSERT_GT(ids.back(), 0);
    }
    EXPECT_EQ(m.midi.InsertEvent(0, 0, 144, 60, 100), 0);
    EXPECT_GT(ids[1], ids[0]);

    // The cursor is an index into the event order. Growing must keep both the index and the event
    // it points to, hence the id noted next.
    m.midi.cursor = 3;
    const int32_t atCursor = m.midi.storage->events[3]->id;
    const std::vector<int32_t> before = PositionsOf(m.midi);
    ASSERT_TRUE(m.midi.Reserve(5, nullptr));
    // Reserve adds to the room there is: 10 records and 5 more make 15.
    EXPECT_EQ(m.midi.storage->records.size(), 15u);
    EXPECT_EQ(PositionsOf(m.midi), before);
    EXPECT_EQ(m.midi.cursor, 3);
    EXPECT_EQ(m.midi.storage->events[3]->id, atCursor);
    // The id list runs in ascending id order, which here is the order of insertion. After the
    // growth its entries must lead to the same ids as before.
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(m.midi.storage->ids[i]->id, ids[i]);
    // Exactly the five added records can be used, and the sixth insert is turned down.
    for (int i = 0; i < 5; ++i)
        EXPECT_GT(m.midi.InsertEvent(0, 0, 128, 1, 0), 0);
    EXPECT_EQ(m.midi.InsertEvent(0, 0, 128, 1, 0), 0);
    EXPECT_FALSE(m.midi.Reserve(-1, nullptr));

    m.midi.areas.emplace_back().name.SetPool(GetGlobalEnginePool());
    m.midi.Clear({});
    // One area remains whatever was added before, under its default name.
    EXPECT_EQ(m.midi.areas.size(), 1u);
    EXPECT_STREQ(m.midi.areas[0].name.c_str(), "Untitled");
    EXPECT_TRUE(m.midi.storage->events.empty());
    // Clearing gives up the reserved records along with the events, so an insert needs a new
    // Reserve first.
    EXPECT_EQ(m.midi.InsertEvent(0, 0, 144, 60, 100), 0);

    // A request beyond the limit succeeds, but with only kMaxRecords records. The return value
    // doesn't tell the caller that it got less.
    ASSERT_TRUE(m.midi.Reserve(2000000, nullptr));
    EXPECT_EQ(m.midi.storage->records.size(), size_t(BMidiObject::kMaxRecords));
}

// Eight events: track t = i % 4, position 80 - 10 i, so the event order runs
// against the id order.
struct EditFixture {
    EditFixture()
    {
        midi.midi.Reserve(8, nullptr);
        // Event 0 lies at 80 with note 60 and event 7 at 10 with note 67, so the untouched event
        // order reads 67 down to 60.
        for (int32_t i = 0; i < 8; ++i)
            ids.push_back(midi.midi.InsertEvent(i % 4, 80 - 10 * i, 144, 60 + i, 100));
    }
    // The note number is 60 plus the insertion index, which makes it a name for the event that
    // survives any reordering.
    std::vector<int32_t> Notes() const
    {
        std::vector<int32_t> notes;
        for (const BMidiEvent* e : midi.midi.storage->events)
            notes.push_back(e->byte1);
        return notes;
    }
    Midi midi;
    std::vector<int32_t> ids;
};

TEST_F(MidiObjectTest, EventsAreRemovedAndMovedByIdCursorTrackAndMarks)
{
    struct Case {
        const char* name;
        int32_t markNote; // the event whose marks get bit 4 first, or -1
        int32_t selector; // ids are written as 1000 + index
        int32_t operation;
        int32_t value;
        std::vector<int32_t> notes; // in event order afterwards
    };
    const int32_t remove = BMidiObject::kRemoveOperation, move = BMidiObject::kMoveOperation;
    // A positive selector is an id, 0 the event at the cursor, -1 every event, and -2 - t the
    // events of track t, so -5 means track 3. The two large negative ones select by marks. Moving
    // sets an absolute position: track 1 holds notes 61 and 65, and both land at 45, between note
    // 64 at 40 and note 63 at 50.
    const std::vector<Case> cases{
        {"by id, its index differing from its id's", -1, 1002, remove, 0, {67, 66, 65, 64, 63, 61, 60}},
        {"at the cursor (the last insert)", -1, 0, remove, 0, {66, 65, 64, 63, 62, 61, 60}},
        {"track 3 by selector -5", -1, -5, remove, 0, {66, 65, 64, 62, 61, 60}},
        {"every event", -1, -1, remove, 0, {}},
        {"no mark bit selects nothing", 62, -65536, remove, 0, {67, 66, 65, 64, 63, 62, 61, 60}},
        {"the marked event", 62, -(1 << 17) + 4, remove, 0, {67, 66, 65, 64, 63, 61, 60}},
        {"an unknown id", -1, 999999, remove, 0, {67, 66, 65, 64, 63, 62, 61, 60}},
        {"moved by id to the end", -1, 1000, move, 500, {67, 66, 65, 64, 63, 62, 61, 60}},
        {"moved by id to the start", -1, 1003, move, -5, {63, 67, 66, 65, 64, 62, 61, 60}},
        {"track 1 moved to 45", -1, -3, move, 45, {67, 66, 64, 61, 65, 63, 62, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditFixture f;
        BMidiObject& midi = f.midi.midi;
        // Operation 26 sets mark bit 4 on this one event, so the mark selector has something to
        // find.
        if (c.markNote >= 0)
            midi.ApplyToSelection(f.ids[size_t(c.markNote - 60)], 26, 4, 1);
        // Real ids are known only once the fixture exists, so 1000 to 1007 are replaced by the id
        // of that index. Other values, such as the unknown 999999, pass through unchanged.
        const int32_t selector = c.selector >= 1000 && c.selector < 1008 ? f.ids[size_t(c.selector - 1000)] : c.selector;
        midi.ApplyToSelection(selector, c.operation, c.value, 0);
        EXPECT_EQ(f.Notes(), c.notes);
        EXPECT_EQ(midi.storage->ids.size(), c.notes.size());
        // Removed records are kept in a list of their own and don't return to the free stack at
        // once, so removing an event makes no room for an insert straight away.
        EXPECT_EQ(midi.storage->removed.size(), 8 - c.notes.size());
        EXPECT_EQ(midi.storage->freeStack.size(), 0u);
        EXPECT_TRUE(std::is_sorted(midi.storage->events.begin(), midi.storage->events.end(), BMidiObject::CompareEvents));
        // Also holds for the row that removes everything: with no events left, the cursor must be
        // below 0.
        EXPECT_LT(midi.cursor, int32_t(c.notes.size()));
    }
}

TEST_F(MidiObjectTest, FilesWithBadLengthsAreRefusedAndLeaveTheEventsThere)
{
    const std::string endOfTrack = Bytes({0x00, 0xFF, 0x2F, 0x00});
    // Each file breaks one length, count or order rule. In the last one the delta FF FF FF 7F is
    // 268435455 ticks; at one tick per quarter, scaled to 960, that is far beyond a 32-bit
    // position. The time code division is the one with its top bit set.
    const std::vector<std::pair<const char*, std::string>> files{
        {"empty", ""},
        {"a cut header", std::string("MThd") + Number(6, 4) + Number(1, 2)},
        {"a header length below six", std::string("MThd") + Number(2, 4) + Number(1, 2)},
        {"a track longer than the file", Header(1, 480) + "MTrk" + Number(0xFFFFFFFF, 4) + endOfTrack},
        {"more tracks than chunks", Header(60000, 480) + Chunk("MTrk", endOfTrack)},
        {"a delta of five bytes", Header(1, 480) + Chunk("MTrk", Bytes({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1}))},
        {"a meta event longer than its track", Header(1, 480) + Chunk("MTrk", Bytes({0x00, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0x7F}))},
        {"a system-exclusive longer than its track", Header(1, 480) + Chunk("MTrk", Bytes({0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0x7F}))},
        {"a note cut by the track's end", Header(1, 480) + Chunk("MTrk", Bytes({0x00, 0x90, 60}))},
        {"a data byte without a status", Header(1, 480) + Chunk("MTrk", Bytes({0x00, 60, 100}))},
        {"time code division", Header(1, 0xE728) + Chunk("MTrk", endOfTrack)},
        {"positions beyond the last", Header(1, 1) + Chunk("MTrk", Bytes({0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 1, 0x00, 0xFF, 0x2F, 0x00}))},
    };
    testing_support::TempFolder folder;
    Midi m;
    ASSERT_TRUE(m.midi.Reserve(4, nullptr));
    const int32_t kept = m.midi.InsertEvent(2, 7, 176, 1, 2);
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        folder.write("bad.mid", bytes);
        std::string error;
        EXPECT_FALSE(m.midi.LoadStandardMidiFile(folder.path() / "bad.mid", nullptr, error));
        EXPECT_FALSE(error.empty());
        // ASSERT, because the next line indexes the first event. With the id and the four records
        // unchanged, a refused file can't have replaced the storage before it was fully checked.
        ASSERT_EQ(m.midi.storage->events.size(), 1u);
        EXPECT_EQ(m.midi.storage->events[0]->id, kept);
        EXPECT_EQ(m.midi.storage->records.size(), 4u);
    }
    std::string error;
    EXPECT_FALSE(m.midi.LoadStandardMidiFile(folder.path() / "missing.mid", nullptr, error));

    // A file of more events than an object holds stops growing at the limit.
    std::vector<TrackMidiMessage> messages;
    uint32_t division = 0;
    const std::string song = TwoTrackSong();
    // The song has nine channel messages, four in the first track and five in the second, so a
    // limit of 3 is reached within the first track.
    EXPECT_FALSE(ParseStandardMidiFileTracks(reinterpret_cast<const uint8_t*>(song.data()), song.size(), 3, messages,
                                             division, error));
    EXPECT_LE(messages.size(), 3u);
}

TEST_F(MidiObjectTest, AFailedSaveLeavesTheFileThatWasThere)
{
    testing_support::TempFolder folder;
    Midi m;
    ASSERT_TRUE(m.midi.Reserve(2, nullptr));
    m.midi.InsertEvent(0, 0, 144, 60, 100);
    std::string error;
    EXPECT_FALSE(m.midi.ExportToMidiFile(BPath::FromFileSystemPath(folder.path() / "no-folder" / "song.mid"), 0,
                                         nullptr, error));
    // A save doesn't create the folder it was asked to write into.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "no-folder"));

    // A gap no delta can hold is refused and the old song stays.
    folder.write("song.mid", TwoTrackSong());
    // The gap from 0 to 2147483647 is greater than 268435455, the largest delta that four bytes of
    // seven bits can hold.
    m.midi.InsertEvent(0, 0x7FFFFFFF, 144, 61, 100);
    EXPECT_FALSE(m.midi.ExportToMidiFile(BPath::FromFileSystemPath(folder.path() / "song.mid"), 0, nullptr, error));
    EXPECT_EQ(folder.read("song.mid"), TwoTrackSong());
    // The song is the only entry in the folder, so a failed save leaves no half-written file
    // beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator{}), 1);
}

TEST_F(MidiObjectTest, NotesPairWithTheOffsThatFollowThem)
{
    struct Note {
        int32_t position, command, byte2, length;
    };
    struct Case {
        const char* name;
        std::vector<Note> in;
        std::vector<int32_t> lengths; // of the events kept, in order
    };
    // An off ends every open note before it: in the last row the notes at 0, 1 and 2 share the off
    // at 3 and get 3, 2 and 1. A length that is already set stays, as the 7 does, while the
    // untimed note at 10 gets 12 - 10 = 2. An off that comes before its note is dropped without
    // ending anything.
    const std::vector<Case> cases{
        {"overlapping notes of one key", {{0, 144, 100, -1}, {10, 144, 90, -1}, {20, 128, 0, -1}, {30, 128, 0, -1}}, {20, 10}},
        {"velocity 0 ends a note", {{0, 144, 100, -1}, {15, 144, 0, -1}}, {15}},
        {"a note that never ends", {{0, 144, 100, -1}, {5, 144, 100, -1}}, {-1, -1}},
        {"an off before its note", {{0, 128, 0, -1}, {5, 144, 100, -1}}, {-1}},
        {"a note already timed", {{0, 144, 100, 7}, {10, 144, 100, -1}, {12, 128, 0, -1}}, {7, 2}},
        {"notes after an off reuse it", {{0, 144, 1, -1}, {1, 144, 1, -1}, {2, 144, 1, -1}, {3, 128, 0, -1}}, {3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BPoolVector<BMidiEvent> events(GetGlobalEnginePool());
        for (const Note& n : c.in) {
            BMidiEvent& e = events.emplace_back();
            e.position = n.position;
            e.command = n.command;
            e.byte1 = 60;
            e.byte2 = n.byte2;
            e.length = n.length;
        }
        // Pairing works in place: it sets the lengths, takes the offs out of the vector and
        // returns how many events remain.
        ASSERT_EQ(BMidiObject::PairNoteEvents(events), int32_t(c.lengths.size()));
        std::vector<int32_t> lengths;
        for (const BMidiEvent& e : events)
            lengths.push_back(e.length);
        EXPECT_EQ(lengths, c.lengths);
    }
}

// What a file's tracks become: a type-0 file moved by a track offset, a
// conductor track first (it takes no number, an empty track after it keeps
// its own), a file merged twice, and a file without channel messages.
TEST_F(MidiObjectTest, FileTracksLandOnTheirNumbersFromTheFirstTrackWithMessages)
{
    const std::string end = Bytes({0x00, 0xFF, 0x2F, 0x00});
    const std::string conductor = Bytes({0x00, 0xFF, 0x03, 0x01, 'c', 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}) + end;
    // At 96 ticks per quarter, the delta 0x60 is one quarter, which becomes a length of 960. The
    // controller's 0x30 in the next string is half of that, position 480.
    const std::string noteAt0 = Bytes({0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0}) + end;
    const std::string controllerAt48 = Bytes({0x30, 0xB1, 7, 90}) + end;
    // Written out by hand, because Header puts type 1 into its files.
    const std::string typeZero = Chunk("MThd", Number(0, 2) + Number(1, 2) + Number(96, 2)) + Chunk("MTrk", noteAt0);
    struct Case {
        const char* name;
        std::string file;
        int32_t trackOffset;
        int32_t mode;
        int32_t times;
        std::vector<EventFields> events;
    };
    // The leading conductor track takes no number, so the notes after it land on track 0. The
    // empty track further on does count, which moves the controller from track 1 to track 2.
    // Replacing removes the event already there even when the file brings no events, while merging
    // keeps it and adds the note once per pass.
    const std::vector<Case> cases{
        {"type 0 with a track offset of 2", typeZero, 2, BMidiObject::kReplaceAll, 1, {{0, 2, 0, 144, 60, 100, 960}}},
        {"a conductor track first", Header(3, 96) + Chunk("MTrk", conductor) + Chunk("MTrk", noteAt0) +
             Chunk("MTrk", controllerAt48), 0, BMidiObject::kReplaceAll, 1,
         {{0, 0, 0, 144, 60, 100, 960}, {480, 1, 1, 176, 7, 90, -1}}},
        {"an empty track between two", Header(4, 96) + Chunk("MTrk", conductor) + Chunk("MTrk", noteAt0) +
             Chunk("MTrk", end) + Chunk("MTrk", controllerAt48), 0, BMidiObject::kReplaceAll, 1,
         {{0, 0, 0, 144, 60, 100, 960}, {480, 2, 1, 176, 7, 90, -1}}},
        {"notes in the first track", Header(2, 96) + Chunk("MTrk", noteAt0) + Chunk("MTrk", controllerAt48), 0,
         BMidiObject::kReplaceAll, 1, {{0, 0, 0, 144, 60, 100, 960}, {480, 1, 1, 176, 7, 90, -1}}},
        {"merged twice", typeZero, 0, BMidiObject::kMerge, 2,
         {{0, 0, 0, 144, 60, 100, 960}, {0, 0, 0, 144, 60, 100, 960}, {100, 5, 0, 176, 1, 2, -1}}},
        {"no channel messages", Header(1, 96) + Chunk("MTrk", conductor), 0, BMidiObject::kReplaceAll, 1, {}},
    };
    testing_support::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.write("case.mid", c.file);
        Midi m;
        ASSERT_TRUE(m.midi.Reserve(4, nullptr));
        // An event on a track that the files don't use. It may appear only in the merged result.
        m.midi.InsertEvent(5, 100, 176, 1, 2);
        std::string error;
        for (int32_t i = 0; i < c.times; ++i)
            ASSERT_TRUE(m.midi.InsertStandardMidiFile(folder.path() / "case.mid", c.trackOffset, 0, c.mode, nullptr,
                                                      error))
                << error;
        EXPECT_EQ(EventsOf(m.midi), c.events);
        std::vector<int32_t> ids;
        for (const BMidiEvent* e : m.midi.storage->events)
            ids.push_back(e->id);
        // Sorting puts equal ids side by side, where adjacent_find sees them. Merging the same
        // file twice is the row where repeated ids would be likeliest.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "every event has an id of its own";
    }
}

// A whole file loaded in place of every event names the object's area
// after the file, in plain ASCII or not at all; a failed load keeps the name.
TEST_F(MidiObjectTest, AWholeFileNamesTheAreaAfterItself)
{
    testing_support::TempFolder folder;
    // The second name contains a letter outside ASCII in UTF-8. The area then gets an empty name,
    // not a shortened or altered one.
    const std::pair<std::string, std::string> names[] = {{"song.mid", "song.mid"}, {"gr\xC3\xBCn.mid", ""}};
    for (const auto& [file, name] : names) {
        SCOPED_TRACE(file);
        folder.write(file, TwoTrackSong());
        Midi m;
        // Gives the area another name first, so that both results, the file name and the empty
        // one, are visible changes.
        ASSERT_TRUE(m.midi.SetExportArea("verse", -1, -1, -1, -1) == 0);
        std::string error;
        ASSERT_TRUE(m.midi.LoadStandardMidiFile(folder.path() / file, nullptr, error)) << error;
        EXPECT_EQ(m.midi.GetExportAreaName(0), name);
        EXPECT_EQ(m.midi.storage->events.size(), 6u);
        EXPECT_FALSE(m.midi.LoadStandardMidiFile(folder.path() / "missing.mid", nullptr, error));
        // The failed load of a missing file comes after a good one, and the name has to remain
        // that of the good one.
        EXPECT_EQ(m.midi.GetExportAreaName(0), name);
    }
}

// Pairing once walked every event for each track number and passed once per
// event over notes that never end: this file took hours to load.
TEST_F(MidiObjectTest, ManyTracksOfNotesThatNeverEndLoadInOneWalk)
{
    // A conductor track, then 59,999 empty tracks that keep their numbers.
    std::string file = Header(60001, 96);
    for (int t = 0; t < 60000; ++t)
        file += Chunk("MTrk", Bytes({0x00, 0xFF, 0x2F, 0x00}));
    std::string notes;
    // One note per tick on the same key with no off at all, so every note stays open to the end.
    for (int i = 0; i < 100000; ++i)
        notes += Bytes({0x01, 0x90, 60, 100});
    file += Chunk("MTrk", notes + Bytes({0x00, 0xFF, 0x2F, 0x00}));
    testing_support::TempFolder folder;
    folder.write("long.mid", file);
    Midi m;
    std::string error;
    // No time is measured. If loading became quadratic again, the test would show it by running on
    // and on, not through a failed comparison.
    ASSERT_TRUE(m.midi.LoadStandardMidiFile(folder.path() / "long.mid", nullptr, error)) << error;
    ASSERT_EQ(m.midi.storage->events.size(), 100000u);
    EXPECT_EQ(m.midi.storage->events.back()->track, 59999);
    EXPECT_EQ(m.midi.storage->events.back()->length, -1);
}

// Tells the queue about a device with blocks of 64 frames at 44.1 kHz, about 1.5 milliseconds
// each, that is processing all the time.
class ShortBuffers : public BAudioTaskQueue::DeviceInfo {
public:
    uint32_t GetBufferFrames() const override { return 64; }
    double GetSampleRate() const override { return 44100.0; }
    bool IsProcessingInactive() const override { return false; }
};

// An audio thread reads the events block after block while the editing thread
// grows the storage and loads a song: each exchange lands between two blocks.
TEST_F(MidiObjectTest, TheAudioThreadReadsWholeStoragesWhileTheyAreReplaced)
{
    testing_support::TempFolder folder;
    folder.write("song.mid", TwoTrackSong());
    ShortBuffers device;
    // The queue keeps a pointer to the device, so the device is declared first and destroyed last.
    BAudioTaskQueue queue(&device);
    Midi m;
    std::atomic<bool> stop{false};
    std::atomic<int32_t> storagesSeen{0};
    std::atomic<bool> broken{false};
    std::atomic<const BMidiEventStorage*> lastSeen{nullptr};
    std::thread audio([&] {
        queue.MarkRunning();
        const BMidiEventStorage* last = nullptr;
        while (!stop.load()) {
            // The storage is read only inside a registered block. ProcessPending comes after that
            // part, so an exchange handled there can't replace the storage in the middle of a
            // read.
            if (queue.RegisterAudioThread()) {
                // Taken once per block; the comparison and the order check below use this one
                // pointer, so they speak of the same storage.
                const BMidiEventStorage* now = m.midi.storage;
                if (now != last)
                    storagesSeen.fetch_add(1);
                last = now;
                lastSeen.store(now);
                if (!std::is_sorted(now->events.begin(), now->events.end(), BMidiObject::CompareEvents))
                    broken = true;
                // An insert may fail when the records are used up, but not while the free stack
                // still has some.
                if (m.midi.InsertEvent(1, 5, 176, 1, 1) == 0 && !now->freeStack.empty())
                    broken = true;
            }
            queue.ProcessPending();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        queue.MarkStopped();
    });
    // The edits start once the audio thread renders, so that each exchange
    // goes through the queue rather than on this thread.
    while (storagesSeen.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::string error;
    // Five times 50 and the 10 after the load make the 260 records checked at the end.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(m.midi.Reserve(50, &queue));
    EXPECT_TRUE(m.midi.LoadStandardMidiFile(folder.path() / "song.mid", &queue, error)) << error;
    EXPECT_TRUE(m.midi.Reserve(10, &queue));
    // The last exchange may land in the audio thread's final block: it reads
    // the storage once more before it stops.
    const BMidiEventStorage* final = m.midi.storage;
    // Waits about ten seconds at most, so a lost exchange ends in a failed check and not in a
    // hang. The pointer is only compared here, not followed.
    for (int waited = 0; lastSeen.load() != final && waited < 10000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = true;
    // The thread uses the queue and the object by reference, so it has to end before they are
    // destroyed, and before the storage is read here without the queue.
    audio.join();
    EXPECT_FALSE(broken.load());
    // Not the full number of exchanges, because the thread counts a change only when it looks, and
    // several can fall between two looks.
    EXPECT_GE(storagesSeen.load(), 2);
    EXPECT_EQ(queue.GetTimeoutCount(), 0u);
    // The song's six events, and the audio thread's own inserts after the load.
    EXPECT_GE(m.midi.storage->events.size(), 6u);
    EXPECT_EQ(m.midi.storage->records.size(), 260u) << "the load keeps the room reserved";
}

// A block that never ends: the exchange is given up and nothing is lost.
TEST_F(MidiObjectTest, AnAudioThreadThatNeverAnswersKeepsTheOldStorage)
{
    ShortBuffers device;
    BAudioTaskQueue queue(&device);
    Midi m;
    // Reserved without a queue, before the stuck block exists, so this storage is in place when
    // the exchanges start to fail.
    ASSERT_TRUE(m.midi.Reserve(3, nullptr));
    const int32_t id = m.midi.InsertEvent(0, 9, 144, 60, 100);
    StuckAudioBlock audio(queue);
    // Both calls have to come back with false instead of waiting forever for a block that doesn't
    // end.
    EXPECT_FALSE(m.midi.Reserve(100, &queue));
    EXPECT_FALSE(m.midi.Clear(&queue));
    audio.Release();
    // Checked after the block was released, so an exchange that was given up but still took effect
    // late would show here.
    ASSERT_EQ(m.midi.storage->events.size(), 1u);
    EXPECT_EQ(m.midi.storage->events[0]->id, id);
    EXPECT_EQ(m.midi.storage->records.size(), 3u);
}

} // namespace midi_object_tests

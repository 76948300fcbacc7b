// The exports an instrument's data gives: slice MIDI files and MIDI objects,
// read back by an outside parser (tests/data/smf_dump.py, not the program's
// own reader), and modulation shapes as text tables.

#include "BesideProgram.h"
#include "CommandOutput.h"
#include "TempFolder.h"
#include "engine/editing/MidiExports.h"
#include "engine/parblocks/BModTable.h"
#include "engine/patch/BMidiObject.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "formats/files/MidiFile.h"
#include "gp/FilePath.h"

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace midi_exports_test {

using Lines = std::vector<std::string>;

// The outside parser's lines for the file, or one line "unreadable".
Lines Dump(const std::filesystem::path& file)
{
    // Standard error is folded into the output, so a complaint from the parser arrives as ordinary
    // lines and shows up in the failed comparison.
    const std::string command = "python3 " + testing_support::besideProgramText(TESSARO_SMF_DUMP) + " '" +
                                file.string() + "' 2>&1";
    const auto out = testing_support::CommandOutput(command);
    if (!out)
        return {"unreadable"};
    Lines lines;
    std::istringstream in(*out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string Text(const std::filesystem::path& file)
{
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an
    // empty string, which no comparison here expects.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Takes ints so that values above 127, such as 0x84, can be listed without a narrowing error. The
// two casts then keep the low eight bits.
std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (const int v : values)
        out.push_back(char(uint8_t(v)));
    return out;
}

std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    // The loop variable is unsigned because a signed char of 0x80 or more would turn negative and
    // index before the digit string. With it, 0xC0 gives digits 12 and 0, "c0".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

class MidiExports : public engine_test::HostedGroupTest {
protected:
    // Two seconds at 48 kHz: one bar of 4/4 at 120 BPM, so 1.92 ticks a millisecond.
    void MakeSlicedZone(const std::vector<float>& markers)
    {
        // A fatal assertion in a helper returns from that helper alone, so this call, like the
        // tests' calls of MakeSlicedZone, is wrapped to stop the caller too.
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(48000.0f));
        zone_ = AddZone(sample_signals::Constant(96000, 0.25f));
        ASSERT_NE(zone_, nullptr);
        zone_->GetSample()->info.sampleRate = 48000;
        SetMarkers(markers);
        ASSERT_EQ(zone_->GetPlayingTempo(), 120.0f);
    }
    void SetMarkers(const std::vector<float>& markers)
    {
        std::vector<SliceTable::Entry> entries;
        // The position is stored both as a whole number and as a float. The table's total of 96000
        // matches the length of the sample made in MakeSlicedZone, so a marker at 96000 lies
        // exactly at the end.
        for (float m : markers)
            entries.push_back({int32_t(m), m, 0});
        zone_->slices = SliceTable(entries, 96000);
    }
    // Exports zone 0 of instrument 0 to file_, with one key for each of up to four slices, counted
    // up from 36. The result is a tempo, or 0.0 when nothing could be exported.
    double Export(const std::string& name, int32_t numerator, int32_t denominator, float gapMs, double tempo)
    {
        return ExportZoneSlicesAsMidi(Engine(), 0, 0, BPath::FromFileSystemPath(file_), name, {36, 37, 38, 39},
                                      numerator, denominator, gapMs, tempo);
    }
    BEngine& Engine() { return *rack_; }

    testing_support::TempFolder folder_;
    // Must stay declared after folder_: members are initialised in declaration order and this one
    // asks the folder for its path.
    std::filesystem::path file_ = folder_.path() / "slices.mid";
    BZone* zone_ = nullptr;
};

TEST_F(MidiExports, ASlicedZoneGivesANoteASliceInTheRhythmOfTheRecording)
{
    // Markers at 0, 0.5 s, 1 s and 2 s: slices of 960, 960 and 1920 ticks.
    ASSERT_NO_FATAL_FAILURE(MakeSlicedZone({0, 24000, 48000, 96000}));
    // The returned tempo is the zone's playing tempo. It equals the tempo argument here, but the
    // table test below passes 2 and 0 and still gets 120.
    ASSERT_EQ(Export("loop", 4, 4, 0.0f, 120.0), 120.0);
    // The track's 55 bytes are 23 for the three opening meta events, 27 for the notes and 5 for
    // the end. Each note event repeats its status byte, and lengths of 960 and 1920 take two delta
    // bytes. The tempo field is microseconds a quarter: 60000000 / 120 = 500000 = 0x07a120.
    EXPECT_EQ(Dump(file_), (Lines{"header 0 1 960", "track 0 55", "0 meta 03 " + Hex("loop"), "0 meta 51 07a120",
                                  "0 meta 58 04021808", "0 90 36 127", "960 80 36 0", "0 90 37 127", "960 80 37 0",
                                  "0 90 38 127", "1920 80 38 0", "1920 meta 2f "}));

    // The program's own reader agrees with the outside parser, on its grid of 240000 a quarter.
    OV::MEDIA::MidiFile read;
    ASSERT_TRUE(read.readFile(OV::GP::FilePath(file_.string()))) << read.error();
    ASSERT_EQ(read.tracks.size(), 1u);
    EXPECT_EQ(read.tracks[0]->name, "loop");
    // Absolute positions in ticks, an on and an off for each of the three slices. 240000 / 960 =
    // 250 converts them to the reader's units.
    const std::vector<int64_t> expected = {0, 960, 960, 1920, 1920, 3840};
    // Fatal, because the loop below indexes the events by the expected count.
    ASSERT_EQ(read.tracks[0]->events.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(read.tracks[0]->events[i].time.units(), expected[i] * 250) << i;
    EXPECT_EQ(read.tracks[0]->end.units(), (3840 + 1920) * 250); // the last length again
    ASSERT_EQ(read.tempoMeter.size(), 1u);
    EXPECT_EQ(read.tempoMeter[0].tempo, 120.0f);
    EXPECT_EQ(read.tempoMeter[0].denominator, 4);
}

TEST_F(MidiExports, SliceFilesFollowTheirMarkersGapsSignatureTempoAndName)
{
    struct Case {
        const char* what;
        std::vector<float> markers;
        int32_t numerator, denominator;
        float gapMs;
        double tempo;
        std::string name;
        Lines events; // after the name, tempo and signature
        // The defaults stand for 120 BPM and 4/4, so a case names these fields just when its tempo
        // or signature should come out differently.
        std::string tempoBytes = "07a120";
        std::string signature = "04021808";
    };
    const std::string longName(300, 'n');
    // The gap shortens a note without moving the next one. 10 ms is 19.2 ticks, taken as 19, so a
    // 960-tick slice sounds for 941. Marker 250 gives a 10-tick slice: less the gap it would be
    // negative, so it sounds for 1 tick and the next note starts 9 later. The slice after it has
    // 950 ticks and keeps 931. The end event repeats the last sounding length.
    const std::vector<Case> cases = {
        {"two markers give one note", {0, 24000}, 4, 4, 0.0f, 120.0, "a", {"0 90 36 127", "960 80 36 0", "960 meta 2f "}},
        {"one marker gives the meta events and the end", {0}, 4, 4, 0.0f, 120.0, "a", {"0 meta 2f "}},
        // A first slice of no length: its gap would be -1 and the next note-on delta negative.
        {"a slice at 0 never gives a negative delta",
         {0, 0, 24000}, 4, 4, 10.0f, 120.0, "a",
         {"0 90 36 127", "0 80 36 0", "0 90 37 127", "941 80 37 0", "941 meta 2f "}},
        {"a slice shorter than the gap keeps one tick", {0, 250, 24000}, 4, 4, 10.0f, 120.0, "a",
         {"0 90 36 127", "1 80 36 0", "9 90 37 127", "931 80 37 0", "931 meta 2f "}},
        {"7/8 writes 7 and 3", {0}, 7, 8, 0.0f, 120.0, "a", {"0 meta 2f "}, "07a120", "07031808"},
        {"below 3.58 BPM the tempo is clamped to its field", {0}, 4, 4, 0.0f, 2.0, "a", {"0 meta 2f "}, "ffffff"},
        {"tempo 0 takes one bar over the played length", {0}, 4, 4, 0.0f, 0.0, "a", {"0 meta 2f "}, "07a120"},
        {"a 300-byte name is cut to 127", {0}, 4, 4, 0.0f, 120.0, longName, {"0 meta 2f "}},
    };
    // One zone serves all cases; the loop swaps its markers and overwrites the same file.
    ASSERT_NO_FATAL_FAILURE(MakeSlicedZone({0}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetMarkers(c.markers);
        ASSERT_EQ(Export(c.name, c.numerator, c.denominator, c.gapMs, c.tempo), 120.0);
        const Lines lines = Dump(file_);
        // Guards the fixed indexes and the begin() + 5 below. On failure the first line is
        // printed, which may be the parser's own message.
        ASSERT_GE(lines.size(), 5u) << (lines.empty() ? "" : lines[0]);
        // 127 is the longest length that fits a single length byte. Shorter names pass through
        // substr whole.
        EXPECT_EQ(lines[2], "0 meta 03 " + Hex(c.name.substr(0, 127)));
        EXPECT_EQ(lines[3], "0 meta 51 " + c.tempoBytes);
        EXPECT_EQ(lines[4], "0 meta 58 " + c.signature);
        EXPECT_EQ(Lines(lines.begin() + 5, lines.end()), c.events);
    }
}

TEST_F(MidiExports, AnExportThatCannotBeMadeWritesNothingAndLeavesWhatWasThere)
{
    ASSERT_NO_FATAL_FAILURE(MakeSlicedZone({0, 24000}));
    // The unnamed stream is destroyed at the end of the statement, so the text is flushed and the
    // file closed before the exports run.
    std::ofstream(file_) << "kept";
    const BPath path = BPath::FromFileSystemPath(file_);
    const std::vector<int16_t> notes = {36};
    // The refusals in turn: a zone index past the end, a negative one, an instrument that is not
    // there, a denominator of 0, one that is no power of two and so has no exponent to write, and
    // a numerator of 0.
    EXPECT_EQ(ExportZoneSlicesAsMidi(Engine(), 0, 1, path, "a", notes, 4, 4, 0.0f, 120.0), 0.0);
    EXPECT_EQ(ExportZoneSlicesAsMidi(Engine(), 0, -1, path, "a", notes, 4, 4, 0.0f, 120.0), 0.0);
    EXPECT_EQ(ExportZoneSlicesAsMidi(Engine(), 1, 0, path, "a", notes, 4, 4, 0.0f, 120.0), 0.0);
    EXPECT_EQ(ExportZoneSlicesAsMidi(Engine(), 0, 0, path, "a", notes, 4, 0, 0.0f, 120.0), 0.0);
    EXPECT_EQ(ExportZoneSlicesAsMidi(Engine(), 0, 0, path, "a", notes, 4, 6, 0.0f, 120.0), 0.0);
    EXPECT_EQ(ExportZoneSlicesAsMidi(Engine(), 0, 0, path, "a", notes, 0, 4, 0.0f, 120.0), 0.0);
    // With the arguments valid again, the empty slice table is what refuses the export.
    zone_->slices = SliceTable();
    EXPECT_EQ(ExportZoneSlicesAsMidi(Engine(), 0, 0, path, "a", notes, 4, 4, 0.0f, 120.0), 0.0);
    EXPECT_EQ(Text(file_), "kept");
    EXPECT_EQ(ExportZoneSlicesAsMidi(Engine(), 0, 0, BPath::FromFileSystemPath(folder_.path() / "none" / "a.mid"),
                                     "a", notes, 4, 4, 0.0f, 120.0),
              0.0);
    // One entry means slices.mid alone: the missing folder was not created, and no temporary file
    // stayed behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), 1);
}

TEST_F(MidiExports, AMidiObjectSavedIntoAFolderIsNamedAfterItsAreaWithTheExtensionMid)
{
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(48000.0f));
    BMidiObject* object = program_->GetMidiObject();
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(object->Reserve(16, nullptr));
    // A lone note-on at tick 480 with no length set, so the expected track holds no note-off. Its
    // 9 bytes are a two-byte delta, three event bytes and the four-byte end.
    ASSERT_NE(object->InsertEvent(0, 480, 144, 60, 100), 0);
    object->SetExportArea("riff", -1, -1, -1, -1);
    // The conductor track first, with the writer's text.
    const Lines expected = {"header 1 2 960", "track 0 46", "0 meta 03 " + Hex("MIDI file generated by Orvelle Tessaro"),
                            "0 meta 2f ", "track 1 9", "480 90 60 100", "0 meta 2f "};

    // The second argument of FromFileSystemPath marks the path as a folder, which makes the area's
    // name supply the file name.
    ASSERT_TRUE(SaveMidiObject(Engine(), 0, BPath::FromFileSystemPath(folder_.path(), true), 0));
    EXPECT_EQ(Dump(folder_.path() / "riff.mid"), expected);
    // A path to a file keeps its own stem rather than the area's name, but its extension is
    // replaced.
    ASSERT_TRUE(SaveMidiObject(Engine(), 0, BPath::FromFileSystemPath(folder_.path() / "take.txt"), 0));
    EXPECT_EQ(Dump(folder_.path() / "take.mid"), expected);
    // No area 5, no instrument 7: nothing is written.
    EXPECT_FALSE(SaveMidiObject(Engine(), 0, BPath::FromFileSystemPath(folder_.path() / "other.mid"), 5));
    EXPECT_FALSE(SaveMidiObject(Engine(), 7, BPath::FromFileSystemPath(folder_.path() / "other.mid"), 0));
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "other.mid"));

    // The multi's object, by its area: what lies before the area's start is left out.
    BMidiObject* multi = rack_->GetRack()->GetMidiObject();
    ASSERT_NE(multi, nullptr);
    ASSERT_TRUE(multi->Reserve(4, nullptr));
    ASSERT_NE(multi->InsertEvent(0, 0, 0xB0, 7, 90), 0);
    ASSERT_NE(multi->InsertEvent(0, 1920, 0xB0, 7, 30), 0);
    // Positions are written relative to the area's start: the event at 0 drops out and the one at
    // 1920 lands at 1920 - 960 = 960.
    multi->SetExportArea("multi take", 960, -1, -1, -1);
    // Instrument -1 selects the multi's object.
    ASSERT_TRUE(SaveMidiObject(Engine(), -1, BPath::FromFileSystemPath(folder_.path(), true), 0));
    EXPECT_EQ(Dump(folder_.path() / "multi take.mid"),
              (Lines{"header 1 2 960", "track 0 46", expected[2], "0 meta 2f ", "track 1 9", "960 b0 7 30",
                     "0 meta 2f "}));
}

// An instrument script records the notes it is played through the host's
// render, at every buffer length (a note's on and off in one buffer), and
// the scripted panel's drag writes its area: the notes at their keys'
// positions with the length the script gave them.
TEST_F(MidiExports, TheNotesAScriptRecordsWhilePlayedAreWrittenAsItsArea)
{
    // Key 62 goes on at frame 30 and off at 31, so a length of 1 splits the pair over two buffers
    // while the others keep it in one. The script derives positions from the key, not the time, so
    // the file must be the same for all lengths.
    for (const int32_t length : {1, 17, 33, 100, 441}) {
        SCOPED_TRACE(length);
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        ASSERT_NO_FATAL_FAILURE(CompileScript("on init\n"
                                              "declare $id\n"
                                              "mf_set_buffer_size(8)\n"
                                              "mf_set_export_area(\"take\", -1, -1, -1, -1)\n"
                                              "end on\n"
                                              "on note\n"
                                              "$id := mf_insert_event(0, $EVENT_NOTE * 10, 144, $EVENT_NOTE, "
                                              "$EVENT_VELOCITY)\n"
                                              "mf_set_event_par($id, 24, 240)\n"
                                              "end on\n"));
        Play({{30, 0x90, 62, 100}, {31, 0x80, 62, 0}, {500, 0x90, 60, 100}, {900, 0x80, 60, 0}}, 1000, length);
        const auto file = folder_.path() / "take.mid";
        ASSERT_TRUE(rack_->WriteScriptMidiExport(0, BPath::FromFileSystemPath(file), 0));
        const std::string text = "MIDI file generated by Orvelle Tessaro";
        // Key 60 is placed at 600 ticks and key 62 at 620, so the file has them in that order
        // although 62 was played first. The deltas: 0x84 0x58 is 4 * 128 + 88 = 600, then 20, then
        // 0x81 0x5C = 220 up to the first off at 600 + 240 = 840, then 20 again. The second event
        // of each pair omits its repeated status byte, and the offs carry the recorded velocity.
        const std::string track = Bytes({0x84, 0x58, 0x90, 60, 100, 0x14, 62, 100, 0x81, 0x5C, 0x80, 60, 100, 0x14,
                                         62, 100, 0x00, 0xFF, 0x2F, 0x00});
        // Compared as hex so a mismatch prints readably. The header says format 1, two tracks and
        // 0x03C0 = 960 ticks a quarter.
        EXPECT_EQ(Hex(Text(file)),
                  Hex("MThd" + Bytes({0, 0, 0, 6, 0, 1, 0, 2, 0x03, 0xC0}) + "MTrk" + Bytes({0, 0, 0, 46}) +
                      Bytes({0x00, 0xFF, 0x03, int(text.size())}) + text + Bytes({0x00, 0xFF, 0x2F, 0x00}) + "MTrk" +
                      Bytes({0, 0, 0, int(track.size())}) + track));
    }
}

TEST_F(MidiExports, AModulationShapeIsExportedAsItsHundredAndTwentyEightValues)
{
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(48000.0f));
    constexpr int32_t kCutoffTarget = 1;
    UseEnvelope(0, kCutoffTarget, 1.0f);
    BParInternalMod& envelope = *Group().internalModulators[0];
    envelope.assignments[0].UseCurve(); // a fresh curve runs straight from (0, 0) to (1, 1)
    const auto table = folder_.path() / "shape.txt";
    ASSERT_TRUE(ExportModulationTable(Engine(), 0, 0, 0, 0, BPath::FromFileSystemPath(table)));
    const std::string text = Text(table);
    Lines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 128u);
    EXPECT_EQ(lines[0], "000 -> 0");
    EXPECT_EQ(lines[127], "127 -> 1");
    EXPECT_EQ(lines[64].substr(0, 7), "064 -> ");
    // Seven characters of index and arrow precede the value. The tolerance allows for the decimal
    // text's rounding.
    EXPECT_NEAR(std::stod(lines[64].substr(7)), 64.0 / 127.0, 1e-6);

    envelope.assignments[0].UseTable();
    auto& values = static_cast<BModTable&>(*envelope.assignments[0].table).values;
    // Alternating 0 and 1 would show any smoothing or shift by one entry between the table and the
    // text.
    for (int i = 0; i < BModTable::kSize; ++i)
        values[i] = float(i % 2);
    ASSERT_TRUE(ExportModulationTable(Engine(), 0, 0, 0, 0, BPath::FromFileSystemPath(table)));
    EXPECT_EQ(Text(table).substr(0, 20), "000 -> 0\n001 -> 1\n00");

    // An unused target or slot, an external slot without a source, a missing
    // group or a target without a shape: nothing is written over the table.
    std::ofstream(table) << "kept";
    // Without a shape even slot 0, which exported above, is refused.
    envelope.assignments[0].ClearShape();
    for (int32_t slot : {0, 1, 16, 47, 48, -1})
        EXPECT_FALSE(ExportModulationTable(Engine(), 0, 0, slot, 0, BPath::FromFileSystemPath(table))) << slot;
    // The shape is put back so that the refusals below come from the target, the group and the
    // modulator kind, not from a missing shape.
    envelope.assignments[0].UseCurve();
    EXPECT_FALSE(ExportModulationTable(Engine(), 0, 0, 0, 1, BPath::FromFileSystemPath(table)));
    EXPECT_FALSE(ExportModulationTable(Engine(), 0, 3, 0, 0, BPath::FromFileSystemPath(table)));
    envelope.modulatorKind = BParInternalMod::kNone;
    EXPECT_FALSE(ExportModulationTable(Engine(), 0, 0, 0, 0, BPath::FromFileSystemPath(table)));
    EXPECT_EQ(Text(table), "kept");
}

} // namespace midi_exports_test

// An instrument pushed back by the authoring tool, as the engine builds it:
// the entry is emptied and rebuilt from the object, its groups, zones (made
// from their files), loops, scripts and names; what the host renders after an
// unchanged push is what it rendered before, sample for sample. A push that
// fails part-way puts the whole rack back as it was.

#include "DataHomeScope.h"
#include "PatchFileTestSupport.h"
#include "engine/control/InstrumentAssignment.h"
#include "engine/control/InstrumentExport.h"
#include "engine/core/BEngineDialogs.h"
#include "engine/core/BScrivoSchemas.h"
#include "engine/editing/ZoneFromFile.h"
#include "engine/editing/SampleExchange.h"
#include "engine/editing/ZoneMoves.h"
#include "engine/parameters/EffectTypeMenuLists.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/SampleSignals.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BMonolithWriter.h"
#include "formats/files/UserFolders.h"
#include "gp/MemoryStream.h"
#include "formats/patch/HostStateIO.h"
#include "scrivo-common/data/BlobObject.h"
#include "scrivo-common/data/Json.h"
#include "scrivo-common/data/ScalarObject.h"
#include "scrivo-common/data/StructObject.h"
#include "scrivo-common/data/VectorObject.h"
#include "scrivo-common/instrument/InstrumentTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <functional>

#include <nlohmann/json.hpp>

namespace instrument_assignment_test {

using namespace ov::scrivo::data;
using sample_signals::Signal;

// All frame counts in these tests are at this rate: a block of 441 frames is 10 ms, and the tones
// are kRate / 2 = 22050 frames, half a second.
constexpr int32_t kRate = 44100;

// Fixture for pushes into entry 0. A test takes the instrument out with Read, edits the object or
// leaves it alone, pushes it back, and compares the engine's state and the output of Play with
// what they were before.
class InstrumentAssignment : public HostedPatchFileTest {
protected:
    // The order matters: the tones must be on disk and background loading off before
    // MakeInstrument makes zones from them, and the host must be open before the rack is used.
    void SetUp() override
    {
        HostedPatchFileTest::SetUp();
        InstallHostStateIO();
        BAppSettings::Get().loadSamplesInBackground = false;
        WriteTone("grave.wav", 220.0, 1);
        WriteTone("hoch é.wav", 660.0, 2);
        // A failed ASSERT in a helper returns from that helper alone, so the wrapper is needed to
        // end SetUp here instead of going on with a half-built rack.
        ASSERT_NO_FATAL_FAILURE(OpenHost(float(kRate)));
        rack_->SetEngineDialogs(&dialogs_);
        ASSERT_NO_FATAL_FAILURE(MakeInstrument());
    }
    void TearDown() override
    {
        // The setting belongs to the whole process, so it must be put back or later tests would
        // inherit the foreground loading.
        BAppSettings::Get().loadSamplesInBackground = savedBackground_;
        HostedPatchFileTest::TearDown();
    }

    // Writes half a second of a 16-bit sine with peak 12000. The channel number is added to the
    // phase in radians, so the channels of a stereo file differ: at frame 0 channel 0 is 0 and
    // channel 1 is 12000 * sin(1), about 10097. Swapped or doubled channels would therefore show
    // in a comparison.
    void WriteTone(const std::string& name, double hz, int channels)
    {
        folder_.write(name, Pcm16WavBytes(kRate / 2, channels, kRate, [hz](int frame, int channel) {
                          return 12000.0 * std::sin(2.0 * M_PI * hz * frame / kRate + channel);
                      }));
    }

    // Two groups, each with a zone of its own file and key range, a loop, a
    // user zone waiting for a sample, scripts (one locked) and non-ASCII names.
    void MakeInstrument()
    {
        // The indexes asserted below are relied on by the tests: group 0 holds zone 0, group 1
        // holds zones 1 and 2. Adding in another order would renumber them.
        BProgram* program = rack_->GetRack()->CreateProgram(0);
        ASSERT_NE(program, nullptr);
        ASSERT_EQ(program->AddGroup(), 0);
        program->name = "Flöte – 笛";
        ASSERT_EQ(AddEmptyGroup(*rack_, 0, "Größe"), 1);
        // The two ranges meet between keys 64 and 65 without overlapping, so key 60 in Play
        // reaches only the first zone and key 72 only the second.
        ZonePlacement low;
        low.highKey = 64;
        low.rootKey = 57;
        ZonePlacement high;
        high.lowKey = 65;
        high.rootKey = 76;
        ASSERT_EQ(AddZoneFromFile(*rack_, 0, PathOf("grave.wav"), 0, low), 0);
        ASSERT_EQ(AddZoneFromFile(*rack_, 0, PathOf("hoch é.wav"), 1, high), 1);
        BZone& first = *program->GetZone(0);
        first.zoneVolume = 0.5f;
        first.sampleStart = 100;
        // The loop covers frames 2000 to 6000 of a 22050-frame file. A note starts at frame 100
        // and is held for 8820 frames, so even at the original speed it would reach 8920; the loop
        // is thus really played before the release.
        BLoop& loop = *first.loops.GetLoop(0);
        loop.mode = BLoop::kModeUntilRelease;
        loop.start = 2000;
        loop.length = 4000;
        // The loop's bounds are held in two pairs of fields; both are set so that they agree.
        loop.liveStart = loop.start;
        loop.liveLength = loop.length;
        program->GetGroup(1)->volume = 0.7f;
        program->GetGroup(1)->pan = 0.25f;
        // This zone gets no sample. Its user mark is what lets it be pushed without a file; a zone
        // with neither is refused, as the spoiled cases below show.
        const int32_t user = program->AddZone(1);
        ASSERT_EQ(user, 2);
        program->GetZone(user)->userZone = 1;
        program->RebuildKeyZoneTable();
        BScriptSlotWrites& scripts = rack_->ScriptSlotEdits();
        ASSERT_TRUE(scripts.SetScriptSource(0, 0, "on note\n  message(\"ü\")\nend on\n", true));
        ASSERT_TRUE(scripts.SetScriptTitle(0, 0, "Spielweise ä"));
        ASSERT_TRUE(scripts.SetScriptSource(0, 1, "on init\nend on\n", true));
        // The password is what locks the slot. The source is written before it, and the rebuilt
        // slot must still be locked and hold the same text.
        ASSERT_TRUE(scripts.SetScriptPassword(0, 1, "geheim"));
        ASSERT_TRUE(scripts.SetScriptTitle(0, 1, "Locked"));
        // What the schema does not describe: a filter on the first group.
        BParFX* filter = program->GetGroup(0)->insertEffects.ResetSlot(0);
        ASSERT_NE(filter, nullptr);
        filter->effectType = BParFX::kFilter;
        filter->filter.filterType = uint8_t(GetFilterTypeMenuList(0).front());
        filter->filter.values[BParFXFilter::Cutoff] = 0.2f;
        // Comes last, after groups, zones, scripts and the filter are all in place.
        rack_->FinishLoad(0, false, -1, false);
    }

    BProgram& Program() { return *rack_->GetProgram(0); }
    // Exports entry 0 as it stands at the call, so a call after a push shows what the push built.
    std::shared_ptr<StructObject> Read() { return ExportInstrument(*rack_, 0, *rack_->Schemas().InstrumentTypes()); }

    // A note in each group, one after the other, each ended by its release.
    Signal Play()
    {
        // Two channels of 2 * (8820 + 22050) = 61740 frames each. The second note starts at frame
        // 30870, which the tests use to place their measuring windows.
        Signal out(2);
        for (const uint8_t key : {60, 72}) {
            host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, key, 100));
            Render(out, 8820);
            host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, key, 0));
            // Fifty blocks of release let the first note fade before the next one starts, and put
            // its tail into the comparison as well.
            Render(out, 22050);
        }
        return out;
    }
    // Appends whole blocks of 441 frames to both channels. Play asks for 20 and 50 blocks exactly;
    // a count that is no multiple is rounded up, so 500 would give 882.
    void Render(Signal& out, size_t frames)
    {
        for (size_t done = 0; done < frames; done += 441) {
            ASSERT_TRUE(host_->renderBuffer(441));
            for (size_t c = 0; c < 2; ++c) {
                const float* channel = rack_->getOutputBuses().at(0)->getChannel(int32_t(c));
                out[c].insert(out[c].end(), channel, channel + 441);
            }
        }
    }
    // Finds a zone by its place within its group, not by the engine's zone number: group 1, zone 0
    // is the engine's zone 1. The result is the node inside the instrument, so writing to it
    // changes what is pushed; clone it to avoid that.
    static std::shared_ptr<StructObject> ZoneOf(const std::shared_ptr<StructObject>& instrument, uint64_t group,
                                                uint64_t zone)
    {
        return instrument->getVector("groups")->structAt(group)->getVector("zones")->structAt(zone);
    }

    BEngineDialogs dialogs_;
    // Read when the fixture is constructed, before SetUp changes the setting.
    bool savedBackground_ = BAppSettings::Get().loadSamplesInBackground;
};

TEST_F(InstrumentAssignment, AnUnchangedPushIsRebuiltWholeAndPlaysSampleForSampleAsBefore)
{
    const Signal before = Play();
    // Guards the comparison at the end, since two silent renders would also be equal. The window
    // skips the first 10 ms and ends with the held part of the note.
    ASSERT_GT(sample_signals::RmsDb(before[0], 441, 8820), -40.0) << "the first note sounds";
    const auto pushed = Read();
    ASSERT_NE(pushed, nullptr);
    const int32_t oldGroupCount = Program().GetGroupCount();

    // An empty result means success; a failure comes back as its message.
    EXPECT_EQ(AssignOnUiThread(*rack_, 0, *pushed), std::nullopt);

    // Fetched again after the push, because the entry was emptied and rebuilt and a reference
    // taken earlier could point to the old program.
    BProgram& rebuilt = Program();
    ASSERT_EQ(rebuilt.GetGroupCount(), oldGroupCount);
    ASSERT_EQ(rebuilt.GetZoneCount(), 3);
    EXPECT_EQ(rebuilt.name, "Flöte – 笛");
    EXPECT_EQ(rebuilt.GetGroup(1)->name, "Größe");
    // The schema has no field for this filter, so only the group's internal bytes can bring it
    // back. An empty slot gives -1, a plain failure instead of a null access.
    EXPECT_EQ(rebuilt.GetGroup(0)->insertEffects.Get(0) != nullptr ? int32_t(rebuilt.GetGroup(0)->insertEffects.Get(0)->effectType) : -1, int32_t(BParFX::kFilter)) << "from the group's bytes";
    EXPECT_EQ(rebuilt.GetZone(2)->userZone, 1);
    EXPECT_FALSE(rebuilt.GetZone(2)->HasSample());
    EXPECT_EQ(std::string(rebuilt.GetScriptSlot(0)->textA.c_str()), "Spielweise ä");
    EXPECT_EQ(std::string(rebuilt.GetScriptSlot(0)->text.c_str()), "on note\n  message(\"ü\")\nend on\n");
    EXPECT_TRUE(rebuilt.GetScriptSlot(1)->IsLocked()) << "a locked script is not the tool's to change";
    EXPECT_EQ(std::string(rebuilt.GetScriptSlot(1)->text.c_str()), "on init\nend on\n");
    const auto readBack = ZoneOf(Read(), 1, 0);
    // Cloned because the loop below blanks two of its fields, which would otherwise change the
    // pushed object.
    const auto sent = asStruct(ZoneOf(pushed, 1, 0)->clone());
    // Must be checked before the loop empties the bytes.
    EXPECT_FALSE(readBack->getBlob("internal")->data().empty());
    EXPECT_NE(readBack->getInt("id")->value(), sent->getInt("id")->value()) << "a zone made anew";
    // The engine's own bytes and numbers are not the tool's to compare.
    for (const auto& zone : {readBack, sent}) {
        zone->getBlob("internal")->setData({});
        zone->getInt("id")->setValue(0);
    }
    EXPECT_TRUE(readBack->equals(*sent)) << "read back as pushed";

    const Signal after = Play();
    ASSERT_NO_FATAL_FAILURE(sample_signals::ExpectSameBits(after, before, int32_t(before[0].size())));
}

// A zone whose sample lies inside a library's monolith travels to the tool
// with the monolith marked in its file text; pushed back unchanged, the zone
// plays the same item of the same monolith.
TEST_F(InstrumentAssignment, AZoneOfAMonolithsSampleComesBackFromTheToolWithIt)
{
    {
        // The inner scope destroys the writer before the monolith is opened for reading.
        BMonolithWriter writer;
        auto* samples = writer.Root().AddFolder("Samples");
        ASSERT_NE(samples, nullptr);
        ASSERT_NE(samples->AddItem(BMonolith::kKindSample, "tief.wav", (folder_.path() / "grave.wav").string(),
                                   BMonolith::kRecordWav),
                  nullptr);
        ASSERT_EQ(writer.Write((folder_.path() / "Lib.qzx").string(), nullptr, 0), BMonolithWriter::kOk);
    }
    // The path of the item inside the monolith; it is joined below with the path of the monolith
    // file to name the sample.
    BPath inner;
    inner.AddElement("Samples", kPathFolder);
    inner.AddElement("tief.wav", kPathFile);
    BPath item;
    ASSERT_TRUE(item.MakeMonolithPath(PathOf("Lib.qzx"), inner));
    ASSERT_EQ(IO_ExchangeSample(*rack_, 0, 0, item, true), 0);
    ASSERT_EQ(Program().GetZone(0)->GetSample()->path, item);
    // The reference is rendered after the exchange, so both renders come from the monolith's
    // sample.
    const Signal before = Play();
    ASSERT_GT(sample_signals::RmsDb(before[0], 441, 8820), -40.0) << "the monolith's sample sounds";

    const auto pushed = Read();
    ASSERT_NE(pushed, nullptr);
    const std::string text = ZoneOf(pushed, 0, 0)->getString("file")->value();
    EXPECT_NE(text.find("<<<Lib.qzx>>>"), std::string::npos) << text;
    EXPECT_EQ(AssignOnUiThread(*rack_, 0, *pushed), std::nullopt);
    ASSERT_EQ(Program().GetZoneCount(), 3);
    // Comparing the sound alone would not do: the loose grave.wav holds the same tone, so the path
    // shows which source is played.
    EXPECT_EQ(Program().GetZone(0)->GetSample()->path, item);
    const Signal after = Play();
    ASSERT_NO_FATAL_FAILURE(sample_signals::ExpectSameBits(after, before, int32_t(before[0].size())));
}

TEST_F(InstrumentAssignment, TheToolsChangesAreHeardAndGroupsAndZonesComeAndGo)
{
    const Signal before = Play();
    const auto pushed = Read();
    ASSERT_NE(pushed, nullptr);
    // The first group's zone 6 dB down; the second group goes.
    ZoneOf(pushed, 0, 0)->getReal("volume")->setValue(ZoneOf(pushed, 0, 0)->getReal("volume")->value() - 6.0);
    // Drops group 1 together with its two zones, which is why the zone count falls from 3 to 1.
    pushed->getVector("groups")->resize(1);
    pushed->getString("name")->setValue("Kürzer");

    EXPECT_EQ(AssignOnUiThread(*rack_, 0, *pushed), std::nullopt);

    EXPECT_EQ(Program().GetGroupCount(), 1);
    EXPECT_EQ(Program().GetZoneCount(), 1);
    EXPECT_EQ(Program().name, "Kürzer");
    const Signal after = Play();
    // The volume in the object is in decibels, so taking 6 from it must lower the level by the
    // same amount, here within 0.05 dB.
    EXPECT_NEAR(sample_signals::RmsDb(after[0], 441, 8820) - sample_signals::RmsDb(before[0], 441, 8820), -6.0, 0.05);
    // The second note starts at 8820 + 22050 = 30870. The window begins 441 frames later, at
    // 31311, and ends at 39690, when the key is let go.
    EXPECT_LT(sample_signals::RmsDb(after[0], 31311, 31311 + 8379), -100.0) << "the second group is gone";

    // A group the tool added plays the file it names.
    const auto grown = Read();
    // Growing the vector makes a default group, which is then filled in.
    grown->getVector("groups")->resize(2);
    const auto added = grown->getVector("groups")->structAt(1);
    // The clone still carries the internal bytes and id of the first group's zone. The file named
    // next must win over those bytes, which the channel count at the end proves: grave.wav is
    // mono, the named file stereo.
    added->getVector("zones")->append(ZoneOf(pushed, 0, 0)->clone());
    ZoneOf(grown, 1, 0)->getString("file")->setValue((folder_.path() / "hoch é.wav").string());
    const auto keys = asStruct(ZoneOf(grown, 1, 0)->get("keyRange"));
    // The copied range ends at 64. Writing the low key first would make it 70 to 64 for a moment;
    // raising the high key first keeps the range in order throughout.
    keys->getInt("high")->setValue(80);
    keys->getInt("low")->setValue(70);
    EXPECT_EQ(AssignOnUiThread(*rack_, 0, *grown), std::nullopt);
    ASSERT_EQ(Program().GetGroupCount(), 2);
    ASSERT_EQ(Program().GetZoneCount(), 2);
    EXPECT_EQ(Program().GetZone(1)->groupIndex, 1);
    EXPECT_EQ(Program().GetZone(1)->lowKey, 70);
    EXPECT_EQ(Program().GetZone(1)->GetSample()->info.channelCount, 2) << "the named file's sample";
}

TEST_F(InstrumentAssignment, APushThatFailsPartWayLeavesTheWholeRackAsItWas)
{
    // A second instrument elsewhere in the rack comes back too.
    ASSERT_NE(AddOneZoneInstrument(*rack_, 3 * 128, "grave.wav"), nullptr);
    rack_->GetProgram(3 * 128)->name = "Nachbar";
    // Rendered once both instruments are in the rack, so the later comparison covers the rack as a
    // whole.
    const Signal before = Play();
    const auto pushed = Read();
    ASSERT_NE(pushed, nullptr);
    // Quotes and an ampersand in the name exercise the escaping in the failure text.
    const std::string missing = (folder_.path() / "gone \"&\" away.wav").string();
    ZoneOf(pushed, 1, 0)->getString("file")->setValue(missing);

    const auto failure = AssignOnUiThread(*rack_, 0, *pushed);

    ASSERT_TRUE(failure.has_value());
    // Each quote and each ampersand in the path gets an ampersand before it, and the whole is put
    // in quotes: the part "&" becomes &"&&&".
    const std::string quoted = "\"" + (folder_.path() / "gone &\"&&&\" away.wav").string() + "\"";
    // The zone was made from its bytes first, as zone 1.
    EXPECT_EQ(*failure, "push failed (apply zone failed, zoneIndex 1, file doesn't exist '" + quoted + "')");
    // The slots are asserted first, since the checks below use their programs without testing for
    // null.
    ASSERT_TRUE(rack_->IsProgramSlotUsed(0));
    ASSERT_TRUE(rack_->IsProgramSlotUsed(3 * 128));
    EXPECT_EQ(rack_->GetProgram(3 * 128)->name, "Nachbar");
    EXPECT_EQ(Program().name, "Flöte – 笛");
    EXPECT_EQ(Program().GetGroupCount(), 2);
    EXPECT_EQ(Program().GetZoneCount(), 3);
    EXPECT_TRUE(Program().GetScriptSlot(1)->IsLocked());
    const Signal after = Play();
    ASSERT_NO_FATAL_FAILURE(sample_signals::ExpectSameBits(after, before, int32_t(before[0].size())));
}

// When the rack cannot be loaded back either, its state before the push is
// not lost: it stays on disk, and the user is told where.
TEST_F(InstrumentAssignment, ARackThatCannotBeReloadedStaysOnDiskAndTheUserIsToldWhere)
{
    // Lives until the end of the test, so the data folder stays the same from the push to the
    // comparison of paths.
    const DataHomeScope home(folder_.path() / "data");
    const auto pushed = Read();
    ASSERT_NE(pushed, nullptr);
    ZoneOf(pushed, 1, 0)->getString("file")->setValue((folder_.path() / "gone.wav").string());
    // Without the dialogs the saved state cannot be read back.
    rack_->SetEngineDialogs(nullptr);
    const auto failure = AssignInstrument(*rack_, 0, *pushed, nullptr);
    rack_->SetEngineDialogs(&dialogs_);
    ASSERT_TRUE(failure.has_value());
    // rfind from position 0 can match only at the start, so this tests for a prefix. The rest of
    // the message holds a path that differs from run to run.
    EXPECT_EQ(failure->rfind("push failed (apply zone failed", 0), 0u) << *failure;
    ASSERT_EQ(messages_.size(), 1u);
    const std::string told = "Its state before the push is kept in\n";
    const size_t at = messages_[0].find(told);
    ASSERT_NE(at, std::string::npos) << messages_[0];
    // The path is taken as everything after the marker, so the message has to end with it.
    const std::filesystem::path kept = messages_[0].substr(at + told.size());
    // Compares the folders on disk and not their spelling, so links or other forms of the same
    // path still match.
    EXPECT_TRUE(std::filesystem::equivalent(kept.parent_path(), GetLocalAppDataFolder().ToFileSystemPath())) << kept;

    // What was kept is the whole rack: read back, the instrument is there.
    std::ifstream in(kept, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    // The rack is emptied first, so what is found afterwards can only come from the kept file.
    rack_->EraseMulti();
    OV::GP::MemoryStream stream;
    // The stream is opened on the vector's memory, so the vector is declared before it and
    // outlives it.
    ASSERT_TRUE(stream.openConstBuffer(bytes.data(), bytes.size()));
    stream.setByteOrder(OV::GP::Stream::kNativeOrder);
    ASSERT_TRUE(rack_->RecallProjectRepository(stream, true));
    ASSERT_TRUE(rack_->IsProgramSlotUsed(0));
    EXPECT_EQ(Program().name, "Flöte – 笛");
    EXPECT_EQ(Program().GetZoneCount(), 3);
}

TEST_F(InstrumentAssignment, PushesThatCannotBeBuiltChangeNothing)
{
    const Signal before = Play();
    // spoil edits the exported form in place; failure is the exact message expected.
    struct Case {
        const char* what;
        std::function<void(nlohmann::json&)> spoil;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"a value outside its field",
         [](nlohmann::json& instrument) { instrument["groups"][0]["tune"] = 99.0; },
         "push failed (Tune 99 is outside its range)"},
        {"a zone with neither file nor user mark",
         [](nlohmann::json& instrument) {
             // This is the user zone, the engine's zone 2. Its bytes are emptied along with the
             // mark, so no zone is made from them before the file is looked for; the message
             // therefore says -1, where the push that failed part-way named zone 1.
             instrument["groups"][1]["zones"][1]["user"] = false;
             instrument["groups"][1]["zones"][1]["internal"] = "";
         },
         "push failed (apply zone failed, zoneIndex -1, file doesn't exist '\"\"')"},
        // Bytes from the peer are read by the image reader, which checks them.
        {"a group's bytes that are no group",
         [](nlohmann::json& instrument) { instrument["groups"][0]["internal"] = "Z2FyYmFnZQ=="; },
         "push failed (import group at 0 failed)"},
        {"a zone's bytes that are no zone",
         [](nlohmann::json& instrument) { instrument["groups"][1]["zones"][0]["internal"] = "Z2FyYmFnZQ=="; },
         "push failed (import zone failed in group 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Spoiled in the wire form, which the data model's setters would refuse.
        nlohmann::json form = toJson(*Read());
        c.spoil(form);
        const auto pushed = asStruct(fromJson(rack_->Schemas().InstrumentTypes()->instrument, form));
        // An empty result never equals a string, so a push that wrongly succeeds fails here too.
        EXPECT_EQ(AssignOnUiThread(*rack_, 0, *pushed), c.failure);
    }
    // While another job runs under the progress window the push is refused.
    const auto pushed = Read();
    std::optional<std::string> refused;
    // The object pushed here is unspoiled, so the running job is the only reason for the refusal.
    dialogs_.RunWithProgress([&] { refused = AssignOnUiThread(*rack_, 0, *pushed); }, "Loading");
    EXPECT_EQ(refused, std::string(kAlreadyLoading));
    // A free entry is nobody's to build.
    EXPECT_EQ(AssignOnUiThread(*rack_, 5, *pushed), std::nullopt);
    // The push above reports no failure although nothing was built: an empty result does not mean
    // that the entry is in use.
    EXPECT_FALSE(rack_->IsProgramSlotUsed(5));
    // One render after all the pushes is enough: a change left behind by any of them and audible
    // in these notes would show here.
    const Signal after = Play();
    ASSERT_NO_FATAL_FAILURE(sample_signals::ExpectSameBits(after, before, int32_t(before[0].size())));
}

} // namespace instrument_assignment_test

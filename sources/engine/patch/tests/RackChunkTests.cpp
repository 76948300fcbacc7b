/*
 * Saves instruments and whole racks as chunk bytes in memory, loads those bytes into a second
 * engine object and checks what arrives. Values normally flow from `source_` through
 * `WriteWithReferences` into a byte vector, which some tests damage on purpose, and then through
 * `ReadWithReferences` into `target_`. Programs are addressed throughout by one index, slot times
 * 128 plus the entry inside the slot, so entry 7 of slot 4 is 519. The sample pool and the
 * application settings are process-wide, so a test that changes them has to put them back. The
 * last test involves no bytes and checks what `FinishLoad` derives from programs already in the
 * rack.
 */
#include "engine/core/BEngine.h"
#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/parblocks/tests/ChunkTestStream.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BZone.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramChunkIds.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/BSamplePoolItem.h"

#include "formats/serialization/BSerError.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeChunks.h"
#include "formats/files/BAppSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

using chunk_test::Bytes;

BPath TextPath(const char* text)
{
    BPath path;
    path.SetFromString(text);
    return path;
}

// Every file is a valid mono sample; nothing is read from disk.
class PlainSampleAccess : public BSampleFileAccess {
public:
    // The sample kind comes from the path's extension alone, so the file names used in a test need
    // a real audio extension even though no such file exists.
    int32_t ReadFileHeader(BSamplePoolItem& item) override
    {
        item.sampleType = BSample::GetFileKindFromExtension(item.path.GetExtensionUpper());
        return 0;
    }
    // Reports the same small mono format for any path: 100 frames at 44100 Hz. The return value 0
    // stands for success, as in the other overrides.
    int32_t ReadDetails(BSamplePoolItem&, BSampleRequest& request, void*) override
    {
        request.info.Reset();
        request.info.valid = 1;
        request.info.formatCode = 2;
        request.info.sampleRate = 44100;
        request.info.channelCount = 1;
        request.info.frameCount = 100;
        return 0;
    }
    int32_t LoadData(BSamplePoolItem&) override { return 0; }
    const char* GetStatusMessage(int32_t) const override { return nullptr; }
};

// An object chunk behind the file-reference table its writing filled, as a
// patch file carries them.
Bytes WriteWithReferences(BEngine* engine, SER::BSerializable& object, int32_t writeSlot = -1,
                          uint16_t zoneOption = 1)
{
    // `writeSlot` narrows a rack save to one program, with -1 meaning no such limit. `zoneOption`
    // controls which zones are written. Both must be set before the object is written, because the
    // writing code receives them through this context.
    auto context = PatchStreamContext::ForWriting(engine, BPath(), 0, 0, PatchStreamContext::kPathUnchanged);
    context->writeSlot = writeSlot;
    context->zoneOption = zoneOption;
    // The body is captured before the table although it ends up after it: file references are
    // collected in the context while the object is written, so a table written first would lack
    // them.
    const Bytes body = chunk_test::Capture([&](OV::GP::Stream& s) { SER::WriteChunk(s, object, context.get()); });
    Bytes all = chunk_test::Capture([&](OV::GP::Stream& s) { context->WriteFileReferences(s); });
    all.insert(all.end(), body.begin(), body.end());
    return all;
}

// Loads what `WriteWithReferences` produced. Errors from the chunk reader are not caught here, so
// callers can test for them. The context is handed back because a merge leaves its results there,
// in `slotRemap` and `noSpace`.
std::unique_ptr<PatchStreamContext> ReadWithReferences(BEngine* engine, const Bytes& bytes, SER::BSerializable& object,
                                                       uint8_t merge = 0)
{
    auto context = PatchStreamContext::ForReading(engine, BPath(), 0, 0, 0x050500FF);
    context->merge = merge;
    OV::GP::MemoryStream stream;
    EXPECT_TRUE(stream.openConstBuffer(bytes.data(), bytes.size()));
    EXPECT_TRUE(context->ReadFileReferences(stream));
    // The reference table lies in front of the object, so it has to be stepped over by its id
    // before `ReadChunk` can find the object's own chunk head.
    SER::SkipChunk(stream, PatchStreamContext::kFileReferencesChunkId);
    SER::ReadChunk(stream, object, context.get());
    return context;
}

// Where a list chunk with this id and a 4-byte body holding `value` starts.
size_t FindListChunk(const Bytes& bytes, uint16_t id, uint32_t length, int32_t value)
{
    // Ten bytes: a two-byte id, a four-byte length and a four-byte value, low byte first. Id 5
    // with length 4 and value 0 is 05 00 04 00 00 00 00 00 00 00, so the value sits 6 bytes after
    // the returned offset. The `memcpy` calls use the byte order of the machine, which therefore
    // has to be little-endian. The first match wins, and `npos` means there was none.
    Bytes pattern(10);
    pattern[0] = static_cast<uint8_t>(id);
    pattern[1] = static_cast<uint8_t>(id >> 8);
    std::memcpy(&pattern[2], &length, 4);
    std::memcpy(&pattern[6], &value, 4);
    const auto found = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
    return found == bytes.end() ? std::string::npos : static_cast<size_t>(found - bytes.begin());
}

// Gives each test two separate instruments, so that whatever shows up in the target must have come
// through the bytes and not from objects shared with the source.
class RackChunks : public EngineTest {
protected:
    void SetUp() override
    {
        // The base class is set up before the instruments are created, and `TearDown` goes the
        // opposite way, so the instruments exist only while the base environment does.
        EngineTest::SetUp();
        SetThreads(1);
        source_ = std::make_unique<BInstrument>(nullptr);
        target_ = std::make_unique<BInstrument>(nullptr);
    }
    void TearDown() override
    {
        // Resetting an empty pointer does nothing, so a test may release the instruments itself
        // before this runs.
        source_.reset();
        target_.reset();
        EngineTest::TearDown();
    }

    // Every stored field away from its default.
    static void FillProgram(BProgram& p, int32_t seed)
    {
        // The seed goes into the name, the CC 7 maximum, the script texts and the first voice
        // limit. Programs filled with different seeds can thus be told apart, and one loaded into
        // the wrong place is noticed.
        p.name = "Instrument " + std::to_string(seed);
        p.cc64Mode = 3;
        p.useStdCC_7_10 = 0;
        p.useStdCC_120_123 = 0;
        p.cc7MaxVolume = 7 + seed;
        p.autoLoadMode = 0;
        p.activeGroupIdx = 2;
        p.scriptIdxEdited = 3;
        p.ifxBeingEdited = 1;
        p.idxIFXBeingEdited = 5;
        p.mapEditLocked = 1;
        p.idxSFXBeingEdited = 6;
        p.editorOpenScript = 1;
        p.masterZoneIdx = -1;
        p.jembaloNumRowsVisible = 4;
        p.jembaloIRCVisible = 1;
        p.perfViewScriptIdx = 2;
        p.busChainEdited = 1;
        p.selectedBus = 9;
        p.busLinkFlag = 1;
        p.busSectionFlag = 1;
        p.timeStretchSettings[0] = 11;
        p.timeStretchSettings[1] = 12;
        p.programValue = -3;
        p.headerView = 1;
        p.factorySnapshots = 1;
        p.automationIdOffset = 17;
        p.programFile = TextPath("/lib/Program.qzi");
        p.masterChainEditedSlot = 4;
        p.numBytesSamplesTotal = 12345.0;
        p.transpose = -5;
        p.volume = 0.25f;
        p.pan = -0.5f;
        p.tune = 1.5f;
        p.lowVelocity = 10;
        p.highVelocity = 100;
        p.lowKey = 20;
        p.highKey = 90;
        p.defaultKeyKeySwitch = 30;
        p.dfdChannelPreloadSize = 32768;
        // This number goes with the 0x20 bit in `loadingFlags` below. With the bit set, the number
        // comes back unchanged; without it, the reader takes it for a plain decimal number and
        // repacks it, which would break the field comparison.
        p.libraryID = 0x1234;
        p.libraryProductId = 77;
        p.loadingFlags = 0x20 | 0x4;
        p.groupSolo = 1;
        p.zurIconIdx = 3;
        // The accented letter makes the text go beyond ASCII, so a lossy text conversion on the
        // way out or in would show.
        p.instrumentCredits = "credits é";
        p.instrumentAuthor = "author";
        p.instrumentURL = "https://example.invalid";
        p.instrumentZur1 = 1;
        p.instrumentZur2 = 2;
        p.instrumentZur3 = 3;
        p.sourceFile = TextPath("/lib/Instruments/Source.qzi");
        p.snapshotFolderName = "Snaps";
        p.currentSnapshotName = "Current";
        p.filePath = TextPath("/lib/Instruments/Saved.qzi");
        p.wallpaperFile = TextPath("/lib/Instruments/wall.png");
        p.quickBrowse.value = 99;
        // Each slot gets its own text, so swapped slots are noticed: seed 1 and slot 2 give "on
        // init {12}". Only the slots that are stored are filled, since text in the others would
        // not survive a save.
        for (int32_t s = 0; s < BProgram::kStoredScriptSlots; ++s)
            p.GetStoredScriptSlot(s)->text = ("on init {" + std::to_string(seed * 10 + s) + "}").c_str();
        p.buses[3].name = "Bus three";
        p.buses[3].volume = 0.75f;
        // Three different limits are changed: the first, one further along and index 128, the last
        // two by different fields. A reader that lost its place in the list would put them at the
        // wrong index.
        p.GetVoiceLimit(0).maxNumVoices = 12 + seed;
        p.GetVoiceLimit(5).maxNumVoices = 3;
        p.GetVoiceLimit(128).mode = BVoiceLimit::kKillHighest;
    }

    // Uses the non-fatal EXPECT checks, so one run reports all differing fields and not just the
    // first. The parameters are not const because the programs' own getters are called on them.
    static void ExpectSameProgram(BProgram& a, BProgram& b)
    {
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.cc64Mode, b.cc64Mode);
        EXPECT_EQ(a.useStdCC_7_10, b.useStdCC_7_10);
        EXPECT_EQ(a.useStdCC_120_123, b.useStdCC_120_123);
        EXPECT_EQ(a.cc7MaxVolume, b.cc7MaxVolume);
        EXPECT_EQ(a.autoLoadMode, b.autoLoadMode);
        EXPECT_EQ(a.activeGroupIdx, b.activeGroupIdx);
        EXPECT_EQ(a.scriptIdxEdited, b.scriptIdxEdited);
        EXPECT_EQ(a.ifxBeingEdited, b.ifxBeingEdited);
        EXPECT_EQ(a.idxIFXBeingEdited, b.idxIFXBeingEdited);
        EXPECT_EQ(a.mapEditLocked, b.mapEditLocked);
        EXPECT_EQ(a.idxSFXBeingEdited, b.idxSFXBeingEdited);
        EXPECT_EQ(a.editorOpenScript, b.editorOpenScript);
        EXPECT_EQ(a.jembaloNumRowsVisible, b.jembaloNumRowsVisible);
        EXPECT_EQ(a.jembaloIRCVisible, b.jembaloIRCVisible);
        EXPECT_EQ(a.perfViewScriptIdx, b.perfViewScriptIdx);
        EXPECT_EQ(a.busChainEdited, b.busChainEdited);
        EXPECT_EQ(a.selectedBus, b.selectedBus);
        EXPECT_EQ(a.busLinkFlag, b.busLinkFlag);
        EXPECT_EQ(a.busSectionFlag, b.busSectionFlag);
        EXPECT_EQ(a.timeStretchSettings[0], b.timeStretchSettings[0]);
        EXPECT_EQ(a.timeStretchSettings[1], b.timeStretchSettings[1]);
        EXPECT_EQ(a.programValue, b.programValue);
        EXPECT_EQ(a.headerView, b.headerView);
        EXPECT_EQ(a.factorySnapshots, b.factorySnapshots);
        EXPECT_EQ(a.automationIdOffset, b.automationIdOffset);
        EXPECT_EQ(a.programFile, b.programFile);
        EXPECT_EQ(a.masterChainEditedSlot, b.masterChainEditedSlot);
        EXPECT_DOUBLE_EQ(a.numBytesSamplesTotal, b.numBytesSamplesTotal);
        EXPECT_EQ(a.transpose, b.transpose);
        EXPECT_FLOAT_EQ(a.volume, b.volume);
        EXPECT_FLOAT_EQ(a.pan, b.pan);
        EXPECT_FLOAT_EQ(a.tune, b.tune);
        EXPECT_EQ(a.lowVelocity, b.lowVelocity);
        EXPECT_EQ(a.highVelocity, b.highVelocity);
        EXPECT_EQ(a.lowKey, b.lowKey);
        EXPECT_EQ(a.highKey, b.highKey);
        EXPECT_EQ(a.defaultKeyKeySwitch, b.defaultKeyKeySwitch);
        EXPECT_EQ(a.dfdChannelPreloadSize, b.dfdChannelPreloadSize);
        EXPECT_EQ(a.libraryID, b.libraryID);
        EXPECT_EQ(a.libraryProductId, b.libraryProductId);
        EXPECT_EQ(a.loadingFlags, b.loadingFlags);
        EXPECT_EQ(a.groupSolo, b.groupSolo);
        EXPECT_EQ(a.zurIconIdx, b.zurIconIdx);
        EXPECT_EQ(a.instrumentCredits, b.instrumentCredits);
        EXPECT_EQ(a.instrumentAuthor, b.instrumentAuthor);
        EXPECT_EQ(a.instrumentURL, b.instrumentURL);
        EXPECT_EQ(a.instrumentZur3, b.instrumentZur3);
        EXPECT_EQ(a.sourceFile, b.sourceFile);
        EXPECT_EQ(a.snapshotFolderName, b.snapshotFolderName);
        EXPECT_EQ(a.currentSnapshotName, b.currentSnapshotName);
        EXPECT_EQ(a.filePath, b.filePath);
        EXPECT_EQ(a.wallpaperFile, b.wallpaperFile);
        EXPECT_EQ(a.quickBrowse.value, b.quickBrowse.value);
        // Runs over all slots in memory, not just the stored ones. The extra slots are empty on
        // both sides unless the reader puts something there.
        for (int32_t s = 0; s < BProgram::kScriptSlots; ++s)
            EXPECT_STREQ(a.GetScriptSlot(s)->text.c_str(), b.GetScriptSlot(s)->text.c_str()) << s;
        EXPECT_EQ(a.buses[3].name, b.buses[3].name);
        EXPECT_FLOAT_EQ(a.buses[3].volume, b.buses[3].volume);
        for (int32_t v = 0; v < BProgram::kVoiceLimitCount; ++v) {
            EXPECT_EQ(a.GetVoiceLimit(v).maxNumVoices, b.GetVoiceLimit(v).maxNumVoices) << v;
            EXPECT_EQ(a.GetVoiceLimit(v).mode, b.GetVoiceLimit(v).mode) << v;
        }
    }

    BBank& Source() { return *source_->GetRack(); }
    BBank& Target() { return *target_->GetRack(); }

    // Instruments in the given slots of the source rack (a bank of two in
    // slot `bankSlot`).
    void FillSourceRack(std::initializer_list<int32_t> slots, int32_t bankSlot = -1)
    {
        // The ASSERT checks only leave this helper, not the calling test. They also require it to
        // return void.
        for (int32_t s : slots) {
            // Multiplying by 128 addresses entry 0 of the slot: slot 3 starts at program index
            // 384.
            BProgram* program = Source().CreateProgram(s * 128);
            ASSERT_NE(program, nullptr);
            FillProgram(*program, s);
            BProgramContainer& slot = *Source().GetSlot(s);
            slot.slotKind = BProgramContainer::kKindInstrument;
            // The bank slot gets a second program at entry 7, leaving a gap after entry 0, and
            // makes that one the playing entry. Its seed is 100 plus the slot, so in slot 4 it is
            // named "Instrument 104".
            if (s == bankSlot) {
                BProgram* second = Source().CreateProgram(s * 128 + 7);
                ASSERT_NE(second, nullptr);
                FillProgram(*second, 100 + s);
                slot.slotKind = BProgramContainer::kKindBank;
                slot.SetPlayingEntry(7);
            }
            slot.GetName() = ("Slot " + std::to_string(s)).c_str();
            // The volume differs from slot to slot, so slots loaded in the wrong order are
            // noticed; slot 3 gets 0.33.
            slot.volume = 0.3f + 0.01f * static_cast<float>(s);
            slot.pan = 0.25f;
            slot.tableOpen = 1;
            // The upper half is a channel count and the lower half a zero-based position among the
            // outputs with that many channels, so this names the fourth stereo output.
            slot.outputId = 0x00020003;
            slot.GetVoiceLimit().maxNumVoices = 40 + s;
            // Wraps into 1 to 16: slot 9 gets 10, and slot 16 would get 1 again.
            Source().slotNumbers[s] = static_cast<uint16_t>(s % 16 + 1);
            Source().slotFlags[s][BBank::kSlotMute] = 1;
            Source().slotSendLevels[s][2] = 0.125f * static_cast<float>(s % 8);
        }
    }

    std::unique_ptr<BInstrument> source_;
    std::unique_ptr<BInstrument> target_;
};

TEST_F(RackChunks, InstrumentRoundTripsFieldByField)
{
    FillSourceRack({0});
    BProgram& original = *Source().GetProgram(0);
    const Bytes bytes = WriteWithReferences(source_.get(), original);

    // The program is read into slot 5 although it was written from slot 0, which shows that the
    // place of an instrument is chosen by the reader and not by the bytes.
    BProgram* read = Target().CreateProgram(5 * 128);
    ASSERT_NE(read, nullptr);
    ReadWithReferences(target_.get(), bytes, *read);
    ExpectSameProgram(original, *read);
    // Slots 5-7 exist in memory only.
    EXPECT_STREQ(read->GetScriptSlot(5)->text.c_str(), "");

    // Writing what was read gives the same bytes.
    EXPECT_EQ(WriteWithReferences(target_.get(), *read), bytes);
}

TEST_F(RackChunks, GroupsAndZonesComeBackInTheirLists)
{
    BProgram& program = *Source().CreateProgram(0);
    FillProgram(program, 1);
    const int32_t g0 = program.AddGroup();
    const int32_t g1 = program.AddGroup();
    program.GetGroup(g0)->name = "first group";
    program.GetGroup(g1)->name = "second group";
    // Zones without a sample survive only when a script asked for them.
    const int32_t kept = program.AddZone(g1);
    const int32_t dropped = program.AddZone(g0);
    program.GetZone(kept)->userZone = 1;
    program.GetZone(kept)->uniqueID = 41;
    // Makes sure the second zone really existed before the save, so that its absence after loading
    // is a result of the round trip.
    ASSERT_GE(dropped, 0);

    const Bytes bytes = WriteWithReferences(source_.get(), program);
    BProgram& read = *Target().CreateProgram(0);
    ReadWithReferences(target_.get(), bytes, read);
    ASSERT_EQ(read.GetGroupCount(), 2);
    EXPECT_EQ(read.GetGroup(0)->name, "first group");
    EXPECT_EQ(read.GetGroup(1)->name, "second group");
    ASSERT_EQ(read.GetZoneCount(), 1);
    // The surviving zone was in the second group and must still point there, even though the zone
    // of the first group is gone.
    EXPECT_EQ(read.GetZone(0)->groupIndex, 1);
    EXPECT_EQ(read.GetZone(0)->userZone, 1);
}

TEST_F(RackChunks, ZoneNamingAMissingGroupIsRefused)
{
    BProgram& program = *Source().CreateProgram(0);
    program.AddGroup();
    // The zone has no sample, so it needs `userZone` to get into the saved list at all; otherwise
    // there would be no group index to damage.
    program.GetZone(program.AddZone(0))->userZone = 1;
    Bytes bytes = WriteWithReferences(source_.get(), program);
    // The zone list: its head, the count 1, then the zone's group index 0.
    size_t at = std::string::npos;
    for (size_t i = 0; i + 14 <= bytes.size(); ++i) {
        // Offsets from the chunk head: the id at 0, the length at 2, which is not compared, the
        // count at 6 and the group index at 10. The loop condition keeps offset 13 inside the
        // vector. There is no early exit, so the last match is used.
        if (bytes[i] == ProgramChunkIds::kZoneList && bytes[i + 1] == 0 && bytes[i + 6] == 1 && bytes[i + 7] == 0 &&
            bytes[i + 8] == 0 && bytes[i + 9] == 0 && bytes[i + 10] == 0 && bytes[i + 11] == 0 && bytes[i + 12] == 0 &&
            bytes[i + 13] == 0)
            at = i;
    }
    ASSERT_NE(at, std::string::npos);
    // Changes the zone's group index from 0 to 3 while the program has just one group, with index
    // 0.
    bytes[at + 10] = 3;
    BProgram& read = *Target().CreateProgram(0);
    EXPECT_THROW(ReadWithReferences(target_.get(), bytes, read), SER::BWrongValue);
}

// A version-145 instrument: no buses, no quick-browse record, no master chain.
TEST_F(RackChunks, OlderInstrumentWithoutBusesKeepsTheirDefaults)
{
    using S = OV::GP::Stream;
    BProgram& defaults = *Source().CreateProgram(0);
    BParScript script;
    script.text = "old script";
    // Writes a block behind its four-byte length. The body is captured first because its size has
    // to be known before the first byte goes out.
    const auto section = [](S& s, const std::function<void(S&)>& body) {
        const Bytes bytes = chunk_test::Capture(body);
        s.writeUInt32(static_cast<uint32_t>(bytes.size()));
        s.writeBytes(bytes.data(), bytes.size());
    };
    // The record is built by hand as a byte, a 16-bit version and three length-prefixed sections:
    // settings, the name with its related values, and the nested chunks.
    const Bytes record = chunk_test::Capture([&](S& s) {
        s.writeUInt8(1);
        s.writeUInt16(145);
        section(s, [](S& m) {
            m.writeInt32(1); // cc64Mode code 1
            // Each letter is one field: `b` a byte set to 1, `s` a 16-bit value set to 2, `i` a
            // 32-bit value set to 7. There is a single `s`, so reading 2 for `perfViewScriptIdx`
            // later shows that the reader kept its place up to that field.
            const char layout[] = "bbibiibibbbibbbbbbbbbbbbbiiibbsb";
            for (const char* t = layout; *t != 0; ++t) {
                if (*t == 'b')
                    m.writeUInt8(1);
                else if (*t == 's')
                    m.writeInt16(2);
                else
                    m.writeInt32(7);
            }
            m.writeUInt32(0); // morph layers
            m.writeUInt32(0); // morph maps
            m.writeUInt32(0); // automation store
            m.writeInt32(-1); // wallpaper
        });
        section(s, [](S& e) {
            e.writeWString("Old instrument");
            e.writeDouble(1.0);
            e.writeInt8(2);
            e.writeFloat(0.5f);
            e.writeFloat(0.0f);
            e.writeFloat(1.0f);
            for (int i = 0; i < 4; ++i)
                e.writeUInt8(static_cast<uint8_t>(10 + i));
            e.writeInt16(-1);
            e.writeInt32(100);
            e.writeUInt32(42);
            e.writeUInt32(0);
            e.writeUInt32(0x20);
            e.writeUInt8(0);
            e.writeInt32(1);
            e.writeWString("c");
            e.writeWString("a");
            e.writeWString("u");
            for (int i = 0; i < 3; ++i)
                e.writeInt16(0);
            e.writeInt32(-1); // source file
        });
        section(s, [&](S& c) {
            SER::WriteChunk(c, defaults.mainBus.effects, nullptr);
            SER::WriteChunk(c, defaults.sendEffects, nullptr);
            // The old script replaces the default in slot 1 and not in slot 0, so the later check
            // also covers the order in which the slots are read.
            for (int i = 0; i < BProgram::kStoredScriptSlots; ++i)
                SER::WriteChunk(c, i == 1 ? script : *defaults.GetStoredScriptSlot(i), nullptr);
            const Bytes limits = chunk_test::Capture([&](S& l) {
                SER::WriteSerializable(l, defaults.GetVoiceLimit(0), nullptr);
                for (int i = 0; i < 16; ++i)
                    l.writeUInt8(0);
            });
            c.writeUInt16(ProgramChunkIds::kVoiceLimits);
            c.writeUInt32(static_cast<uint32_t>(limits.size()));
            c.writeBytes(limits.data(), limits.size());
            // Both lists are present but empty: an id, the length 4 and a count of 0.
            for (uint16_t id : {ProgramChunkIds::kGroupList, ProgramChunkIds::kZoneList}) {
                c.writeUInt16(id);
                c.writeUInt32(4);
                c.writeInt32(0);
            }
        });
    });
    // The chunk head takes six bytes, two for the id and four for the length. The record's leading
    // byte is then at offset 6 and its version at offsets 7 and 8.
    const Bytes chunk = chunk_test::Capture([&](S& s) {
        s.writeUInt16(BProgram::kChunkId);
        s.writeUInt32(static_cast<uint32_t>(record.size()));
        s.writeBytes(record.data(), record.size());
    });

    BProgram& read = *Target().CreateProgram(0);
    // These values are set before reading because the old record carries neither buses nor a
    // quick-browse record. Finding them unchanged afterwards shows that the reader does not touch
    // what the record lacks.
    read.buses[3].name = "before";
    read.quickBrowse.value = 5;
    const std::string busName = read.buses[3].name;
    chunk_test::ReadAsChunk(chunk, read);
    EXPECT_EQ(read.name, "Old instrument");
    EXPECT_EQ(read.cc64Mode, 1);
    EXPECT_EQ(read.perfViewScriptIdx, 2);
    // 42 stays as written because the value 0x20 among the fields after it marks the number as
    // packed already. Without that flag it would be turned into 0x42.
    EXPECT_EQ(read.libraryID, 42u);
    EXPECT_STREQ(read.GetStoredScriptSlot(1)->text.c_str(), "old script");
    EXPECT_EQ(read.buses[3].name, busName);
    EXPECT_EQ(read.quickBrowse.value, 5u);

    // A version the reader does not know.
    Bytes unknown = chunk;
    // Offset 7 is the low byte of the version. The high byte is 0 for 145, so this one change
    // makes it 150.
    unknown[7] = 150;
    BProgram& other = *Target().CreateProgram(1);
    EXPECT_THROW(chunk_test::ReadAsChunk(unknown, other), SER::BUnknownVersion);
}

TEST_F(RackChunks, PlainLibraryNumberIsPackedOnReading)
{
    BProgram& program = *Source().CreateProgram(0);
    // With no flag set, the decimal digits become hexadecimal ones: 1234 turns into 0x1234, which
    // is 4660. The reader also sets 0x20, so saving and loading the result again would not convert
    // it twice.
    program.libraryID = 1234;
    program.loadingFlags = 0;
    const Bytes bytes = WriteWithReferences(source_.get(), program);
    BProgram& read = *Target().CreateProgram(0);
    ReadWithReferences(target_.get(), bytes, read);
    EXPECT_EQ(read.libraryID, 0x1234u);
    EXPECT_EQ(read.loadingFlags, 0x20u);
}

TEST_F(RackChunks, MultiRoundTripsSlotsBanksAndSettings)
{
    // Uses slots with gaps between them, one being a bank, so both the slot numbers and the
    // entries inside a slot have to be stored and not just their order.
    FillSourceRack({0, 3, 9}, 3);
    Source().GetSoundInfo().soundName = "My Multi";
    Source().masterTempo = 97500;
    Source().loadPurged = 1;
    Source().showMultiScript = 1;
    Source().GetScriptSlots().GetStored(2)->text = "multi script";
    Source().midiChannelMap[1][4] = 9;
    Source().slotFlags[3][BBank::kSlotSolo] = 1;

    const Bytes bytes = WriteWithReferences(source_.get(), Source());
    ReadWithReferences(target_.get(), bytes, Target());

    EXPECT_EQ(Target().GetName(), "My Multi");
    EXPECT_EQ(Target().masterTempo, 97500);
    EXPECT_EQ(Target().loadPurged, 1);
    EXPECT_EQ(Target().showMultiScript, 1);
    EXPECT_STREQ(Target().GetScriptSlots().GetStored(2)->text.c_str(), "multi script");
    EXPECT_EQ(Target().midiChannelMap[1][4], 9);
    EXPECT_EQ(Target().GetOccupiedSlotCount(), 3);
    // One bit per occupied slot: 1 + 8 + 512 = 521.
    EXPECT_EQ(Target().GetSlotsInUse(), (uint64_t(1) << 0) | (uint64_t(1) << 3) | (uint64_t(1) << 9));
    for (int32_t s : {0, 3, 9}) {
        BProgramContainer& a = *Source().GetSlot(s);
        BProgramContainer& b = *Target().GetSlot(s);
        EXPECT_EQ(a.GetProgramCount(), b.GetProgramCount()) << s;
        EXPECT_EQ(a.slotKind, b.slotKind) << s;
        EXPECT_STREQ(a.GetName().c_str(), b.GetName().c_str());
        EXPECT_FLOAT_EQ(a.volume, b.volume);
        EXPECT_FLOAT_EQ(a.pan, b.pan);
        EXPECT_EQ(a.tableOpen, b.tableOpen);
        EXPECT_EQ(a.outputId, b.outputId);
        EXPECT_EQ(a.GetPlayingEntry(), b.GetPlayingEntry());
        EXPECT_EQ(a.GetVoiceLimit().maxNumVoices, b.GetVoiceLimit().maxNumVoices);
        EXPECT_EQ(Target().slotNumbers[s], Source().slotNumbers[s]);
        EXPECT_EQ(Target().slotFlags[s][BBank::kSlotMute], 1);
        EXPECT_FLOAT_EQ(Target().slotSendLevels[s][2], Source().slotSendLevels[s][2]);
        // Visits all 128 entries of the slot, so a program that turns up at an entry that should
        // be empty fails too, not just a missing one.
        for (int32_t p = 0; p < 128; ++p) {
            BProgram* pa = Source().GetProgram(s * 128 + p);
            BProgram* pb = Target().GetProgram(s * 128 + p);
            // Has to be fatal: if only the source had a program here, the comparison below would
            // dereference a null pointer.
            ASSERT_EQ(pa == nullptr, pb == nullptr) << s << "/" << p;
            if (pa != nullptr)
                ExpectSameProgram(*pa, *pb);
        }
    }
    // Solo of slot 3 mutes the other occupied slots; the soloed one plays.
    EXPECT_EQ(Target().slotFlags[0][BBank::kSlotEffectiveMute], 1);
    // Slot 3 has its own mute flag set as well, from `FillSourceRack`, so a 0 here shows that solo
    // outranks a slot's own mute.
    EXPECT_EQ(Target().slotFlags[3][BBank::kSlotEffectiveMute], 0);
    EXPECT_EQ(WriteWithReferences(target_.get(), Target()), bytes);
}

TEST_F(RackChunks, SlotOutputIdentifierIsResolvedToTheRackOutput)
{
    FillSourceRack({0, 5});
    BOutputConfiguration& outputs = Source().GetOutputConfiguration();
    // Empties all outputs first, so that the three set up below are the only ones an identifier
    // can match.
    for (int32_t i = 0; i < BOutputConfiguration::kOutputCount; ++i)
        outputs.partitions[i].numChannels = 0;
    outputs.partitions[0].numChannels = 2;
    outputs.partitions[1].numChannels = 1;
    outputs.partitions[2].numChannels = 2;
    // The second stereo output, and one that the rack does not have.
    Source().GetSlot(0)->outputId = (2u << 16) | 1u;
    Source().GetSlot(5)->outputId = (6u << 16) | 0u;

    ReadWithReferences(target_.get(), WriteWithReferences(source_.get(), Source()), Target());
    // The identifier asks for the second output with two channels. Index 1 has one channel and
    // does not count, so the answer is index 2. No output has six channels, so slot 5 falls back
    // to index 0 but keeps its identifier, and the request is not lost on the next save.
    EXPECT_EQ(Target().GetSlot(0)->outputIndex, 2);
    EXPECT_EQ(Target().GetSlot(5)->outputIndex, 0);
    EXPECT_EQ(Target().GetSlot(5)->outputId, (6u << 16) | 0u);
}

TEST_F(RackChunks, SaveCanLeaveOutZonesOfMarkedSamples)
{
    PlainSampleAccess access;
    // The pool keeps a pointer to this local object, so it has to be detached before the test
    // returns.
    BSamplePool::SetFileAccess(&access);
    const bool background = BAppSettings::Get().loadSamplesInBackground;
    BAppSettings::Get().loadSamplesInBackground = false;
    {
        // The inner block ends the use of the references into the racks before both instruments
        // are destroyed below.
        BProgram& p = *Source().CreateProgram(0);
        const int32_t g = p.AddGroup();
        for (const char* file : {"/s/kept.wav", "/s/marked.wav"}) {
            BZone& zone = *p.GetZone(p.AddZone(g));
            ASSERT_EQ(LoadZoneSample(nullptr, nullptr, zone, TextPath(file), false, true, nullptr, nullptr, true), 0);
        }
        // Marks the sample of the second zone, "/s/marked.wav"; the first zone's sample stays
        // unmarked.
        p.GetZone(1)->GetSample()->sampleMark = 1;

        struct Case {
            uint16_t zoneOption;
            int32_t zones;
        };
        // The 0x0100 bit leaves out zones whose sample is marked, and the lowest bit makes no
        // difference to that. The first case lacks the bit and keeps both zones; the other two
        // keep one.
        for (const Case& c : {Case{0x0001, 2}, Case{0x0101, 1}, Case{0x0100, 1}}) {
            // The option value doubles as the program index: 1 is entry 1 of slot 0, while 257 and
            // 256 are entries 1 and 0 of slot 2. The program is removed at the end of each pass.
            BProgram& back = *Target().CreateProgram(c.zoneOption);
            ReadWithReferences(target_.get(), WriteWithReferences(source_.get(), p, -1, c.zoneOption), back);
            ASSERT_EQ(back.GetZoneCount(), c.zones) << c.zoneOption;
            // The first zone holds the unmarked sample, so this also tells which zone was left out
            // when only one comes back.
            EXPECT_EQ(back.GetZone(0)->GetSample()->sampleMark, 0);
            Target().RemoveProgram(c.zoneOption);
        }
    }
    // The instruments have to go first, because their zones hold the pool's items. Only then can
    // an item count of 0 show that loading and saving left none behind.
    source_.reset();
    target_.reset();
    EXPECT_EQ(BSamplePool::Get().GetItemCount(), 0);
    BAppSettings::Get().loadSamplesInBackground = background;
    BSamplePool::SetFileAccess(nullptr);
}

TEST_F(RackChunks, SingleProgramSaveWritesOneSlotAndOneProgram)
{
    FillSourceRack({2, 4}, 4);
    // Despite its name, `writeSlot` takes a program index here: 4 * 128 + 7 = 519. Slot 2 and
    // entry 0 of the bank in slot 4 are left out of the save.
    const Bytes bytes = WriteWithReferences(source_.get(), Source(), 4 * 128 + 7);
    ReadWithReferences(target_.get(), bytes, Target());
    EXPECT_EQ(Target().GetOccupiedSlotCount(), 1);
    EXPECT_EQ(Target().GetSlot(4)->GetProgramCount(), 1);
    ASSERT_NE(Target().GetProgram(4 * 128 + 7), nullptr);
    EXPECT_EQ(Target().GetProgram(4 * 128 + 7)->name, "Instrument 104");
}

TEST_F(RackChunks, MergeFillsFreeSlotsInOrderAndKeepsOutputs)
{
    FillSourceRack({0, 1, 2, 3, 4});
    Source().midiChannelMap[0][0] = 5;
    const Bytes bytes = WriteWithReferences(source_.get(), Source());

    // Occupying slots 0 and 2 makes the free slots start with 1, 3, 4, 5, 6, which is the order in
    // which the five incoming instruments have to land.
    BProgram* first = Target().CreateProgram(0);
    BProgram* third = Target().CreateProgram(2 * 128);
    first->name = "kept 0";
    third->name = "kept 2";
    const int32_t mapBefore = Target().midiChannelMap[0][0];
    auto context = ReadWithReferences(target_.get(), bytes, Target(), 1);

    EXPECT_EQ(Target().GetProgram(0)->name, "kept 0");
    EXPECT_EQ(Target().GetProgram(2 * 128)->name, "kept 2");
    const int32_t expected[] = {1, 3, 4, 5, 6};
    for (int32_t i = 0; i < 5; ++i) {
        ASSERT_NE(Target().GetProgram(expected[i] * 128), nullptr) << i;
        EXPECT_EQ(Target().GetProgram(expected[i] * 128)->name, "Instrument " + std::to_string(i));
        // `slotRemap` is indexed by the slot in the saved rack and gives the slot in the target.
        // Saved slot 1 went to slot 3, for example.
        EXPECT_EQ(context->slotRemap[static_cast<size_t>(i)], expected[i]);
        // The slot number travels with its instrument: saved slot 1 has number 2, and target slot
        // 3 has to show 2 after the merge.
        EXPECT_EQ(Target().slotNumbers[expected[i]], Source().slotNumbers[i]);
    }
    EXPECT_FALSE(context->noSpace);
    // Slots moved: the port tables no longer name the right slots.
    EXPECT_EQ(Target().midiChannelMap[0][0], mapBefore);
}

TEST_F(RackChunks, NotEnoughFreeSlotsSetsTheMarkerAndSkipsTheRest)
{
    FillSourceRack({0, 1, 2, 3, 4});
    const Bytes bytes = WriteWithReferences(source_.get(), Source());
    // Fills slots 0 to 61 and leaves just 62 and 63 free for the five incoming instruments.
    for (int32_t s = 0; s < 62; ++s)
        ASSERT_NE(Target().CreateProgram(s * 128), nullptr);

    auto context = ReadWithReferences(target_.get(), bytes, Target(), 1);
    // Running out of room is reported by this flag and not by an exception, so the two instruments
    // that fit stay loaded. Slots that found no place get -1 in `slotRemap`.
    EXPECT_TRUE(context->noSpace);
    EXPECT_EQ(Target().GetOccupiedSlotCount(), 64);
    EXPECT_EQ(Target().GetProgram(62 * 128)->name, "Instrument 0");
    EXPECT_EQ(Target().GetProgram(63 * 128)->name, "Instrument 1");
    EXPECT_EQ(context->slotRemap[2], -1);
}

TEST_F(RackChunks, CorruptCountsLeaveTheRackAsItWas)
{
    FillSourceRack({0, 5});
    Source().GetSoundInfo().soundName = "Corrupt";
    const Bytes good = WriteWithReferences(source_.get(), Source());

    struct Case {
        const char* what;
        uint16_t id;
        uint32_t length;
        int32_t stored;
        int32_t corrupt;
        int32_t errorCode;
    };
    // Group and zone counts of an empty program; the program count of a slot.
    const Case cases[] = {
        {"group count", ProgramChunkIds::kGroupList, 4, 0, 0x7FFFFFFF, 3},
        {"negative zone count", ProgramChunkIds::kZoneList, 4, 0, -1, 3},
        {"zone count past the data", ProgramChunkIds::kZoneList, 4, 0, 5000, 5},
    };
    for (const Case& c : cases) {
        Bytes bytes = good;
        const size_t at = FindListChunk(bytes, c.id, c.length, c.stored);
        ASSERT_NE(at, std::string::npos) << c.what;
        // The count follows the two-byte id and the four-byte length, hence the 6. The filled
        // programs have no groups or zones, so the search for a stored count of 0 finds a real
        // list.
        std::memcpy(&bytes[at + 6], &c.corrupt, 4);

        // Without a merge, a successful load would replace the contents of the rack. A program and
        // a name put there beforehand therefore show whether a failed load had already changed
        // something.
        BProgram* kept = Target().CreateProgram(1 * 128);
        kept->name = "kept";
        Target().GetSoundInfo().soundName = "Before";
        // Written as a try block because the error code has to be checked too, which
        // `EXPECT_THROW` cannot do. Catching the base class by reference covers the more specific
        // error types.
        try {
            ReadWithReferences(target_.get(), bytes, Target());
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const SER::BSerError& error) {
            EXPECT_EQ(error.GetCode(), c.errorCode) << c.what;
        }
        EXPECT_EQ(Target().GetOccupiedSlotCount(), 1) << c.what;
        EXPECT_EQ(Target().GetProgram(128)->name, "kept");
        EXPECT_EQ(Target().GetName(), "Before");
        // Empties the rack again, so that the next case and the checks after the loop start
        // without programs.
        EXPECT_TRUE(Target().RemoveProgram(128));
    }

    // A slot announcing more programs than a slot holds.
    Bytes bytes = good;
    size_t at = 0;
    const uint8_t head[] = {ProgramChunkIds::kContainerPrograms, 0};
    at = static_cast<size_t>(std::search(bytes.begin(), bytes.end(), std::begin(head), std::end(head)) - bytes.begin());
    // The first chunk-54 head whose count (after the 4-byte length) is 1.
    while (at + 8 <= bytes.size() && !(bytes[at] == head[0] && bytes[at + 1] == 0 && bytes[at + 6] == 1 && bytes[at + 7] == 0))
        ++at;
    ASSERT_LT(at + 8, bytes.size());
    // The low byte of the count goes from 1 to 200, more than the 128 entries a slot has.
    bytes[at + 6] = 200;
    EXPECT_THROW(ReadWithReferences(target_.get(), bytes, Target()), SER::BWrongValue);
    EXPECT_EQ(Target().GetOccupiedSlotCount(), 0);

    // Cut short anywhere in the slots: nothing of the multi stays.
    for (size_t cut : {good.size() - 3, good.size() / 2, good.size() - 400}) {
        // The longest of these pieces lacks just three bytes, so the failure comes when nearly all
        // of the rack has been read, and still no slot may remain occupied.
        Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_THROW(ReadWithReferences(target_.get(), truncated, Target()), SER::BSerError) << cut;
        EXPECT_EQ(Target().GetOccupiedSlotCount(), 0) << cut;
    }
}

TEST_F(RackChunks, FinishLoadSizesVoicesAndPicksZoneAndKeySwitch)
{
    BProgram& a = *Target().CreateProgram(0);
    BProgram& b = *Target().CreateProgram(128);
    a.GetVoiceLimit(0).maxNumVoices = 8;
    b.GetVoiceLimit(0).maxNumVoices = 10;
    target_->FinishLoad(-1, false, -1, false);
    // The voice count follows the sum of both programs' limits: 8 + 10 = 18 gives 34 voices.
    // Lowering the second limit to 6 makes the sum 14 and gives 32, so a later call also shrinks
    // the count.
    EXPECT_EQ(target_->GetVoiceCount(), 34);
    b.GetVoiceLimit(0).maxNumVoices = 6;
    target_->FinishLoad(-1, false, -1, false);
    EXPECT_EQ(target_->GetVoiceCount(), 32);

    const int32_t g0 = a.AddGroup();
    const int32_t g1 = a.AddGroup();
    // The on-key criteria sit at different positions in the two groups, so looking at the first
    // criterion alone would miss key 24. Key 128 lies above the MIDI range of 0 to 127.
    a.GetGroup(g0)->startCriteria[0].kind = BParStartCriteria::kOnKey;
    a.GetGroup(g0)->startCriteria[0].keys[0] = 36;
    a.GetGroup(g1)->startCriteria[1].kind = BParStartCriteria::kOnKey;
    a.GetGroup(g1)->startCriteria[1].keys[0] = 24;
    a.GetGroup(g1)->startCriteria[2].kind = BParStartCriteria::kOnKey;
    a.GetGroup(g1)->startCriteria[2].keys[0] = 128;
    const int32_t z0 = a.AddZone(g0);
    const int32_t z1 = a.AddZone(g1);
    a.GetZone(z0)->userZone = 1;
    // With -1 in both fields, the values checked below have to come from `FinishLoad` and cannot
    // be left over from the setup.
    a.selectedZoneIndex = -1;
    a.defaultKeyKeySwitch = -1;
    // This call passes 0 and true where the earlier ones passed -1 and false. It has to come after
    // the groups and zones are added, since the key switch and the zone are picked from them.
    target_->FinishLoad(0, false, -1, true);
    EXPECT_EQ(a.defaultKeyKeySwitch, 24);
    EXPECT_EQ(a.selectedZoneIndex, z1);
    // The choice is kept twice, as an index in the program and as a flag on the zone, and the two
    // have to agree.
    EXPECT_EQ(a.GetZone(z1)->selected, 1);
    EXPECT_EQ(a.GetZone(z0)->selected, 0);
}

} // namespace

/*
 * Writes groups and zones to bytes, reads them back, and checks that fields, repeated bytes and
 * pooled samples come out as expected. The fixture swaps in a fake sample reader and holds one
 * writer and one reader context per test; a zone that refers to a sample can be read back only
 * after the writer's file tables have been passed to the reader. Version and damage tests take a
 * freshly written record apart into its sections, cut or overwrite bytes at counted offsets, and
 * join it again with the version number they need. The last tests drive the sample pool directly
 * and use the fake reader's call counts to tell a shared item from a second load.
 */
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/parameters/ModTargetNameRegistry.h"
#include "engine/parameters/ParameterNameRegistry.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/BZone.h"
#include "formats/files/BAppSettings.h"
#include "formats/serialization/BSerError.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeChunks.h"
#include "gp/MemoryStream.h"
#include "engine/core/BEngine.h"
#include "gp/MessageBox.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Sample files as the engine tests need them, without a disk: a name with
// "bad" is not a sample, a name with ".rx2" is a further type, everything
// else is a two-channel 16-bit sample of 1000 frames.
class FakeFileAccess : public BSampleFileAccess {
public:
    // Returns 0 even for a "bad" name: the refusal travels in sampleType alone, so the caller has
    // to look at the type as well as the status. The search runs over the whole path, so a folder
    // name containing "bad" would match too.
    int32_t ReadFileHeader(BSamplePoolItem& item) override
    {
        ++headers;
        const std::string text = item.path.ToString();
        item.sampleType = text.find("bad") != std::string::npos
                              ? BSample::kFileUnknown
                              : BSample::GetFileKindFromExtension(item.path.GetExtensionUpper());
        return 0;
    }
    // Describes the same sample whatever the item is. The numbers belong together: 1000 frames x 2
    // channels x 2 bytes gives the 4000 data bytes. The clamping test relies on the 1000 frames
    // and the pool's memory test on the 4000 bytes, so change them together.
    int32_t ReadDetails(BSamplePoolItem&, BSampleRequest& request, void*) override
    {
        ++details;
        request.info.Reset();
        request.info.valid = 1;
        request.info.formatCode = 2;
        request.info.sampleRate = 44100;
        request.info.channelCount = 2;
        request.info.frameCount = 1000;
        request.info.dataOffset = 44;
        request.info.dataLength = 4000;
        return 0;
    }
    // Takes the memory but writes no audio into it, since the tests look at sizes and counts and
    // not at sound. The size comes from the item's own info, so the details must be known before
    // this runs. A failed allocation is reported as status 4.
    int32_t LoadData(BSamplePoolItem& item) override
    {
        ++loads;
        return item.audioMemory.Allocate(static_cast<uint32_t>(item.info.dataLength), true) == 0 ? 0 : 4;
    }
    // Has a text for status 5 and none for other statuses. The load that asks the user expects
    // this exact text with %s replaced by the file name.
    const char* GetStatusMessage(int32_t status) const override
    {
        return status == 5 ? "ERROR: could not load sample (unsupported format)\n\n%s\n\nContinue loading?" : nullptr;
    }
    // Call counts start at zero for each test, because googletest builds a new fixture object, and
    // with it a new fake, every time.
    int32_t headers = 0;
    int32_t details = 0;
    int32_t loads = 0;
};

BPath PathOf(const char* text)
{
    return BPath::FromFileSystemPath(text);
}

// Shared ground for the group, zone and pool tests. The file access and the background setting are
// global to the process, so what SetUp changes there TearDown has to put back, or the next test
// would inherit it.
class ChunkTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        BSamplePool::SetFileAccess(&access);
        savedBackground = BAppSettings::Get().loadSamplesInBackground;
        // Tests count loads and memory right after a call returns, so loading must not be left to
        // run in the background.
        BAppSettings::Get().loadSamplesInBackground = false;
        writer = PatchStreamContext::ForWriting(nullptr, BPath(), 0, 0, PatchStreamContext::kPathUnchanged);
        reader = PatchStreamContext::ForReading(nullptr, BPath(), 0, 0, 0x050500FF);
    }
    void TearDown() override
    {
        // A test's message handler may hold references to that test's local variables, which are
        // gone by now, so it has to be dropped here.
        OV::GP::setMessageBoxHandler({});
        BAppSettings::Get().loadSamplesInBackground = savedBackground;
        // The pool was given a pointer to a member of this fixture; it must let go before the
        // fixture is destroyed.
        BSamplePool::SetFileAccess(nullptr);
        EngineTest::TearDown();
    }

    // Copies from the start of the buffer up to the stream position, which after writing is the
    // length of the record. The copy outlives the local stream. All calls in a test share one
    // writer, so the files named by successive objects collect in one table.
    Bytes Write(SER::BSerializable& object)
    {
        OV::GP::MemoryStream out;
        EXPECT_TRUE(out.open(OV::GP::kModeUpdate, 256, 1.5f));
        SER::WriteSerializable(out, object, writer.get());
        const uint8_t* data = out.memory().data();
        return Bytes(data, data + out.memory().position());
    }

    // Hands the writer's file tables to the reader, as a file carries them.
    void PassFileTables()
    {
        // Call this after Write and before Read: writing a zone is what enters its sample in the
        // writer's table, and the zone's record holds just an index into it.
        OV::GP::MemoryStream out;
        ASSERT_TRUE(out.open(OV::GP::kModeUpdate, 256, 1.5f));
        writer->WriteFileReferences(out);
        const Bytes tables(out.memory().data(), out.memory().data() + out.memory().position());
        // The stream reads straight from the tables vector, so that vector has to stay alive until
        // the reader is done.
        OV::GP::MemoryStream in;
        ASSERT_TRUE(in.openConstBuffer(tables.data(), tables.size()));
        ASSERT_TRUE(reader->ReadFileReferences(in));
    }

    // Exceptions thrown while reading pass through to the caller, which is what lets the damage
    // tests wrap this call in EXPECT_THROW. A failed ASSERT, in contrast, leaves only this helper
    // and the test body carries on.
    void Read(SER::BSerializable& object, const Bytes& bytes)
    {
        OV::GP::MemoryStream in;
        ASSERT_TRUE(in.openConstBuffer(bytes.data(), bytes.size()));
        SER::ReadSerializable(in, object, reader.get());
    }

    FakeFileAccess access;
    // The setting as found before the test, put back by TearDown.
    bool savedBackground = true;
    std::unique_ptr<PatchStreamContext> writer;
    std::unique_ptr<PatchStreamContext> reader;
};

// The three sections of a structured record (flag, version, then three
// length-prefixed sections), so that tests can make older forms.
struct Sections {
    Bytes main, extra, child;
};

// Copies the four bytes because a length may start at an address not aligned for uint32_t. The
// bytes are taken in host order, which matches the stored low-byte-first form on a little-endian
// machine. There is no range check: at + 4 must lie within the bytes.
uint32_t U32At(const Bytes& bytes, size_t at)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Starts at 3 to skip the flag byte and the two version bytes, then walks the length prefixes.
// With a main section of 10 bytes, its data begins at 7 and the length of the extra section is
// found at 3 + 4 + 10 = 17. The version is dropped, because Join is told which one to write.
Sections Split(const Bytes& record)
{
    Sections parts;
    size_t at = 3;
    for (Bytes* part : {&parts.main, &parts.extra, &parts.child}) {
        const uint32_t length = U32At(record, at);
        part->assign(record.begin() + long(at + 4), record.begin() + long(at + 4 + length));
        at += 4 + length;
    }
    return parts;
}

// The inverse of Split. Lengths are taken from the sections as they are now, so a section that was
// cut or extended still gives a well-formed record, and any complaint on reading concerns its
// content. The version goes low byte first: 144 becomes 0x90, 0x00.
Bytes Join(const Sections& parts, uint16_t version)
{
    Bytes record = {1, uint8_t(version & 0xFF), uint8_t(version >> 8)};
    for (const Bytes* part : {&parts.main, &parts.extra, &parts.child}) {
        const uint32_t length = uint32_t(part->size());
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&length);
        record.insert(record.end(), p, p + 4);
        record.insert(record.end(), part->begin(), part->end());
    }
    return record;
}

// Works on its own copy, so a test can cut the same section again and again from an untouched
// original. A count of 0 returns the bytes unchanged, which the newest version in each table uses.
Bytes Cut(Bytes bytes, size_t at, size_t count)
{
    bytes.erase(bytes.begin() + long(at), bytes.begin() + long(at + count));
    return bytes;
}

// ---------------------------------------------------------------- groups

void FillGroup(BGroup& group)
{
    // The escapes are UTF-8 for letters outside ASCII, so the name also checks that multi-byte
    // characters survive storage.
    group.name = "Strings \xC3\xA9t\xC3\xA9";
    group.volume = 0.25f;
    group.pan = -0.5f;
    group.tune = 1.5f;
    group.keyTracking = 0;
    group.reverse = 1;
    group.releaseTrigger = 1;
    group.releaseTriggerNoteMonophonic = 0;
    group.rlsTrigCounter = 7;
    group.midiChannel = 12;
    group.voiceGroup = 3;
    group.fxIdxAmpSplitPoint = 2;
    group.muted = 1;
    group.soloed = 1;
    group.interpQuality = 2;
    group.selectedForEdit = 1;
    group.selectedInGroupEditor = 1;
    group.zonesVisibleInMapListView = 0;
    group.jembaloCellColor = 0x123456;
    group.jembaloLowKey = 36;
    group.jembaloHighKey = 48;
    group.fxBeingEdited = 1;
    group.idxFXBeingEdited = 4;
    group.grooveBoxID = 99;
    group.groupPurged = 1;
    group.output = 2000;  // no output of a rack: stored with identifier -1
    group.invertPhase = 1;
    group.swapChannels = 1;
    group.groupValue1 = -5;
    group.groupValue2 = 6;
    group.groupByte = -3;
    // The routing for 2 channels and the one for 16 each get a changed cell, so a routing that is
    // skipped or stored under the wrong channel count shows up in the comparison.
    group.GetOutputRouting(2)->SetCell(3, 1, 9);
    group.GetOutputRouting(16)->SetCell(15, 15, 15);
    group.startCriteria[2].kind = BParStartCriteria::kOnKey;
    group.startCriteria[2].keys[0] = 40;
    group.startCriteria[2].keys[1] = 50;
    group.dynamics.values[5] = 0.75f;
    // An ASSERT in a helper returns from the helper and not from the test, so if the resize fails
    // the entry below is never touched.
    ASSERT_EQ(group.automation.Resize(1), 0);
    group.automation[0].kind = BAutomationObject::kKindMidiController;
    group.automation[0].number = 11;
    group.automation[0].parameterId = 3;
}

// The first argument is the group that was written, the second the one read back; the order
// matters for the text check below.
void ExpectSameGroup(const BGroup& a, const BGroup& b)
{
    EXPECT_EQ(a.name, b.name);
    // Compared within the read-back group alone: FillGroup assigns name directly and does not
    // touch text, so the original's text says nothing, while reading is expected to set both.
    EXPECT_STREQ(b.text.c_str(), b.name.c_str());
    EXPECT_EQ(a.volume, b.volume);
    EXPECT_EQ(a.pan, b.pan);
    EXPECT_EQ(a.tune, b.tune);
    EXPECT_EQ(a.keyTracking, b.keyTracking);
    EXPECT_EQ(a.reverse, b.reverse);
    EXPECT_EQ(a.releaseTrigger, b.releaseTrigger);
    EXPECT_EQ(a.releaseTriggerNoteMonophonic, b.releaseTriggerNoteMonophonic);
    EXPECT_EQ(a.rlsTrigCounter, b.rlsTrigCounter);
    EXPECT_EQ(a.midiChannel, b.midiChannel);
    EXPECT_EQ(a.voiceGroup, b.voiceGroup);
    EXPECT_EQ(a.fxIdxAmpSplitPoint, b.fxIdxAmpSplitPoint);
    EXPECT_EQ(a.muted, b.muted);
    EXPECT_EQ(a.soloed, b.soloed);
    EXPECT_EQ(a.interpQuality, b.interpQuality);
    EXPECT_EQ(a.selectedForEdit, b.selectedForEdit);
    EXPECT_EQ(a.selectedInGroupEditor, b.selectedInGroupEditor);
    EXPECT_EQ(a.zonesVisibleInMapListView, b.zonesVisibleInMapListView);
    EXPECT_EQ(a.jembaloCellColor, b.jembaloCellColor);
    EXPECT_EQ(a.jembaloLowKey, b.jembaloLowKey);
    EXPECT_EQ(a.jembaloHighKey, b.jembaloHighKey);
    EXPECT_EQ(a.fxBeingEdited, b.fxBeingEdited);
    EXPECT_EQ(a.idxFXBeingEdited, b.idxFXBeingEdited);
    EXPECT_EQ(a.grooveBoxID, b.grooveBoxID);
    EXPECT_EQ(a.groupPurged, b.groupPurged);
    EXPECT_EQ(a.output, b.output);
    EXPECT_EQ(a.invertPhase, b.invertPhase);
    EXPECT_EQ(a.swapChannels, b.swapChannels);
    EXPECT_EQ(a.groupValue1, b.groupValue1);
    EXPECT_EQ(a.groupValue2, b.groupValue2);
    EXPECT_EQ(a.groupByte, b.groupByte);
    // A routing for n channels has n rows, and routings are asked for by channel count starting at
    // 1, not by index from 0.
    for (int32_t channels = 1; channels <= BGroup::kRoutingCount; ++channels)
        for (int32_t row = 0; row < channels; ++row)
            EXPECT_EQ(a.GetOutputRouting(channels)->GetRow(row), b.GetOutputRouting(channels)->GetRow(row));
    for (int32_t i = 0; i < BGroup::kStartCriteria; ++i) {
        EXPECT_EQ(a.startCriteria[i].kind, b.startCriteria[i].kind) << i;
        EXPECT_EQ(a.startCriteria[i].keys[0], b.startCriteria[i].keys[0]) << i;
        EXPECT_EQ(a.startCriteria[i].keys[1], b.startCriteria[i].keys[1]) << i;
    }
    // A comparison of bytes is stricter than one of floats: it tells 0.0 from -0.0 and accepts a
    // NaN that came back unchanged.
    EXPECT_EQ(std::memcmp(a.dynamics.values, b.dynamics.values, sizeof a.dynamics.values), 0);
    // Has to stop here on a mismatch, because the loop indexes both lists with the first one's
    // count.
    ASSERT_EQ(a.automation.GetCount(), b.automation.GetCount());
    for (int32_t i = 0; i < a.automation.GetCount(); ++i) {
        EXPECT_EQ(a.automation[i].kind, b.automation[i].kind);
        EXPECT_EQ(a.automation[i].number, b.automation[i].number);
        EXPECT_EQ(a.automation[i].parameterId, b.automation[i].parameterId);
    }
}

using GroupChunks = ChunkTest;

TEST_F(GroupChunks, RoundTripsFieldByFieldAndWritesTheSameBytesAgain)
{
    BGroup group;
    FillGroup(group);
    const Bytes bytes = Write(group);

    BGroup back;
    Read(back, bytes);
    ExpectSameGroup(group, back);
    EXPECT_EQ(back.loading, 1);  // cleared by the instrument's or copy's after-read step
    // Writing the read-back group again also covers stored fields that the field-by-field
    // comparison does not list.
    EXPECT_EQ(Write(back), bytes);
}

TEST_F(GroupChunks, OlderVersionsReadWithTheirDefaults)
{
    BGroup group;
    FillGroup(group);
    const Sections current = Split(Write(group));
    // Main section tail: output 4, invert 1, swap 1, dynamics 1, two values
    // 4 + 4, group byte 1, then the output identifier 4.
    const size_t tail = current.main.size() - 20;
    struct Case {
        uint16_t version;
        size_t keep;  // bytes of the tail kept before the identifier
        int32_t output;
        uint8_t invert;
        int32_t value1;
        int8_t byte;
    };
    // Each version adds fields in front of the identifier: 145 the output (4 bytes), 146 invert
    // and swap (6), 147 the dynamics mark (7), 148 the two values (15), 149 the group byte (16). A
    // field the version lacks is expected at its default, for example output -1 in version 144.
    const Case cases[] = {{144, 0, -1, 0, 0, 0},       {145, 4, 2000, 0, 0, 0}, {146, 6, 2000, 1, 0, 0},
                          {147, 7, 2000, 1, 0, 0},     {148, 15, 2000, 1, -5, 0}, {149, 16, 2000, 1, -5, -3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Sections old = current;
        // Removes the fields the version did not have yet and leaves the identifier in place
        // behind those kept. For version 146, keep is 6, so 10 bytes go from tail + 6 and the
        // identifier follows the swap byte directly.
        old.main = Cut(current.main, tail + c.keep, 16 - c.keep);
        BGroup back;
        // Start values that no case expects, so a reader that leaves a missing field alone is
        // caught: the group byte must become 0 before version 149, and the dynamics mark 1 even in
        // versions that do not store it.
        back.groupByte = 77;
        back.dynamicsPresent = 0;
        Read(back, Join(old, c.version));
        EXPECT_EQ(back.output, c.output);
        EXPECT_EQ(back.invertPhase, c.invert);
        EXPECT_EQ(back.dynamicsPresent, 1);
        EXPECT_EQ(back.groupValue1, c.value1);
        EXPECT_EQ(back.groupByte, c.byte);
        EXPECT_EQ(back.name, group.name);
        EXPECT_EQ(back.dynamics.values[5], 0.75f);
        EXPECT_EQ(back.storedVersion, c.version);
    }
    BGroup back;
    // The neighbours of the accepted range 144 to 149. The version is passed to Read as an
    // argument here instead of being taken from the record head.
    for (uint16_t version : {143, 150}) {
        OV::GP::MemoryStream in;
        const Bytes bytes = Join(current, version);
        ASSERT_TRUE(in.openConstBuffer(bytes.data(), bytes.size()));
        EXPECT_THROW(back.Read(in, version, reader.get()), SER::BUnknownVersion) << version;
    }
}

TEST_F(GroupChunks, CorruptValuesAreRefused)
{
    BGroup group;
    FillGroup(group);
    const Sections current = Split(Write(group));
    // Offsets in the extra section counted from its end: quality 4, solo 1,
    // mute 1, split 4, voice group 4, channel 2.
    const size_t end = current.extra.size();
    struct Case {
        size_t offsetFromEnd;
        std::vector<uint8_t> value;
    };
    const Case cases[] = {
        {4, {3, 0, 0, 0}},              // interpolation quality 3
        {10, {9, 0, 0, 0}},             // amplifier split point past the insert chain
        {14, {129, 0, 0, 0}},           // voice group 129
        {16, {65, 0}},                  // MIDI channel 65
    };
    // One field is damaged per round and the rest stays valid, so the exception can be traced to
    // that field. The offset adds up the sizes behind the field: the split point starts 4 + 1 + 1
    // + 4 = 10 bytes before the end.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offsetFromEnd);
        Sections bad = current;
        std::memcpy(bad.extra.data() + end - c.offsetFromEnd, c.value.data(), c.value.size());
        BGroup back;
        EXPECT_THROW(Read(back, Join(bad, BGroup::kVersion)), SER::BWrongValue);
    }
    // The start-criteria mask names a fifth criterion.
    {
        Sections bad = current;
        // Child: chunk 59, chunk 60, then chunk 56 (id 2, length 4, mask).
        size_t at = 0;
        // Steps over a chunk by its 6 head bytes (id 2, length 4) plus its body, so a 10-byte body
        // puts the next chunk at 16.
        for (int i = 0; i < 2; ++i)
            at += 6 + U32At(bad.child, at + 2);
        // Checks the low byte of the chunk id before the mask is changed; if the order of the
        // chunks moves, the test stops here instead of damaging some other value.
        ASSERT_EQ(bad.child[at], 56);
        // 0x10 is bit 4, the fifth counting from bit 0. It is set with OR so that the bits of the
        // stored criteria stay as they were.
        bad.child[at + 6] |= 0x10;
        BGroup back;
        EXPECT_THROW(Read(back, Join(bad, BGroup::kVersion)), SER::BWrongValue);
    }
    // Truncated anywhere: a read error, never a crash.
    const Bytes whole = Write(group);
    // Length 3 ends right after the flag and version, before the first section length; the last
    // one lacks a single byte. The type of exception is left open, because it may depend on where
    // the data ends.
    for (size_t length : {size_t(3), size_t(20), whole.size() / 2, whole.size() - 1}) {
        BGroup back;
        OV::GP::MemoryStream in;
        ASSERT_TRUE(in.openConstBuffer(whole.data(), length));
        EXPECT_ANY_THROW(SER::ReadSerializable(in, back, reader.get())) << length;
    }
}

// Main section field 14: the number of records held and, only when it is not
// 0, the counted records; fields 15 to 22 follow. Built byte for byte.
TEST_F(GroupChunks, AutomationCountIsFollowedByTheRecordsOnlyWhenNotZero)
{
    // Automation stores its parameter as a length-prefixed name and not as the number 3, so the
    // expected bytes need the registered name. The check for null has to come before strlen uses
    // it.
    const char* tag = LookupParameterName(3);
    ASSERT_NE(tag, nullptr);
    Bytes record = {0x00, 0x71, 0x00,              // plain record, version 113
                    0x01, 0x00, 0x00, 0x00,        // MIDI controller
                    0x01,                          // soft take-over
                    0x0B, 0x00,                    // CC 11
                    0x02, 0x00, 0x00, 0x00,        // module index
                    0xFF, 0xFF, 0xFF, 0xFF,        // second value -1
                    0x00, 0x00, 0x00, 0x00,        // range start 0.0
                    0x00, 0x00, 0x80, 0x3F};       // range end 1.0
    const uint32_t tagLength = uint32_t(std::strlen(tag));
    // Appends the length low byte first by shifting, so the expected bytes do not depend on the
    // host's byte order: 12 becomes 0C 00 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        record.push_back(uint8_t(tagLength >> shift));
    record.insert(record.end(), tag, tag + tagLength);
    // Output 2000, invert, swap, dynamics, values -5 and 6, byte -3, and the
    // identifier -1 of an output above 1023.
    const Bytes tail = {0xD0, 0x07, 0x00, 0x00, 0x01, 0x01, 0x01, 0xFB, 0xFF, 0xFF, 0xFF,
                        0x06, 0x00, 0x00, 0x00, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF};
    // The count 1 stands here twice: first the number of records held, then the count that belongs
    // to the list itself. An empty list stores just the first, as 0.
    Bytes oneRecord = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    oneRecord.insert(oneRecord.end(), record.begin(), record.end());
    const Bytes noRecord = {0x00, 0x00, 0x00, 0x00};

    BGroup none;
    FillGroup(none);
    // Apart from the automation, both groups come from the same FillGroup call, so their main
    // sections must be equal before field 14.
    none.automation.Free();
    BGroup one;
    FillGroup(one);
    // These five settings give the entry the values spelled out in the hand-built record, for
    // example slot 2 as the module index and 1.0 as 00 00 80 3F.
    one.automation[0].softTakeOver = 1;
    one.automation[0].slot = 2;
    one.automation[0].genericIndex = -1;
    one.automation[0].rangeMin = 0.0f;
    one.automation[0].rangeMax = 1.0f;
    const Sections withNone = Split(Write(none));
    const Sections withOne = Split(Write(one));
    // Sizes are unsigned, so without this check a section that is too short would make the
    // subtraction below wrap to a huge offset.
    ASSERT_GE(withNone.main.size(), tail.size() + noRecord.size());
    // Counted back from the end of the group without automation: 20 tail bytes and the 4-byte zero
    // count put the field 24 bytes before the end. All that lies before it is the common head of
    // both cases.
    const size_t fieldAt = withNone.main.size() - tail.size() - noRecord.size();
    const Bytes head(withNone.main.begin(), withNone.main.begin() + long(fieldAt));

    // Holds references to the sections and bytes above, which live in the same function and so
    // outlast the table.
    struct Case {
        const char* name;
        const Sections& written;
        const Bytes& field;
        int32_t records;
    };
    const Case cases[] = {{"no record", withNone, noRecord, 0}, {"one record", withOne, oneRecord, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes expected = head;
        expected.insert(expected.end(), c.field.begin(), c.field.end());
        expected.insert(expected.end(), tail.begin(), tail.end());
        EXPECT_EQ(c.written.main, expected);

        // Read back from the hand-built bytes: the fields after the list
        // stay in step.
        Sections built = c.written;
        built.main = expected;
        BGroup back;
        Read(back, Join(built, BGroup::kVersion));
        // A list that is not allocated counts as 0 records, and GetCount is not called on it.
        EXPECT_EQ(back.automation.IsAllocated() ? back.automation.GetCount() : 0, c.records);
        EXPECT_EQ(back.output, 2000);
        EXPECT_EQ(back.groupValue1, -5);
        EXPECT_EQ(back.groupValue2, 6);
        EXPECT_EQ(back.groupByte, -3);
        if (c.records == 1) {
            EXPECT_EQ(back.automation[0].number, 11);
            EXPECT_EQ(back.automation[0].parameterId, 3);
        }
    }
}

// ---------------------------------------------------------------- zones

// Envelope targets travel by name: a kind that has one.
int32_t FirstNamedKind()
{
    // Starts at 1 and returns 0 if no kind below 225 has a name, so 0 here means none was found.
    for (int32_t kind = 1; kind < 225; ++kind)
        if (LookupModTargetName(kind) != nullptr)
            return kind;
    return 0;
}

void FillZone(BZone& zone)
{
    zone.sampleStart = 10;
    // The end offset must not be positive, nor the start offset negative, if they are to come back
    // unchanged: reading sets such values to 0.
    zone.sampleEnd = -20;
    zone.sampleStartModRange = 300;
    // Each lower limit stays at or below its upper one, because a record with the two reversed is
    // refused on reading. The damage test counts on the high velocity of 90.
    zone.lowVelocity = 20;
    zone.highVelocity = 90;
    zone.lowKey = 36;
    zone.highKey = 48;
    zone.fadeLowVelo = 5;
    zone.fadeHighVelo = 6;
    zone.fadeLowKey = 2;
    zone.fadeHighKey = 3;
    zone.rootKey = 42;
    zone.zoneVolume = 0.5f;
    zone.zonePan = 0.25f;
    zone.zoneTune = 1.25f;
    zone.morphGroupIdx = 3;
    zone.gridMode = BZone::kGridAuto;
    zone.fixedUnitNum = 3;
    zone.fixedUnitDenom = 8;
    zone.measureNum = 7;
    zone.measureDenom = 8;
    zone.tempoScaling = 0.5f;
    zone.slicerSens = 0.9f;
    zone.isReferenceZone = 1;
    zone.selected = 1;
    zone.zoomScaleX = 12;
    zone.zoomScaleY = 2.5f;
    zone.selectedLoopIdx = 2;
    zone.zleIdxDisplayed = 4;
    zone.grooveBoxID = 5;
    zone.jembaloMapPos = 6;
    zone.jembaloMapPosGrabStart = 7;
    zone.curEditorTab = -2;
    zone.lastPlayed = 0x0102030405060708ull;
    zone.zoneValue1 = 1.5f;
    zone.zoneValue2 = 2.5f;
    zone.zoneFlag = 1;
    zone.zoneValue3 = 9;
    zone.zoneValue4 = 3.5f;
    zone.zoneValue5 = 4.5f;
    // Must not be 1: reading turns zoneFlag off while this value is 1, and the flag set above
    // would then fail to come back.
    zone.zoneValue6 = 2;
    zone.userZone = 1;
    zone.userZoneOwner = 3;
    zone.quickBrowse.value = 0xBEEF;
    // Chosen to fit the fake's 1000 frames, with 100 + 200 = 300 and a crossfade shorter than the
    // loop, so that reading has nothing to clamp. It is also the one loop set here, which makes it
    // the first loop record in the bytes.
    BLoop& loop = *zone.loops.GetLoop(1);
    loop.mode = BLoop::kModeUntilRelease;
    loop.start = 100;
    loop.length = 200;
    loop.count = 2;
    loop.alternating = 1;
    loop.tune = 1.5f;
    loop.xfadeLength = 50;
    BZoneLevelEnv& envelope = *zone.GetLevelEnvelope(3);
    const BZoneEnvPoint points[3] = {{0, 0.0f, 0.1f}, {500, 1.0f, -0.2f}, {999, 0.5f, 0.0f}};
    ASSERT_TRUE(envelope.SetPoints(points, 3));
    envelope.target = 2;
    envelope.parameterId = FirstNamedKind();
    envelope.loopOn = 1;
    envelope.loopStart = 10;
    envelope.loopLength = 20;
    envelope.firstFlag = 0;
    envelope.envelopeByte = 4;
    zone.slices = {{100, 0.25f, 1}, {400, 0.5f, 2}};
    zone.slices.SetHeaderValue(17);
}

// Leaves the sample out; tests that load one compare the pooled item themselves. Floats are
// compared exactly, as storing them must not round them.
void ExpectSameZone(const BZone& a, const BZone& b)
{
    EXPECT_EQ(a.sampleStart, b.sampleStart);
    EXPECT_EQ(a.sampleEnd, b.sampleEnd);
    EXPECT_EQ(a.sampleStartModRange, b.sampleStartModRange);
    EXPECT_EQ(a.lowVelocity, b.lowVelocity);
    EXPECT_EQ(a.highVelocity, b.highVelocity);
    EXPECT_EQ(a.lowKey, b.lowKey);
    EXPECT_EQ(a.highKey, b.highKey);
    EXPECT_EQ(a.fadeLowVelo, b.fadeLowVelo);
    EXPECT_EQ(a.fadeHighVelo, b.fadeHighVelo);
    EXPECT_EQ(a.fadeLowKey, b.fadeLowKey);
    EXPECT_EQ(a.fadeHighKey, b.fadeHighKey);
    EXPECT_EQ(a.rootKey, b.rootKey);
    EXPECT_EQ(a.zoneVolume, b.zoneVolume);
    EXPECT_EQ(a.zonePan, b.zonePan);
    EXPECT_EQ(a.zoneTune, b.zoneTune);
    EXPECT_EQ(a.morphGroupIdx, b.morphGroupIdx);
    EXPECT_EQ(a.gridMode, b.gridMode);
    EXPECT_EQ(a.fixedUnitNum, b.fixedUnitNum);
    EXPECT_EQ(a.fixedUnitDenom, b.fixedUnitDenom);
    EXPECT_EQ(a.measureNum, b.measureNum);
    EXPECT_EQ(a.measureDenom, b.measureDenom);
    EXPECT_EQ(a.tempoScaling, b.tempoScaling);
    EXPECT_EQ(a.slicerSens, b.slicerSens);
    EXPECT_EQ(a.isReferenceZone, b.isReferenceZone);
    EXPECT_EQ(a.selected, b.selected);
    EXPECT_EQ(a.zoomScaleX, b.zoomScaleX);
    EXPECT_EQ(a.zoomScaleY, b.zoomScaleY);
    EXPECT_EQ(a.selectedLoopIdx, b.selectedLoopIdx);
    EXPECT_EQ(a.zleIdxDisplayed, b.zleIdxDisplayed);
    EXPECT_EQ(a.grooveBoxID, b.grooveBoxID);
    EXPECT_EQ(a.jembaloMapPos, b.jembaloMapPos);
    EXPECT_EQ(a.jembaloMapPosGrabStart, b.jembaloMapPosGrabStart);
    EXPECT_EQ(a.curEditorTab, b.curEditorTab);
    EXPECT_EQ(a.lastPlayed, b.lastPlayed);
    EXPECT_EQ(a.zoneValue1, b.zoneValue1);
    EXPECT_EQ(a.zoneValue2, b.zoneValue2);
    EXPECT_EQ(a.zoneFlag, b.zoneFlag);
    EXPECT_EQ(a.zoneValue3, b.zoneValue3);
    EXPECT_EQ(a.zoneValue4, b.zoneValue4);
    EXPECT_EQ(a.zoneValue5, b.zoneValue5);
    EXPECT_EQ(a.zoneValue6, b.zoneValue6);
    EXPECT_EQ(a.userZone, b.userZone);
    EXPECT_EQ(a.userZoneOwner, b.userZoneOwner);
    EXPECT_EQ(a.quickBrowse.value, b.quickBrowse.value);
    for (int32_t i = 0; i < BLoopArray::kLoopCount; ++i) {
        const BLoop& x = *a.loops.GetLoop(i);
        const BLoop& y = *b.loops.GetLoop(i);
        EXPECT_EQ(x.mode, y.mode) << i;
        EXPECT_EQ(x.start, y.start) << i;
        EXPECT_EQ(x.length, y.length) << i;
        EXPECT_EQ(x.count, y.count) << i;
        EXPECT_EQ(x.alternating, y.alternating) << i;
        EXPECT_EQ(x.tune, y.tune) << i;
        EXPECT_EQ(x.xfadeLength, y.xfadeLength) << i;
    }
    for (int32_t i = 0; i < BZone::kLevelEnvelopes; ++i) {
        const BZoneLevelEnv& x = a.levelEnvelopes[i];
        const BZoneLevelEnv& y = b.levelEnvelopes[i];
        // Stops on a mismatch, because the point comparison below uses the first envelope's count
        // for both.
        ASSERT_EQ(x.pointCount, y.pointCount) << i;
        EXPECT_EQ(x.target, y.target) << i;
        // For an envelope without points just the count and the target have to agree; its other
        // settings are not compared.
        if (x.pointCount == 0)
            continue;
        EXPECT_EQ(x.parameterId, y.parameterId);
        EXPECT_EQ(x.loopOn, y.loopOn);
        EXPECT_EQ(x.loopStart, y.loopStart);
        EXPECT_EQ(x.loopLength, y.loopLength);
        EXPECT_EQ(x.firstFlag, y.firstFlag);
        EXPECT_EQ(x.envelopeByte, y.envelopeByte);
        EXPECT_EQ(std::memcmp(x.points, y.points, sizeof(BZoneEnvPoint) * size_t(x.pointCount)), 0);
    }
    ASSERT_EQ(a.slices.size(), b.slices.size());
    for (size_t i = 0; i < a.slices.size(); ++i) {
        EXPECT_EQ(a.slices[i].position, b.slices[i].position);
        EXPECT_EQ(a.slices[i].value, b.slices[i].value);
        EXPECT_EQ(a.slices[i].flags, b.slices[i].flags);
    }
    EXPECT_EQ(a.slices.GetHeaderValue(), b.slices.GetHeaderValue());
}

class ZoneChunks : public ChunkTest {
protected:
    // Zones declared in a test body are destroyed before TearDown runs, so an item still in the
    // pool means that some user was not released. The count is taken first, before the base class
    // removes the file access and ends the engine test.
    void TearDown() override
    {
        // Every test leaves the pool as it found it.
        EXPECT_EQ(BSamplePool::Get().GetItemCount(), 0);
        ChunkTest::TearDown();
    }
};

TEST_F(ZoneChunks, RoundTripsFieldByFieldAndSharesThePooledSample)
{
    const BPath path = PathOf("/samples/cello.wav");
    {
        // The inner block ends the life of both zones before the pool is counted at the end.
        BZone zone;
        FillZone(zone);
        ASSERT_EQ(LoadZoneSample(nullptr, nullptr, zone, path, false, true, nullptr, nullptr, true), 0);
        ASSERT_TRUE(zone.HasSample());
        zone.GetSample()->sampleMark = 1;
        const Bytes bytes = Write(zone);
        ASSERT_EQ(writer->GetSampleTable().size(), 1u);
        EXPECT_TRUE(writer->GetSampleTable()[0].path == path);
        PassFileTables();

        BZone back;
        Read(back, bytes);
        ExpectSameZone(zone, back);
        // One file, one pooled sample for both zones.
        EXPECT_EQ(back.GetSample(), zone.GetSample());
        EXPECT_EQ(BSamplePool::Get().GetItemCount(), 1);
        EXPECT_EQ(zone.GetSample()->users.GetCount(), 2);
        // Both zones hold the same item, so this shows that reading did not clear the mark set
        // before writing.
        EXPECT_EQ(back.GetSample()->sampleMark, 1);
        // One header read for two zones: the second was served from the pool without going to the
        // file again.
        EXPECT_EQ(access.headers, 1);

        // A new writer starts with an empty file table, as the first one did, so the sample's
        // reference can come out with the same index and the bytes can match.
        writer = PatchStreamContext::ForWriting(nullptr, BPath(), 0, 0, PatchStreamContext::kPathUnchanged);
        EXPECT_EQ(Write(back), bytes);
    }
    // Both zones gone: the sample went with the last of them.
    EXPECT_EQ(BSamplePool::Get().GetItemCount(), 0);
    EXPECT_EQ(BSamplePool::Get().GetMemoryTotal(), 0u);
}

TEST_F(ZoneChunks, ZoneWithoutSampleStoresNoReference)
{
    BZone zone;
    FillZone(zone);
    const Bytes bytes = Write(zone);
    EXPECT_EQ(zone.hasSampleMark, 0);
    EXPECT_TRUE(writer->GetSampleTable().empty());
    // Loops chunk and quick-browse chunk only: no sample chunk.
    const Sections parts = Split(bytes);
    // The first chunk holds the loops: 6 head bytes plus the body length stored at offset 2.
    const size_t loops = 6 + U32At(parts.child, 2);
    // The quick-browse chunk takes 13 bytes: 6 for the chunk head, 3 for the flag and version of
    // its record and 4 for the value. An equal size leaves no room for a sample chunk.
    EXPECT_EQ(parts.child.size(), loops + 6 + 3 + 4);

    BZone back;
    // The file tables are not passed over here, as a zone without a sample has no index to look
    // up.
    Read(back, bytes);
    EXPECT_FALSE(back.HasSample());
    EXPECT_EQ(back.hasSampleMark, 0);
    EXPECT_EQ(back.userZone, 1);
    EXPECT_EQ(back.lowKey, 36);
}

TEST_F(ZoneChunks, SampleWindowAndLoopsAreClampedToTheSample)
{
    const BPath path = PathOf("/samples/short.wav");
    BZone zone;
    FillZone(zone);
    ASSERT_EQ(LoadZoneSample(nullptr, nullptr, zone, path, false, true, nullptr, nullptr, true), 0);
    // Set after the load, so the load has no chance to alter them. A start before the sample and
    // an end past it are both expected to become 0, where a wrong range or count would make the
    // read fail.
    zone.sampleStart = -10;
    zone.sampleEnd = 5;
    BLoop& loop = *zone.loops.GetLoop(1);
    // From frame 900 just 1000 - 900 = 100 frames are left, so the length of 400 and the crossfade
    // of 300 both shrink to 100.
    loop.start = 900;
    loop.length = 400;  // past the sample's 1000 frames
    loop.xfadeLength = 300;
    BLoop& outside = *zone.loops.GetLoop(2);
    outside.mode = BLoop::kModeOneShot;
    // This loop starts past the last frame, so nothing of it can be kept: it is switched off
    // instead of shortened, and the zone still loads.
    outside.start = 5000;
    outside.length = 10;
    const Bytes bytes = Write(zone);
    PassFileTables();

    BZone back;
    Read(back, bytes);
    EXPECT_EQ(back.sampleStart, 0);
    EXPECT_EQ(back.sampleEnd, 0);
    EXPECT_EQ(back.loops.GetLoop(1)->length, 100);
    EXPECT_EQ(back.loops.GetLoop(1)->xfadeLength, 100);
    EXPECT_EQ(back.loops.GetLoop(1)->liveLength, 100);
    EXPECT_EQ(back.loops.GetLoop(2)->mode, BLoop::kModeNone);
}

TEST_F(ZoneChunks, OlderVersionsReadWithTheirDefaults)
{
    BZone zone;
    FillZone(zone);
    zone.slices.clear();
    const BPath path = PathOf("/samples/old.wav");
    ASSERT_EQ(LoadZoneSample(nullptr, nullptr, zone, path, false, true, nullptr, nullptr, true), 0);
    const Sections current = Split(Write(zone));
    PassFileTables();

    // Main tail: values 1 and 2 (8), flag and values 3-5 (13), value 6 (4),
    // then the unique id (4).
    const size_t tail = current.main.size() - 29;
    // Extra: 42 bytes of mapping, then user-zone mark, has-sample flag and
    // owner (6), then the reference.
    const size_t quickBrowseAt = 6 + U32At(current.child, 2);
    // Version 150 is left out on purpose: the end of the test expects it to be refused, although
    // 149 and 151 are read.
    for (uint16_t version : {146, 147, 148, 149, 151, 152, 153, 154}) {
        SCOPED_TRACE(version);
        Sections old = current;
        // Counts the tail bytes kept in front of the unique id: all 25 from version 153, 21
        // without value 6, 8 with values 1 and 2 alone, none before 147. For version 148, 17 bytes
        // are cut and the id follows value 2.
        size_t keep = 25;
        if (version < 153)
            keep = 21;
        if (version < 149)
            keep = 8;
        if (version < 147)
            keep = 0;
        old.main = Cut(current.main, tail + keep, 25 - keep);
        if (version < 154)
            old.extra = Cut(current.extra, 42, 6);
        if (version < 150) {
            // The container offset follows the audio offset.
            const Bytes offset = {0, 0, 0, 0};
            // The 6 user-zone bytes have already been cut for these versions, so the reference
            // starts at 42 and the offset goes in 21 bytes further on. Inserting before the cut
            // would need a different position.
            old.extra.insert(old.extra.begin() + 42 + 21, offset.begin(), offset.end());
        }
        // Removes the whole 13-byte quick-browse chunk, head included; the sample chunk behind it
        // moves up to follow the loops.
        if (version < 152)
            old.child = Cut(current.child, quickBrowseAt, 13);

        BZone back;
        Read(back, Join(old, version));
        EXPECT_EQ(back.storedVersion, version);
        EXPECT_EQ(back.zoneValue1, version >= 147 ? 1.5f : 0.0f);
        EXPECT_EQ(back.zoneValue3, version >= 149 ? 9 : 0);
        // Where the version does not store value 6 it defaults to 1. That is why versions 149 to
        // 152 lose the flag, even though their bytes still carry it as 1.
        EXPECT_EQ(back.zoneValue6, version >= 153 ? 2 : 1);
        EXPECT_EQ(back.zoneFlag, version >= 153 ? 1 : 0);  // forced off while value 6 is 1
        EXPECT_EQ(back.userZone, version >= 154 ? 1 : 0);
        EXPECT_EQ(back.userZoneOwner, version >= 154 ? 3 : -1);
        EXPECT_EQ(back.quickBrowse.value, version >= 152 ? 0xBEEFu : 0u);
        // The original zone is still alive, so the reader finds its item in the pool, whatever the
        // version of the record.
        EXPECT_EQ(back.GetSample(), zone.GetSample());
        EXPECT_EQ(back.highKey, 48);
        EXPECT_EQ(back.loops.GetLoop(1)->mode, BLoop::kModeUntilRelease);
    }
    BZone back;
    OV::GP::MemoryStream in;
    const Bytes bytes = Join(current, 150);
    ASSERT_TRUE(in.openConstBuffer(bytes.data(), bytes.size()));
    EXPECT_THROW(SER::ReadSerializable(in, back, reader.get()), SER::BUnknownVersion);
}

TEST_F(ZoneChunks, CorruptReferencesRangesLoopsAndCountsAreRefused)
{
    BZone zone;
    FillZone(zone);
    ASSERT_EQ(LoadZoneSample(nullptr, nullptr, zone, PathOf("/samples/x.wav"), false, true, nullptr, nullptr, true), 0);
    const Sections current = Split(Write(zone));
    PassFileTables();

    // The pointer to member picks the section a case damages, so one loop can serve all three
    // sections.
    struct Case {
        const char* what;
        Bytes Sections::*part;
        size_t at;
        Bytes value;
    };
    // Extra section: ranges at 12.., reference at 48, frames of the record
    // at 48 + 13. Child: loop mask at 6, loop 1 record (3 head bytes) after it.
    const Case cases[] = {
        {"file index past the table", &Sections::extra, 48, {1, 0, 0, 0}},
        {"high key 200", &Sections::extra, 18, {200, 0}},
        {"low velocity above high", &Sections::extra, 12, {100, 0}},
        {"negative frame count", &Sections::extra, 48 + 13, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"negative loop start", &Sections::child, 7 + 3 + 4, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"loop mode code 7", &Sections::child, 7 + 3, {7, 0, 0, 0}},
        {"grid mode 3", &Sections::main, 4, {3, 0, 0, 0}},
    };
    // Most values are wrong by themselves, two only in context: file index 1 is past a table with
    // one entry, and a low velocity of 100 exceeds the stored high velocity of 90. The loop
    // offsets add chunk head 6, mask 1 and record head 3, then 4 more for the mode when the start
    // is meant.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sections bad = current;
        Bytes& part = bad.*(c.part);
        std::memcpy(part.data() + c.at, c.value.data(), c.value.size());
        BZone back;
        EXPECT_THROW(Read(back, Join(bad, BZone::kVersion)), SER::BWrongValue);
        // A refused read may leave the zone with no sample or with the shared one, but not with
        // another pool item.
        EXPECT_FALSE(back.HasSample() && back.GetSample() != zone.GetSample());
    }
    // A slice count the chunk cannot hold.
    {
        Sections bad = current;
        // Skips the loops chunk and the 13 bytes of the quick-browse chunk to reach the sample
        // chunk.
        const size_t sampleAt = 6 + U32At(bad.child, 2) + 13;
        // Sample chunk head 6, record 3 + mark 1 + path index 4, then the count.
        const size_t countAt = sampleAt + 6 + 8;
        // Reads as 0x0FFFFFFF, about 268 million slices, far more than the chunk has bytes for.
        const Bytes huge = {0xFF, 0xFF, 0xFF, 0x0F};
        std::memcpy(bad.child.data() + countAt, huge.data(), 4);
        BZone back;
        EXPECT_ANY_THROW(Read(back, Join(bad, BZone::kVersion)));
    }
    // An envelope with a point count past the data.
    {
        BZone other;
        BZoneLevelEnv& envelope = *other.GetLevelEnvelope(0);
        const BZoneEnvPoint point{0, 1.0f, 0.0f};
        ASSERT_TRUE(envelope.SetPoints(&point, 1));
        envelope.target = 1;
        Bytes body = Split(Write(other)).main;
        // Main: 56 fixed bytes, 2 mask bytes, record head 3, then the body:
        // present 1, target 2, values 8, flags 2, name (4 + n), byte, count.
        const size_t nameAt = 56 + 2 + 3 + 1 + 2 + 8 + 2;
        // The name's length is read from the bytes because it depends on which kind is registered.
        // The fixed parts add up to 74, so a 5-character name puts the count at 74 + 4 + 5 + 1 =
        // 84.
        const size_t countAt = nameAt + 4 + U32At(body, nameAt) + 1;
        // Covers a negative count and two large ones, while the data holds a single point.
        for (int16_t count : {int16_t(-1), int16_t(32001), int16_t(30000)}) {
            Bytes bad = body;
            std::memcpy(bad.data() + countAt, &count, 2);
            OV::GP::MemoryStream in;
            ASSERT_TRUE(in.openConstBuffer(bad.data(), bad.size()));
            BZone back;
            // Calls the section reader directly, because these bytes are a bare main section
            // without record head or length.
            EXPECT_ANY_THROW(back.ReadMainSection(in, BZone::kVersion, reader.get())) << count;
            // After a failed read the envelope must be empty, not left with a count its points do
            // not match.
            EXPECT_EQ(back.GetLevelEnvelope(0)->pointCount, 0);
        }
    }
}

TEST_F(ZoneChunks, UnloadableSampleAsksAndANoStopsTheLoad)
{
    BZone zone;
    FillZone(zone);
    const BPath bad = PathOf("/samples/bad.wav");
    std::string asked;
    int32_t answer = OV::GP::kButtonYes;
    // Captures answer by reference, so changing the variable later changes the reply without
    // installing a new handler.
    OV::GP::setMessageBoxHandler([&](std::string_view text, int32_t, int32_t, int32_t, const char*) {
        asked = std::string(text);
        return answer;
    });
    // Answering yes means going on without the sample: the result is a failure for this zone but
    // not an abort. The question shows the file name without its folder.
    EXPECT_EQ(LoadZoneSample(nullptr, nullptr, zone, bad, false, true, nullptr, nullptr, true),
              BEngine::kZoneSampleFailed);
    EXPECT_EQ(asked, "ERROR: could not load sample (unsupported format)\n\nbad.wav\n\nContinue loading?");
    EXPECT_FALSE(zone.HasSample());

    answer = OV::GP::kButtonNo;
    // The same failure with the answer no gives a different result, which lets the caller stop
    // loading altogether.
    EXPECT_EQ(LoadZoneSample(nullptr, nullptr, zone, bad, false, true, nullptr, nullptr, true),
              BEngine::kZoneSampleUserAbort);
    EXPECT_EQ(BSamplePool::Get().GetItemCount(), 0);
}

// ---------------------------------------------------------------- sample pool

using SamplePool = ZoneChunks;

TEST_F(SamplePool, ZonesOfOneFileShareOneItemPerStreamingSetting)
{
    BSamplePool& pool = BSamplePool::Get();
    const BPath path = PathOf("/samples/piano.wav");
    {
        BZone a, b, streamed;
        int32_t status = -1;
        ASSERT_TRUE(pool.AcquireSample(&a, path, nullptr, false, nullptr, &status));
        EXPECT_EQ(status, 0);
        // Taken after the first zone has its sample, so the next check sees just the second zone
        // joining the existing item, which counts as one change.
        const uint64_t counter = pool.GetChangeCounter();
        ASSERT_TRUE(pool.AcquireSample(&b, path, nullptr, false, nullptr, &status));
        EXPECT_EQ(pool.GetItemCount(), 1);
        EXPECT_EQ(a.GetSample(), b.GetSample());
        EXPECT_EQ(pool.GetChangeCounter(), counter + 1);
        EXPECT_EQ(access.loads, 1);
        // One copy of 1000 frames x 2 channels x 2 bytes, although two zones use it.
        EXPECT_EQ(pool.GetMemoryTotal(), 4000u);

        BSampleRequest request;
        request.SetDefaults();
        // The streaming setting is part of what identifies an item, so the same path gives a
        // second one beside the item loaded without streaming.
        request.streaming = 1;
        request.preloadSize = 8192;
        ASSERT_TRUE(pool.AcquireSample(&streamed, path, &request, false, nullptr, &status));
        EXPECT_NE(streamed.GetSample(), a.GetSample());
        EXPECT_EQ(pool.CountItems(path), 2);

        // Releasing one zone keeps the sample for the other.
        a.DetachSample();
        EXPECT_EQ(pool.CountItems(path), 2);
        // The remaining user is the second zone; the item goes when that zone is destroyed at the
        // end of the block.
        EXPECT_EQ(b.GetSample()->users.GetCount(), 1);
    }
    EXPECT_EQ(pool.GetItemCount(), 0);
}

TEST_F(SamplePool, FailuresLeaveThePoolUnchanged)
{
    BSamplePool& pool = BSamplePool::Get();
    BZone zone;
    int32_t status = -1;

    // The fake reports success for this name but an unknown type, so the refusal has to come from
    // the type.
    EXPECT_FALSE(pool.AcquireSample(&zone, PathOf("/s/bad.wav"), nullptr, false, nullptr, &status));
    EXPECT_EQ(status, BSamplePool::kStatusUnrecognised);

    BSampleRequest request;
    request.SetDefaults();
    // The .rx2 file is of a known type, but one the pool does not stream, so this fails for a
    // different reason than the file above.
    request.streaming = 1;
    EXPECT_FALSE(pool.AcquireSample(&zone, PathOf("/s/loop.rx2"), &request, false, nullptr, &status));
    EXPECT_EQ(status, BSamplePool::kStatusNoStreaming);

    BSamplePool::SetFileAccess(nullptr);
    EXPECT_FALSE(pool.AcquireSample(&zone, PathOf("/s/a.wav"), nullptr, false, nullptr, &status));
    EXPECT_EQ(status, BSamplePool::kStatusCannotOpen);
    // Put back before the memory case, which would otherwise fail for want of file access and
    // never get as far as the allocation.
    BSamplePool::SetFileAccess(&access);

    // No pool memory for a new item.
    ReleaseSampleMemory();
    EXPECT_FALSE(pool.AcquireSample(&zone, PathOf("/s/a.wav"), nullptr, false, nullptr, &status));
    EXPECT_EQ(status, BSamplePool::kStatusNoMemory);
    // Sample memory has to exist again before later tests load anything. Nothing was held in it
    // when it was released, since all the loads before had failed.
    ASSERT_EQ(InitSampleMemory(), 0);

    EXPECT_FALSE(zone.HasSample());
    EXPECT_EQ(pool.GetItemCount(), 0);
}

TEST_F(SamplePool, KnownDetailsAndADeferredLoadTouchNoFile)
{
    BSamplePool& pool = BSamplePool::Get();
    BZone zone;
    BSampleRequest request;
    request.SetDefaults();
    request.detailsKnown = 1;
    // Differs from the 1000 frames the fake would report, so finding 77 in the item proves that
    // the details came from the request.
    request.info.frameCount = 77;
    request.info.valid = 1;
    int32_t status = -1;
    ASSERT_TRUE(pool.AcquireSample(&zone, PathOf("/s/kept.aif"), &request, true, nullptr, &status));
    // No count is ever lowered, so a sum of 0 means none of the three was called. The sample type
    // checked next can then come from the file extension alone.
    EXPECT_EQ(access.headers + access.details + access.loads, 0);
    EXPECT_EQ(zone.GetSample()->sampleType, BSample::kFileAiff);
    EXPECT_EQ(zone.GetSample()->info.frameCount, 77);
    EXPECT_NE(zone.GetSample()->flags & BSample::kFlagInfoPresent, 0u);
    zone.DetachSample();
}

TEST_F(SamplePool, SuspendedUpdatesPurgeUnusedItemsAtTheEnd)
{
    BSamplePool& pool = BSamplePool::Get();
    // While updates are suspended, an item whose last zone has gone stays in the pool, so a later
    // zone in the same batch can take it up without another load.
    pool.SuspendUpdates(true);
    {
        BZone zone;
        ASSERT_TRUE(pool.AcquireSample(&zone, PathOf("/s/a.wav"), nullptr, false, nullptr, nullptr));
    }
    EXPECT_EQ(pool.GetItemCount(), 1);  // kept while the batch runs
    BZone again;
    ASSERT_TRUE(pool.AcquireSample(&again, PathOf("/s/a.wav"), nullptr, false, nullptr, nullptr));
    EXPECT_EQ(access.loads, 1);  // the kept item served the new zone
    {
        BZone other;
        ASSERT_TRUE(pool.AcquireSample(&other, PathOf("/s/b.wav"), nullptr, false, nullptr, nullptr));
    }
    // Ending the suspension removes items without users: b.wav goes, while a.wav stays because a
    // zone holds it again.
    pool.SuspendUpdates(false);
    EXPECT_EQ(pool.GetItemCount(), 1);
    // With updates running again, releasing the last user removes the item at once.
    again.DetachSample();
    EXPECT_EQ(pool.GetItemCount(), 0);
}

} // namespace

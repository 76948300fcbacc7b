/*
 * Loads patch files written on the spot into an engine and checks the result code, the messages
 * shown and what the rack holds afterwards. The files come from objects of a scratch engine,
 * serialized into a temporary folder, and a damage function can change the chunk's bytes before
 * the checksum is formed. A failed load has to leave the rack's instruments as they were, so such
 * tests fill slots first and compare afterwards. Message boxes go to a handler that records their
 * text and answers OK. Tests that change process-wide state put it back at their end.
 */
#include "formats/patch/LoadPatch.h"

#include "engine/core/BEngine.h"
#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BZone.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParSrcMode.h"
#include "formats/files/BFile.h"
#include "formats/files/BinPatchData.h"
#include "formats/files/UserFolders.h"
#include "formats/patch/BGroupCompleteSer.h"
#include "formats/patch/ConverterBridge.h"
#include "formats/patch/SamplePoolLoader.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeChunks.h"
#include "gp/MemoryStream.h"
#include "gp/MessageBox.h"
#include "testing/TempFolder.h"
#include "usagedata/UsageEvents.h"

#include "formats/patch/tests/PatchFileTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A program index is slot * 128 + entry, so 3 * 128 is the first program of slot 3. Files are
// written from scratch engines and loaded into engine_, which is created anew for each test.
class LoadPatchTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        engine_ = std::make_unique<BInstrument>(nullptr);
        // Answers each message box with OK and keeps its text in messages_, so that a test can
        // tell a silent failure from a reported one.
        OV::GP::setMessageBoxHandler([this](std::string_view text, int32_t, int32_t, int32_t, const char*) {
            messages_.emplace_back(text);
            return int32_t{OV::GP::kButtonOK};
        });
    }
    void TearDown() override
    {
        // The handler captures this fixture, so it is taken out before the fixture's members go.
        OV::GP::setMessageBoxHandler({});
        engine_.reset();
        EngineTest::TearDown();
    }

    BPath pathOf(const std::string& name) const
    {
        return BPath::FromFileSystemPath(folder_.path() / name);
    }

    // A patch file of the header kind whose body is the given object's chunk and
    // the file-reference table. damage may change the chunk's body (the bytes
    // after its id and length); the length follows the body, and the checksum
    // is that of what is written, so that the reader meets the damage itself.
    void WritePatch(const std::string& name, uint16_t headerKind, SER::BSerializable& object,
                    const std::function<void(Bytes&)>& damage = {})
    {
        OV::GP::MemoryStream chunk;
        ASSERT_TRUE(chunk.open(OV::GP::kModeUpdate, 4096, 2.0f));
        // One context serves the chunk and the table: the file references gathered while the
        // object is written are what WriteFileReferences puts behind the chunk, so a second
        // context would lose them.
        auto context = PatchStreamContext::ForWriting(engine_.get(), pathOf(name).GetFolder(), 0, 0,
                                                      PatchStreamContext::kPathUnchanged);
        SER::WriteChunk(chunk, object, context.get());
        // Two bytes of id and four of length, the same head that is written again below.
        constexpr size_t kHead = 6;
        const auto chunkSize = static_cast<size_t>(chunk.storage()->tell());
        ASSERT_GE(chunkSize, kHead);
        Bytes body(chunk.memory().data() + kHead, chunk.memory().data() + chunkSize);
        if (damage)
            damage(body);
        OV::GP::MemoryStream stream;
        ASSERT_TRUE(stream.open(OV::GP::kModeUpdate, 4096, 2.0f));
        stream.writeUInt16(object.GetChunkId());
        // The length is that of the changed body: one cut from 400 to 100 bytes is announced as
        // 100, so the reader runs out of data inside the object and not at the chunk's frame.
        stream.writeUInt32(static_cast<uint32_t>(body.size()));
        stream.writeBytes(body.data(), body.size());
        context->WriteFileReferences(stream);
        const auto size = static_cast<size_t>(stream.storage()->tell());
        BFile file;
        ASSERT_EQ(file.Open(pathOf(name), true, true, BFileBase::kAnyType, nullptr, nullptr), 0);
        BinPatchHeader header;
        header.Init();
        // Init comes first and the kind is set over it, which lets a test write a kind that does
        // not match the file extension.
        header.SetU16(BinPatchHeader::kOffsetKind, headerKind);
        ASSERT_TRUE(SER::WritePlainPatch(file, header, stream.memory().data(), size));
        file.Close();
    }

    // An instrument with a name, in a scratch engine, written as a file.
    void WriteInstrumentFile(const std::string& name, uint16_t headerKind, const std::string& instrumentName)
    {
        // The scratch engine lives only for the write; the program gets one group, which the first
        // load test counts.
        BInstrument scratch(nullptr);
        BProgram* program = scratch.GetRack()->CreateProgram(0);
        ASSERT_NE(program, nullptr);
        program->name = instrumentName;
        program->AddGroup();
        WritePatch(name, headerKind, *program);
    }

    Bytes Load(const std::string& name) const
    {
        std::ifstream in(folder_.path() / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    void Store(const std::string& name, const Bytes& bytes) const
    {
        std::ofstream out(folder_.path() / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    int32_t LoadQuiet(int32_t slot, const std::string& name, int32_t group = -1, bool merge = false)
    {
        // Quiet is the first flag after the path, merge the last. Group -1 means that no target
        // group is given.
        return LoadPatch(engine_.get(), slot, group, pathOf(name), true, false, false, false, merge, nullptr);
    }

    BBank* Rack() const { return engine_->GetRack(); }

    // An instrument named `name` placed directly into the slot.
    BProgram* Place(int32_t programIndex, const char* name)
    {
        BProgram* program = Rack()->CreateProgram(programIndex);
        program->name = name;
        return program;
    }

    testing_support::TempFolder folder_;
    std::unique_ptr<BInstrument> engine_;
    std::vector<std::string> messages_;
};

TEST_F(LoadPatchTest, InstrumentLoadsIntoTheGivenSlotAndTakesTheFileName)
{
    // The stored name is empty, so the loaded instrument takes the file name without its
    // extension. A stored name stays, as "withSample" does in the test of missing samples.
    WriteInstrumentFile("Strings.qzi", kHeaderKindInstrument, "");
    Place(3 * 128, "old");
    ASSERT_EQ(LoadQuiet(3 * 128, "Strings.qzi"), kLoadOk);
    BProgram* loaded = Rack()->GetProgram(3 * 128);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->name, "Strings");
    EXPECT_EQ(loaded->GetGroupCount(), 1);
    EXPECT_TRUE(messages_.empty());

    // Without a slot the first free container takes it.
    ASSERT_EQ(LoadQuiet(-1, "Strings.qzi"), kLoadOk);
    EXPECT_NE(Rack()->GetProgram(0), nullptr);
}

// Every failing file leaves the instrument that was in the slot, and the rack
// otherwise as it was.
TEST_F(LoadPatchTest, BadFilesLeaveTheSlotAsItWas)
{
    WriteInstrumentFile("good.qzi", kHeaderKindInstrument, "inside");
    const Bytes good = Load("good.qzi");
    // The damage below reaches 5 bytes from the end and 3 past the header, so the file has to be
    // longer than that.
    ASSERT_GT(good.size(), BinPatchHeader::kSize + 8);

    Bytes truncated(good.begin(), good.begin() + static_cast<long>(good.size() - 5));
    Store("truncated.qzi", truncated);
    Bytes flipped = good;
    // One bit changes while the stored checksum stays, unlike the damage WritePatch makes.
    flipped[BinPatchHeader::kSize + 3] ^= 0x10;
    Store("flipped.qzi", flipped);
    Store("headerOnly.qzi", Bytes(good.begin(), good.begin() + BinPatchHeader::kSize));
    Store("garbage.qzi", Bytes(300, 0xAB));
    Store("notes.txt", good);
    WriteInstrumentFile("wrongKind.qzi", kHeaderKindMulti, "inside");

    struct Case {
        const char* file;
        int32_t result;
        const char* message; // null: no message
    };
    const Case cases[] = {
        {"notes.txt", kLoadWrongType, "filetype not recognized"},
        {"wrongKind.qzi", kLoadWrongType, "This patch is corrupt and cannot be loaded."},
        {"truncated.qzi", kLoadCorrupt, "This patch is corrupt and cannot be loaded."},
        {"flipped.qzi", kLoadCorrupt, "This patch is corrupt and cannot be loaded."},
        {"headerOnly.qzi", kLoadCorrupt, "This patch is corrupt and cannot be loaded."},
        {"garbage.qzi", kLoadFailed, nullptr},
        {"missing.qzi", kLoadFailed, nullptr},
    };
    BProgram* old = Place(5 * 128, "old");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        messages_.clear();
        const int32_t result = LoadQuiet(5 * 128, c.file);
        // For a corrupt file either code is accepted, and the message is compared only when the
        // code is the one listed.
        if (c.result == kLoadCorrupt)
            EXPECT_TRUE(result == kLoadCorrupt || result == kLoadFailed) << result;
        else
            EXPECT_EQ(result, c.result);
        if (c.message != nullptr && result == c.result) {
            ASSERT_EQ(messages_.size(), 1u);
            EXPECT_EQ(messages_[0], c.message);
        }
        // The pointer is compared: the same object has to remain, not a copy rebuilt after the
        // failure. The count shows that no other slot received part of the file.
        EXPECT_EQ(Rack()->GetProgram(5 * 128), old);
        EXPECT_EQ(old->name, "old");
        EXPECT_EQ(Rack()->GetOccupiedSlotCount(), 1);
    }
}

TEST_F(LoadPatchTest, EarlyExitsChangeNothing)
{
    WriteInstrumentFile("a.qzi", kHeaderKindInstrument, "a");
    WriteInstrumentFile("g.qzg", kHeaderKindGroup, "a");
    // A group file needs a target group.
    Place(0, "target");
    EXPECT_EQ(LoadQuiet(0, "g.qzg", -1), kLoadFailed);
    EXPECT_EQ(Rack()->GetProgram(0)->name, "target");
    // A bank entry other than the first is refused without a message.
    WriteInstrumentFile("b.qzb", kHeaderKindBank, "a");
    // 129 is slot 1, entry 1: the second program of that slot.
    EXPECT_EQ(LoadQuiet(129, "b.qzb"), kLoadWrongType);
    EXPECT_TRUE(messages_.empty());
    // An empty path and a container path given directly cannot be loaded.
    EXPECT_EQ(LoadPatch(engine_.get(), 0, -1, BPath(), true, false, false, false, false, nullptr), kLoadNotLoadable);
    // A full rack gives 2.
    for (int32_t s = 1; s < BBank::kSlotCount; ++s)
        Place(s * 128, "x");
    // Slot 0 still holds "target" and the loop filled the rest, so a load without a given slot
    // finds nothing free.
    EXPECT_EQ(LoadQuiet(-1, "a.qzi"), kLoadNoFreeSlot);
    EXPECT_EQ(Rack()->GetOccupiedSlotCount(), BBank::kSlotCount);
}

TEST_F(LoadPatchTest, NewSlotGetsTheFirstUnusedMidiChannelOrOmni)
{
    WriteInstrumentFile("a.qzi", kHeaderKindInstrument, "a");
    const int32_t channels[] = {1, 2, 4};
    for (int32_t s = 0; s < 3; ++s) {
        Place(s * 128, "x");
        Rack()->slotNumbers[s] = static_cast<uint16_t>(channels[s]);
    }
    // A reference into the application settings shared by the whole process, hence the saved value
    // put back at the end.
    auto& assignment = BAppSettings::Get().midiChannelAssignment;
    const int32_t saved = assignment;
    assignment = 0;
    ASSERT_EQ(LoadQuiet(10 * 128, "a.qzi"), kLoadOk);
    // Channels 1, 2 and 4 are taken, so setting 0 gives the first gap, 3.
    EXPECT_EQ(Rack()->slotNumbers[10], 3);
    assignment = 1;
    ASSERT_EQ(LoadQuiet(11 * 128, "a.qzi"), kLoadOk);
    // Setting 1 gives 0, omni, although channel 5 would be free.
    EXPECT_EQ(Rack()->slotNumbers[11], 0);
    assignment = saved;
}

TEST_F(LoadPatchTest, MissingSamplesStopANonQuietLoadWithoutADialog)
{
    // The file names a sample that is not there: without a dialog to ask, the
    // load is cancelled and the slot keeps its instrument; a quiet load goes on.
    BInstrument scratch(nullptr);
    BProgram* program = scratch.GetRack()->CreateProgram(0);
    program->name = "withSample";
    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.open(OV::GP::kModeUpdate, 4096, 2.0f));
    auto context = PatchStreamContext::ForWriting(&scratch, pathOf("s.qzi").GetFolder(), 0, 0,
                                                  PatchStreamContext::kPathUnchanged);
    SER::WriteChunk(stream, *program, context.get());
    // AddSampleFile also writes to a stream; what it writes there is dropped, since only the entry
    // it leaves in the context's table is needed. WritePatch does not serve here, because it keeps
    // its context to itself.
    OV::GP::MemoryStream scratchRefs;
    ASSERT_TRUE(scratchRefs.open(OV::GP::kModeUpdate, 64, 2.0f));
    context->AddSampleFile(scratchRefs, pathOf("moved.wav"), 1000000, 0);
    context->WriteFileReferences(stream);
    const auto size = static_cast<size_t>(stream.storage()->tell());
    {
        // The braces end the BFile before LoadPatch opens the same path.
        BFile file;
        ASSERT_EQ(file.Open(pathOf("s.qzi"), true, true, BFileBase::kAnyType, nullptr, nullptr), 0);
        BinPatchHeader header;
        header.InitInstrument();
        ASSERT_TRUE(SER::WritePlainPatch(file, header, stream.memory().data(), size));
    }
    BProgram* old = Place(2 * 128, "old");
    EXPECT_EQ(LoadPatch(engine_.get(), 2 * 128, -1, pathOf("s.qzi"), false, false, false, false, false, nullptr),
              kLoadCancelled);
    EXPECT_EQ(Rack()->GetProgram(2 * 128), old);
    EXPECT_FALSE(GetSharedMissingFileTable().empty());

    EXPECT_EQ(LoadQuiet(2 * 128, "s.qzi"), kLoadOk);
    EXPECT_EQ(Rack()->GetProgram(2 * 128)->name, "withSample");
}

TEST_F(LoadPatchTest, MultiReplacesTheRackAndMergeFillsFreeSlots)
{
    {
        BInstrument scratch(nullptr);
        scratch.GetRack()->CreateProgram(0)->name = "one";
        scratch.GetRack()->CreateProgram(128)->name = "two";
        // The rack itself is the object written, so the file holds both instruments with their
        // slots.
        WritePatch("m.qzm", kHeaderKindMulti, *scratch.GetRack());
    }
    Place(0, "kept");
    // Slot 0 is kept, and the two instruments move on to the next free slots: "one" from 0 to 128,
    // "two" from 128 to 256.
    ASSERT_EQ(LoadQuiet(-1, "m.qzm", -1, true), kLoadOk);
    ASSERT_EQ(Rack()->GetOccupiedSlotCount(), 3);
    EXPECT_EQ(Rack()->GetProgram(0)->name, "kept");
    EXPECT_EQ(Rack()->GetProgram(128)->name, "one");
    EXPECT_EQ(Rack()->GetProgram(256)->name, "two");

    // Only one free slot left: the merge places what fits and says so.
    for (int32_t s = 3; s < BBank::kSlotCount - 1; ++s)
        Place(s * 128, "x");
    messages_.clear();
    // Two instruments for one free slot: one is placed and fills the rack, the other is left out,
    // and the result is not kLoadOk although the rack changed.
    EXPECT_EQ(LoadQuiet(-1, "m.qzm", -1, true), kLoadMergeNoSpace);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "not enough free space in the multi to load all merged instruments");
    EXPECT_EQ(Rack()->GetOccupiedSlotCount(), BBank::kSlotCount);
}

// A second multi load empties the rack (slots an earlier load sized included)
// and reads into it again.
TEST_F(LoadPatchTest, MultiLoadedAgainReplacesTheRack)
{
    {
        BInstrument scratch(nullptr);
        scratch.GetRack()->CreateProgram(0)->name = "one";
        scratch.GetRack()->CreateProgram(128)->name = "two";
        WritePatch("m.qzm", kHeaderKindMulti, *scratch.GetRack());
    }
    ASSERT_EQ(LoadQuiet(-1, "m.qzm"), kLoadOk);
    // Four more slots on top of the two loaded make six. Two after the next load show that the
    // rack was emptied and not merged into.
    for (int32_t s = 5; s < 9; ++s)
        Place(s * 128, "x");
    ASSERT_EQ(LoadQuiet(-1, "m.qzm"), kLoadOk);
    EXPECT_EQ(Rack()->GetOccupiedSlotCount(), 2);
    EXPECT_EQ(Rack()->GetProgram(0)->name, "one");
}

TEST_F(LoadPatchTest, AWrongKindMultiLeavesTheRackAlone)
{
    WriteInstrumentFile("notAMulti.qzm", kHeaderKindInstrument, "a");
    Place(0, "kept");
    EXPECT_EQ(LoadQuiet(-1, "notAMulti.qzm"), kLoadWrongType);
    ASSERT_NE(Rack()->GetProgram(0), nullptr);
    EXPECT_EQ(Rack()->GetProgram(0)->name, "kept");
}

// A multi whose checksum is right but whose chunk is damaged fails inside
// the read: the multi that was there comes back, instruments and rack values.
TEST_F(LoadPatchTest, AMultiThatFailsInsideItsChunkLeavesThePreviousMultiInPlace)
{
    {
        BInstrument scratch(nullptr);
        for (int32_t index : {0, 128, 5 * 128}) {
            BProgram* program = scratch.GetRack()->CreateProgram(index);
            ASSERT_NE(program, nullptr);
            program->name = "new " + std::to_string(index);
            program->AddGroup();
        }
        // Where the damage lands depends on what the chunk holds: no outputs.
        scratch.GetRack()->GetOutputConfiguration().ResetBusSlots();
        WritePatch("damaged.qzm", kHeaderKindMulti, *scratch.GetRack(), [](Bytes& body) {
            // Eight bytes of 0xFF from six tenths of the body on: in a body of 1000 bytes, bytes
            // 600 to 607.
            std::fill_n(body.begin() + static_cast<std::ptrdiff_t>(body.size() * 6 / 10), 8, uint8_t{0xFF});
        });
    }
    BProgram* first = Place(0, "first");
    first->AddGroup();
    // Entry 3 of slot 2, so that the restore is checked for a program that is not the first of its
    // slot.
    BProgram* second = Place(2 * 128 + 3, "second");
    // Values of the rack itself, which reading a multi replaces: they have to come back along with
    // the instruments.
    Rack()->slotNumbers[2] = 7;
    Rack()->slotSendLevels[2][1] = 0.25f;
    Rack()->masterTempo = 98000;
    Rack()->GetSoundInfo().soundName = "Live set";

    EXPECT_NE(LoadQuiet(-1, "damaged.qzm"), kLoadOk);
    EXPECT_EQ(Rack()->GetOccupiedSlotCount(), 2);
    ASSERT_EQ(Rack()->GetProgram(0), first);
    ASSERT_EQ(Rack()->GetProgram(2 * 128 + 3), second);
    EXPECT_EQ(first->name, "first");
    EXPECT_EQ(first->GetGroupCount(), 1);
    EXPECT_EQ(second->name, "second");
    EXPECT_EQ(Rack()->slotNumbers[2], 7);
    EXPECT_EQ(Rack()->slotSendLevels[2][1], 0.25f);
    EXPECT_EQ(Rack()->masterTempo, 98000);
    EXPECT_EQ(Rack()->GetSoundInfo().soundName, "Live set");
}

// An instrument of two groups, each with two zones on real WAV files.
BProgram* BuildTwoGroupInstrument(BEngine& engine, const std::filesystem::path& folder, int32_t index,
                                  const std::string& name)
{
    BProgram* program = engine.GetRack()->CreateProgram(index);
    // ASSERT needs a function without a return value, so a failure is handed to the caller as
    // null.
    if (program == nullptr)
        return nullptr;
    program->name = name;
    for (int32_t g = 0; g < 2; ++g) {
        program->AddGroup();
        BGroup* group = program->GetGroup(g);
        group->name = name + " " + std::to_string(g);
        // 0.3 for the first group and 0.5 for the second, so that an exchange of groups would show
        // in the bytes.
        group->volume = 0.3f + 0.2f * float(g);
        group->tune = 1.25f;
        for (int32_t z = 0; z < 2; ++z) {
            BZone* zone = program->GetZone(program->AddZone(g));
            // Zone 0 covers keys 36 to 47 with root 40, zone 1 keys 48 to 59 with root 52. AddZone
            // returned the index in the whole program, not in the group, which is what GetZone
            // takes.
            zone->lowKey = int16_t(36 + 12 * z);
            zone->highKey = int16_t(47 + 12 * z);
            zone->rootKey = int16_t(40 + 12 * z);
            zone->zoneVolume = 0.7f;
            const BPath sample = BPath::FromFileSystemPath(folder / (z == 0 ? "low.wav" : "high.wav"));
            EXPECT_EQ(LoadZoneSample(nullptr, nullptr, *zone, sample, false, true, nullptr, nullptr, true), 0);
        }
    }
    return program;
}

// A group file damaged anywhere inside its chunk (cut short, or a byte
// changed) either loads or leaves the target group as it was, to the byte,
// and the rest of the instrument with it.
TEST_F(LoadPatchTest, ADamagedGroupFileLeavesTheTargetGroupAsItWas)
{
    InstallSamplePoolLoader();
    folder_.write("low.wav", Pcm16WavBytes(1200, 1, 44100, [](int i, int) { return (i * 37) % 20000 - 10000; }));
    folder_.write("high.wav", Pcm16WavBytes(900, 2, 48000, [](int i, int c) { return (i * 53 + c) % 16000 - 8000; }));
    const std::filesystem::path folder = folder_.path();
    BInstrument scratch(nullptr);
    BProgram* source = BuildTwoGroupInstrument(scratch, folder, 0, "file");
    ASSERT_NE(source, nullptr);
    BGroupCompleteSer sourceGroup(source, 0);

    // Serializes one group with its zones in memory. Folder and context values are the same on
    // each call, so an unchanged group gives equal bytes, and the comparison covers whatever a
    // group file stores without naming the fields.
    auto bytesOf = [this](BProgram& program, int32_t group) {
        OV::GP::MemoryStream stream;
        EXPECT_TRUE(stream.open(OV::GP::kModeUpdate, 4096, 2.0f));
        auto context = PatchStreamContext::ForWriting(engine_.get(), pathOf("x").GetFolder(), 0, 0,
                                                      PatchStreamContext::kPathUnchanged);
        BGroupCompleteSer wrapper(&program, group);
        SER::WriteSerializable(stream, wrapper, context.get());
        return Bytes(stream.memory().data(), stream.memory().data() + stream.storage()->tell());
    };
    BProgram* target = BuildTwoGroupInstrument(*engine_, folder, 0, "target");
    ASSERT_NE(target, nullptr);
    const Bytes before[2] = {bytesOf(*target, 0), bytesOf(*target, 1)};

    std::vector<std::function<void(Bytes&)>> damages;
    size_t size = 0;
    // This damage changes nothing; it only notes the body's size, from which the cuts and
    // positions below are taken.
    WritePatch("group.qzg", kHeaderKindGroup, sourceGroup, [&size](Bytes& body) { size = body.size(); });
    ASSERT_GT(size, 200u);
    // 39 cuts, at 1/40 to 39/40 of the body: with 400 bytes at 10, 20 and so on up to 390. The
    // number is captured by value, as the function runs later.
    for (size_t i = 1; i < 40; ++i)
        damages.push_back([cut = size * i / 40](Bytes& body) { body.resize(cut); });
    // Another 120 cases, each with the bits of one byte inverted, spread evenly from the first
    // byte on. The size check above keeps the positions apart.
    for (size_t i = 0; i < 120; ++i)
        damages.push_back([at = size * i / 120](Bytes& body) { body[at] = uint8_t(body[at] ^ 0xFF); });

    int32_t failed = 0;
    for (size_t d = 0; d < damages.size(); ++d) {
        SCOPED_TRACE("damage " + std::to_string(d));
        WritePatch("group.qzg", kHeaderKindGroup, sourceGroup, damages[d]);
        if (LoadQuiet(0, "group.qzg", 1) == kLoadOk) {
            // The damage hit a value the reader takes: start again from the original.
            Rack()->RemoveProgram(0);
            // A successful load has changed the group, and removing the program ended the old
            // pointer, so target is set anew. The bytes in before still apply, as the same
            // instrument is built again.
            target = BuildTwoGroupInstrument(*engine_, folder, 0, "target");
            ASSERT_NE(target, nullptr);
            continue;
        }
        ++failed;
        ASSERT_EQ(Rack()->GetProgram(0), target);
        ASSERT_EQ(target->GetGroupCount(), 2);
        EXPECT_EQ(target->GetZoneCount(), 4);
        EXPECT_TRUE(bytesOf(*target, 1) == before[1]);
        EXPECT_TRUE(bytesOf(*target, 0) == before[0]);
    }
    // The cuts are 39, so at least one of the inverted bytes must have been refused too.
    EXPECT_GT(failed, 39);

    // The whole file replaces the group (the zones it had stay with it); the
    // group keeps its mute, solo, channel and output.
    target->GetGroup(1)->muted = 1;
    target->GetGroup(1)->midiChannel = 3;
    WritePatch("group.qzg", kHeaderKindGroup, sourceGroup);
    ASSERT_EQ(LoadQuiet(0, "group.qzg", 1), kLoadOk);
    ASSERT_EQ(Rack()->GetProgram(0), target);
    ASSERT_EQ(target->GetGroupCount(), 2);
    EXPECT_EQ(target->GetGroup(1)->name, "file 0");
    EXPECT_EQ(target->GetGroup(1)->muted, 1);
    EXPECT_EQ(target->GetGroup(1)->midiChannel, 3);
    // 4 zones before and 2 from the file make 6. Group 1 then has its own two and the two read.
    ASSERT_EQ(target->GetZoneCount(), 6);
    EXPECT_EQ(target->GetGroup(1)->zoneCount, 4);
    for (int32_t z = 4; z < 6; ++z) {
        // In the file these zones belonged to group 0; here they must point to the group they were
        // loaded into.
        EXPECT_EQ(target->GetZone(z)->groupIndex, 1);
        EXPECT_TRUE(target->GetZone(z)->HasSample());
    }
    EXPECT_EQ(target->GetGroup(0)->name, "target 0");
    EXPECT_EQ(target->GetGroup(0)->zoneCount, 2);
}

// While an instrument or a group is read, the readers look at what is being
// read, not at the instrument in the slot: a group that streams from disk
// plays from memory exactly when its own zones play a file the streamer
// cannot read ("tone.snd" holds WAV data under a name it does not read).
TEST_F(LoadPatchTest, StreamingGroupsAreJudgedByTheZonesReadWithThem)
{
    InstallSamplePoolLoader();
    const std::string wav = Pcm16WavBytes(800, 1, 44100, [](int i, int) { return (i * 41) % 18000 - 9000; });
    folder_.write("tone.wav", wav);
    folder_.write("tone.snd", wav);
    auto build = [this](BEngine& engine, const char* sample, bool streaming) {
        BProgram* program = engine.GetRack()->CreateProgram(0);
        EXPECT_NE(program, nullptr);
        program->AddGroup();
        program->GetGroup(0)->sourceMode.sourceMode = streaming ? BParSrcMode::kDFD : BParSrcMode::kSampler;
        BZone* zone = program->GetZone(program->AddZone(0));
        EXPECT_EQ(LoadZoneSample(nullptr, nullptr, *zone, pathOf(sample), false, true, nullptr, nullptr, true), 0);
        return program;
    };
    struct Case {
        const char* file;
        const char* inSlot; // the sample the instrument in the slot plays
        const char* inFile; // the sample the streaming group of the file plays
        int32_t mode;
    } cases[] = {
        {"streaming.qzi", "tone.snd", "tone.wav", BParSrcMode::kDFD},
        {"streaming.qzi", "tone.wav", "tone.snd", BParSrcMode::kSampler},
        {"streaming.qzg", "tone.wav", "tone.snd", BParSrcMode::kSampler},
        // The group keeps the zones it had, and one of them plays the .snd file.
        {"streaming.qzg", "tone.snd", "tone.wav", BParSrcMode::kSampler},
    };
    // The instrument in the slot is built without streaming, so kDFD in the first case has to come
    // from the file. There the .snd in the slot does not count, since an instrument load replaces
    // it; in the last case it does, since the group keeps its old zone beside the new one.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " playing " + c.inFile + " over " + c.inSlot);
        {
            BInstrument scratch(nullptr);
            BProgram* source = build(scratch, c.inFile, true);
            BGroupCompleteSer group(source, 0);
            if (std::string(c.file).ends_with(".qzi"))
                WritePatch(c.file, kHeaderKindInstrument, *source);
            else
                WritePatch(c.file, kHeaderKindGroup, group);
        }
        // Each case starts from a slot built anew, as the load before has replaced or extended
        // what was there.
        Rack()->RemoveProgram(0);
        build(*engine_, c.inSlot, false);
        ASSERT_EQ(LoadQuiet(0, c.file, 0), kLoadOk);
        EXPECT_EQ(Rack()->GetProgram(0)->GetGroup(0)->sourceMode.sourceMode, c.mode);
    }
}

// An instrument file that fails after its effects were read leaves the
// instrument in the slot untouched, its effect marker too.
TEST_F(LoadPatchTest, AFailedInstrumentReadLeavesTheInstrumentInTheSlotAlone)
{
    {
        BInstrument scratch(nullptr);
        BProgram* source = scratch.GetRack()->CreateProgram(0);
        ASSERT_NE(source, nullptr);
        source->AddGroup();
        // An effect that the reader takes in before it meets the cut, so there is something that
        // could have spilled into the slot's instrument.
        BParFX* effect = source->GetMainBus().effects.ResetSlot(0);
        ASSERT_NE(effect, nullptr);
        effect->effectType = BParFX::kFBComp;
        effect->fbComp.option568 = true;
        // Cut inside the group list, behind the effects.
        WritePatch("cut.qzi", kHeaderKindInstrument, *source, [](Bytes& body) { body.resize(body.size() - 12); });
    }
    BProgram* old = Place(0, "old");
    old->effectMarker = 1;
    EXPECT_EQ(LoadQuiet(0, "cut.qzi"), kLoadCorrupt);
    ASSERT_EQ(Rack()->GetProgram(0), old);
    EXPECT_EQ(old->effectMarker, 1);
}

TEST_F(LoadPatchTest, ForeignItemWithoutConverterGivesTheConversionMessage)
{
    const std::string saved = std::getenv("XDG_DATA_HOME") != nullptr ? std::getenv("XDG_DATA_HOME") : "";
    // Points the user data folder at the temporary folder. ForgetUserFolders drops what was looked
    // up before, so that call follows each change of the variable, here and at the end.
    setenv("XDG_DATA_HOME", folder_.path().string().c_str(), 1);
    ForgetUserFolders();
    EXPECT_FALSE(LoadConverterLibrary());
    EXPECT_FALSE(IsConverterAvailable());

    TConvertDescriptor descriptor;
    descriptor.t = 202;
    descriptor.texts[0] = (folder_.path() / "disk.img").string();
    descriptor.texts[1] = "Piano";
    BPath foreign;
    SetConverterItem(foreign, descriptor);
    ASSERT_EQ(foreign.GetType(), BPath::kTypeConverter);
    BProgram* old = Place(0, "old");
    // The conversion folder does not exist yet, so the load stops at the folder, before the
    // converter is needed.
    EXPECT_EQ(LoadPatch(engine_.get(), 0, -1, foreign, false, false, false, false, false, nullptr),
              kLoadConversionFailed);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "Could not write to temporary folder");
    EXPECT_EQ(Rack()->GetProgram(0), old);

    // With the folder in place the converter is simply not there: nothing loads.
    ASSERT_EQ(GetConversionFolder().CreateFolders(false), 0);
    messages_.clear();
    EXPECT_EQ(LoadPatch(engine_.get(), 0, -1, foreign, false, false, false, false, false, nullptr), kLoadFailed);
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(Rack()->GetProgram(0), old);

    // The variable goes back to what it was, including not being set at all, since it belongs to
    // the process and outlives this test.
    if (saved.empty())
        unsetenv("XDG_DATA_HOME");
    else
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    ForgetUserFolders();
    UnloadConverterLibrary();
}

TEST(LoadPatchStatus, CurrentAndOlderReaderStatusesMapToResults)
{
    std::vector<std::string> shown;
    // This test has no fixture and installs its own handler, which refers to the local vector
    // shown; it is removed before that vector is gone.
    OV::GP::setMessageBoxHandler([&shown](std::string_view text, int32_t, int32_t, int32_t, const char*) {
        shown.emplace_back(text);
        return int32_t{OV::GP::kButtonOK};
    });
    // Pairs of reader status and load result. Several statuses share a result: 3 and 5 both give
    // 9, and 2, 6 and 11 give 4.
    const std::pair<int32_t, int32_t> current[] = {{0, 0}, {1, 1}, {3, 9}, {5, 9}, {4, 10}, {8, 10},
                                                   {7, 8}, {9, 16}, {10, 14}, {2, 4}, {11, 4}, {6, 4}};
    for (auto [status, result] : current)
        EXPECT_EQ(ReportLoadError(nullptr, status), result) << status;
    // The older reader numbers its statuses differently: 4 gives 8 here and 10 above, 5 gives 10
    // here and 9 above. The two functions cannot stand in for each other.
    const std::pair<int32_t, int32_t> older[] = {{0, 0}, {3, 9}, {4, 8}, {5, 10}, {6, 12}, {8, 5},
                                                 {9, 6}, {11, 1}, {12, 11}, {13, 14}, {2, 4}};
    for (auto [status, result] : older)
        EXPECT_EQ(ReportLegacyLoadError(status), result) << status;
    OV::GP::setMessageBoxHandler({});
    EXPECT_NE(std::find(shown.begin(), shown.end(),
                        "This instrument belongs to a library that is currently not installed."),
              shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(),
                        "Your version of Tessaro is too old to load this file.\nPlease update to the latest version."),
              shown.end());
}

} // namespace

namespace {

using UsageProperties = std::map<std::string, BusinessAnalytics::event::EventValue>;

// Keeps what the rack's loads send, for the test's life.
class UsageEventRecorder : public BusinessAnalytics::event::EventSender {
public:
    // Stores a reference, so the vector must outlive the recorder, which the registry owns until
    // the previous sender is put back.
    explicit UsageEventRecorder(std::vector<UsageProperties>& sent) : sent_(sent) {}
    void send(const BusinessAnalytics::event::Event& event) override { sent_.push_back(event.properties()); }

private:
    std::vector<UsageProperties>& sent_;
};

TEST_F(LoadPatchTest, AFinishedLoadSendsTheInstrumentsUsageEventOnceAndAFailedOneNothing)
{
    BusinessAnalytics::event::InstrumentLoadedEventRegistry& registry =
        BusinessAnalytics::event::instrumentLoadedEventRegistry();
    std::vector<UsageProperties> sent;
    std::unique_ptr<BusinessAnalytics::event::EventSender> previous =
        registry.replaceSender(std::make_unique<UsageEventRecorder>(sent));
    // A static hook, so it is reset to nullptr at the end and later tests do not report through
    // it.
    BProgram::SetLoadedReporter(&BusinessAnalytics::event::parkInstrumentRead);
    // The file has to exist on disk, since the event carries its modification time. The temporary
    // stream closes it at the end of the statement.
    std::ofstream(folder_.path() / "Library.qzr") << "container";
    {
        BInstrument scratch(nullptr);
        BProgram* source = scratch.GetRack()->CreateProgram(0);
        source->AddGroup();
        source->libraryID = 0x0310;
        source->sourceFile = pathOf("Library.qzr");
        WritePatch("Strings.qzi", kHeaderKindInstrument, *source);
    }
    ASSERT_EQ(LoadQuiet(2 * 128, "Strings.qzi"), kLoadOk);
    ASSERT_EQ(sent.size(), 1u);
    // The hash is taken over the bare file name, not over the path in the temporary folder.
    EXPECT_EQ(sent[0].at("Resource container name hash"),
              BusinessAnalytics::event::EventValue(BusinessAnalytics::event::fileNameHash("Library.qzr")));
    EXPECT_EQ(sent[0].at("Has custom GUI"), BusinessAnalytics::event::EventValue(uint64_t(0)));
    EXPECT_EQ(sent[0].at("Library ID"), BusinessAnalytics::event::EventValue(uint64_t(0x0310)));
    EXPECT_EQ(std::get<std::string>(sent[0].at("Resource container modification timestamp")).size(), 19u);
    // Nothing stays parked for the slot.
    EXPECT_EQ(registry.sendPending(2 * 128, false), 2);

    {
        BInstrument scratch(nullptr);
        BProgram* source = scratch.GetRack()->CreateProgram(0);
        source->AddGroup();
        WritePatch("cut.qzi", kHeaderKindInstrument, *source, [](Bytes& body) { body.resize(body.size() - 12); });
    }
    EXPECT_NE(LoadQuiet(0, "cut.qzi"), kLoadOk);
    EXPECT_EQ(sent.size(), 1u);
    // The hook goes first, then what is still parked, then the recorder, while sent still exists.
    BProgram::SetLoadedReporter(nullptr);
    registry.clear();
    registry.replaceSender(std::move(previous));
}

} // namespace

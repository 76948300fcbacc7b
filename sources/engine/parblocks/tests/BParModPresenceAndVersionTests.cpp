/*
 * Checks which modulator slots count as in use, and how a read depends on the chunk's version, the
 * application version and the resource flag. Blocks are filled by hand, written to bytes through
 * chunk_test, and in some tests given another version number before they are read back. A
 * PatchStreamContext carries the application version or the flag, so it has to be set before the
 * read it steers. Results are often compared by writing the block again and matching whole chunks,
 * so a field lost in reading shows up without being named.
 */
#include "engine/parblocks/BModTable.h"
#include "engine/parblocks/BParEnv.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/parblocks/BParameterArraySer.h"
#include "engine/parblocks/tests/ChunkTestStream.h"
#include "memory/BPoolMem.h"

#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeChunks.h"
#include "gp/MemoryStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using chunk_test::Bytes;

// One byte per version part, highest first, so adding 1 carries into the next byte: 0x050500FF + 1
// is 0x05050100.
constexpr uint32_t kApp5500255 = 0x050500FF;
constexpr uint32_t kApp6400255 = 0x060400FF;

// The ASSERT leaves only this helper if the stream cannot be opened. The caller then goes on with
// a block that was never read, and its own checks have to catch that.
void ReadWithContext(const Bytes& bytes, SER::BSerializable& block, PatchStreamContext* context)
{
    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.openConstBuffer(bytes.data(), bytes.size()));
    SER::ReadChunk(stream, block, context);
}

// Chunk id u16, size u32, flag byte, then the version.
Bytes WithVersion(Bytes bytes, uint16_t version)
{
    // The version sits at offset 2 + 4 + 1 = 7, low byte first, so 256 is stored as 00 01. Nothing
    // checks the size here: the chunk must have at least nine bytes. The body stays untouched.
    bytes[7] = static_cast<uint8_t>(version);
    bytes[8] = static_cast<uint8_t>(version >> 8);
    return bytes;
}

// The count only grows. Index 2 on a fresh block gives a count of 3, with entries 0 and 1 still
// lacking a target. The index must lie within the block's assignment list.
void AddTarget(BParModBase& block, int32_t index, int32_t target)
{
    block.assignments[index].targetKind = target;
    block.assignmentCount = std::max(block.assignmentCount, index + 1);
}

} // namespace

// An internal slot needs both a kind and a target in a counted entry. An external one needs a
// target plus a class, and for class 1 a source kind as well.
TEST(BParModPresence, SlotsAreStoredOnlyWhenInUse)
{
    struct Case {
        std::string name;
        std::function<void(BParInternalMod&)> change;
        bool present;
    };
    const std::vector<Case> internal = {
        {"fresh", [](BParInternalMod&) {}, false},
        {"kind without target", [](BParInternalMod& m) { m.modulatorKind = BParInternalMod::kLFO; }, false},
        {"target without kind", [](BParInternalMod& m) { AddTarget(m, 0, 27); }, false},
        {"kind and target", [](BParInternalMod& m) { m.modulatorKind = BParInternalMod::kLFO; AddTarget(m, 2, 27); }, true},
        {"kind 6 and target", [](BParInternalMod& m) { m.modulatorKind = 6; AddTarget(m, 0, 2); }, true},
        {"target past the count",
         [](BParInternalMod& m) {
             // With a count of 1 only entry 0 is looked at, and it has no target. The target in
             // entry 3 must not make the slot present.
             m.modulatorKind = BParInternalMod::kEnvelope;
             m.assignmentCount = 1;
             m.assignments[3].targetKind = 27;
         },
         false},
    };
    for (const Case& c : internal) {
        SCOPED_TRACE(c.name);
        BParInternalMod block;
        block.SetDefaults();
        c.change(block);
        EXPECT_EQ(BParInternalMod::IsPresentInArray(block), c.present);
    }

    struct ExternalCase {
        std::string name;
        int32_t sourceClass;
        int32_t sourceKind;
        bool withTarget;
        bool present;
    };
    const std::vector<ExternalCase> external = {
        {"class 0", BParExternalMod::kNoClass, BParExternalMod::kVelocity, true, false},
        {"class 1 without kind", BParExternalMod::kSource, BParExternalMod::kNoSource, true, false},
        {"class 1 velocity", BParExternalMod::kSource, BParExternalMod::kVelocity, true, true},
        {"class 2", BParExternalMod::kOtherClass, BParExternalMod::kNoSource, true, true},
        {"class 2 without target", BParExternalMod::kOtherClass, BParExternalMod::kNoSource, false, false},
    };
    for (const ExternalCase& c : external) {
        SCOPED_TRACE(c.name);
        BParExternalMod block;
        block.SetDefaults();
        // SetDefaults leaves the source fields of an external block alone, so they need this
        // separate reset before the case sets its own.
        block.ResetSource();
        block.sourceClass = c.sourceClass;
        block.sourceKind = c.sourceKind;
        if (c.withTarget)
            AddTarget(block, 0, 27);
        EXPECT_EQ(BParExternalMod::IsPresentInArray(block), c.present);
    }
}

TEST(BParModPresence, UnusedSlotIsWrittenEmptyAndReadsBackEmpty)
{
    // Declared before the arrays that hold a pointer to it, so it is destroyed after them.
    BPoolMemInstance<PMThreadSync::None> pool;
    BParameterArraySer<BParInternalMod, 16> source(&pool);
    BParInternalMod* used = source.ResetSlot(3);
    ASSERT_NE(used, nullptr);
    used->modulatorKind = BParInternalMod::kLFO;
    AddTarget(*used, 0, 27);
    ASSERT_NE(source.ResetSlot(5), nullptr);  // a block without a target
    EXPECT_TRUE(source.IsPresent(3));
    EXPECT_FALSE(source.IsPresent(5));

    const Bytes bytes = chunk_test::WriteAsChunk(source);
    BParameterArraySer<BParInternalMod, 16> read(&pool);
    chunk_test::ReadAsChunk(bytes, read);
    EXPECT_TRUE(read.IsPresent(3));
    EXPECT_FALSE(read.IsPresent(5));
    // Slot 5 had a block in the source but reads back as absent; equal bytes show that both states
    // are written the same way.
    EXPECT_EQ(chunk_test::WriteAsChunk(read), bytes);
}

TEST(BParModAppVersion, FlexibleEnvelope16FromFiveFiveHoldsTheFullNoteValue)
{
    // Both versions get the same bytes, so a difference in the result can come only from how the
    // version and the context choose the form of the note value.
    const auto body = [](OV::GP::Stream& s) {
        s.writeUInt32(0);  // one stage
        s.writeUInt32(0);
        s.writeUInt32(1);
        s.writeFloat(120.0f);
        s.writeFloat(0.5f);
        s.writeFloat(0.25f);
        s.writeFloat(3.0f);  // full note value: value, two floats, unit code
        s.writeFloat(4.0f);
        s.writeFloat(5.0f);
        s.writeUInt8(6);
    };
    BParEnv_ZQ3 current;
    current.SetDefaults();
    chunk_test::ReadAsChunk(chunk_test::PlainChunk(64, 17, body), current);

    PatchStreamContext context;
    context.SetAppVersion(kApp5500255);
    BParEnv_ZQ3 old;
    old.SetDefaults();
    ReadWithContext(chunk_test::PlainChunk(64, 16, body), old, &context);
    EXPECT_EQ(chunk_test::WriteAsChunk(old), chunk_test::WriteAsChunk(current));
    // The revision keeps the number found in the chunk, although the body was read in the full
    // form. The equal chunks above show that it does not decide what is written.
    EXPECT_EQ(old.revision, 16);

    // Any other version reads the bare form: one float, the rest is left over.
    context.SetAppVersion(kApp5500255 + 1);
    BParEnv_ZQ3 bare;
    bare.SetDefaults();
    // Here 3.0 is the whole note value, and 4.0, 5.0 and the byte 6 stay unread. The read still
    // has to return normally, since an exception would fail the test.
    ReadWithContext(chunk_test::PlainChunk(64, 16, body), bare, &context);
    EXPECT_NE(chunk_test::WriteAsChunk(bare), chunk_test::WriteAsChunk(current));
}

TEST(BParModAppVersion, OlderModulatorVersionsFromSixFourHoldTheCurrentBody)
{
    BParInternalMod internal;
    internal.SetDefaults();
    internal.modulatorKind = BParInternalMod::kLFO;
    internal.name = "wobble";
    AddTarget(internal, 0, 27);
    internal.assignmentNames[0] = "first";
    internal.assignments[0].UseTable();

    BParExternalMod external;
    external.SetDefaults();
    external.ResetSource();
    external.sourceClass = BParExternalMod::kSource;
    external.sourceKind = BParExternalMod::kVelocity;  // same body in 257 and 258
    external.name = "velo";
    AddTarget(external, 0, 2);
    external.assignmentNames[0] = "second";

    struct Case {
        const char* name;
        SER::BSerializable& source;
        uint16_t olderVersion;
        std::function<std::unique_ptr<SER::BSerializable>()> make;
    };
    const Case cases[] = {
        {"internal", internal, 128,
         [] {
             // The read needs a target with its defaults in place. The external factory also
             // resets the source, which SetDefaults does not touch.
             auto b = std::make_unique<BParInternalMod>();
             b->SetDefaults();
             return std::unique_ptr<SER::BSerializable>(std::move(b));
         }},
        {"external", external, 256,
         [] {
             auto b = std::make_unique<BParExternalMod>();
             b->SetDefaults();
             b->ResetSource();
             return std::unique_ptr<SER::BSerializable>(std::move(b));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes current = chunk_test::WriteAsChunk(c.source);
        // Only the two version bytes differ from the current chunk. The body keeps its current
        // layout, which a reader going by the chunk version alone would not expect.
        const Bytes older = WithVersion(current, c.olderVersion);

        PatchStreamContext context;
        context.SetAppVersion(kApp6400255);
        auto read = c.make();
        ReadWithContext(older, *read, &context);
        EXPECT_EQ(chunk_test::WriteAsChunk(*read), current);
        if (auto* mod = dynamic_cast<BParInternalMod*>(read.get())) {
            // From this application version on, a chunk marked 128 is taken as the current
            // version, and the revision says so. One application version lower, the same bytes
            // leave it at 128.
            EXPECT_EQ(mod->revision, BParInternalMod::kVersion);
            context.SetAppVersion(kApp6400255 - 1);
            ReadWithContext(older, *mod, &context);
            EXPECT_EQ(mod->revision, 128);
        }

    }
}

TEST(BParModShapes, ResourceFlagUpdatesLiveShapesInPlace)
{
    BParInternalMod source;
    source.SetDefaults();
    source.modulatorKind = BParInternalMod::kLFO;
    AddTarget(source, 0, 27);
    source.assignments[0].UseTable();
    static_cast<BModTable*>(source.assignments[0].table.get())->values[9] = 0.5f;
    const Bytes bytes = chunk_test::WriteAsChunk(source);

    BParInternalMod live;
    live.SetDefaults();
    chunk_test::ReadAsChunk(bytes, live);
    // Kept only to compare addresses; the block still owns the table. The update pass runs first,
    // and the pointer is not compared after the fresh read, which may replace the table.
    const BModTransformation* table = live.assignments[0].table.get();
    ASSERT_NE(table, nullptr);

    for (const bool resourceFlag : {true, false}) {
        SCOPED_TRACE(resourceFlag ? "update in place" : "fresh read");
        PatchStreamContext context;
        context.resourceFlag = resourceFlag;
        // Cleared in each pass so that the value checked below comes from this read and not from
        // an earlier one.
        live.assignments[0].shapeChanged = 0;
        ReadWithContext(bytes, live, &context);
        // Unchanged values are no change for an update; a fresh read always rebuilds.
        EXPECT_EQ(live.assignments[0].shapeChanged, resourceFlag ? 0 : 1);
        if (resourceFlag) {
            EXPECT_EQ(live.assignments[0].table.get(), table);
        }
        EXPECT_EQ(static_cast<const BModTable*>(live.assignments[0].table.get())->values[9], 0.5f);
    }
}

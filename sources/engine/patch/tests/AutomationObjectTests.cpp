/*
 * Tests an automation record alone, through its serialized form and inside a pool-backed array.
 * Most cases fill a record, write it as a chunk, read the bytes into a fresh record and compare
 * the fields; older layouts and damaged bytes are built by hand. Two kinds of value are not taken
 * from the bytes: the toggle mode follows from the parameter id, and the owning program and group
 * come from the context passed to the read.
 */
#include "memory/BHeapArray.h"
#include "engine/patch/BAutomationObject.h"
#include "formats/serialization/BSerError.h"
#include "gp/MemoryStream.h"
#include "PatchTestPools.h"
#include "engine/parblocks/tests/ChunkTestStream.h"
#include "engine/parameters/ParameterNameRegistry.h"
#include "formats/serialization/PatchStreamContext.h"

#include <gtest/gtest.h>

namespace {

TEST(AutomationObject, NewRecordDefaults)
{
    // The clock is read on both sides of the constructor, so the time stamp is checked against a
    // range and the test does not depend on how fast it runs.
    const int64_t before = BAutomationObject::NowTicks();
    const BAutomationObject record;
    const int64_t after = BAutomationObject::NowTicks();

    // One second before its construction.
    EXPECT_GE(record.timeStamp, before - BAutomationObject::kTicksPerSecond);
    EXPECT_LE(record.timeStamp, after - BAutomationObject::kTicksPerSecond);
    EXPECT_EQ(record.rangeMin, 0.0f);
    EXPECT_EQ(record.rangeMax, 1.0f);
    EXPECT_EQ(record.currentValue, 0.0f);
    EXPECT_EQ(record.kind, BAutomationObject::kKindNone);
    EXPECT_EQ(record.softTakeOver, 0);
    EXPECT_EQ(record.number, 0);
    EXPECT_EQ(record.parameterId, 0);
    EXPECT_EQ(record.programIndex, -1);
    EXPECT_EQ(record.groupIndex, -1);
    EXPECT_EQ(record.slot, -1);
    EXPECT_EQ(record.genericIndex, -1);
    EXPECT_EQ(record.engine, nullptr);
    EXPECT_EQ(record.GetChunkId(), 1);
    EXPECT_EQ(record.GetVersion(), 113);
    EXPECT_FALSE(record.IsStructured());
}

TEST(AutomationObject, OnlyStorableKindsAndKnownVersions)
{
    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.open(OV::GP::kModeUpdate, 16, 1.5f));
    for (int32_t kind : {3, -1, 100}) {
        BAutomationObject record;
        record.kind = kind;
        EXPECT_THROW(record.Write(stream, nullptr), SER::BWrongValue) << kind;
    }
    // Position 0 shows that the kind is checked before the first byte goes out, so a refused
    // record leaves no partial data in the stream.
    EXPECT_EQ(stream.memory().position(), 0u);

    const uint8_t body[4] = {};
    // 111 and 114 lie just outside the versions 112 and 113 that the other tests read.
    for (uint16_t version : {111, 114, 0}) {
        OV::GP::MemoryStream in;
        ASSERT_TRUE(in.openConstBuffer(body, sizeof(body)));
        BAutomationObject record;
        EXPECT_THROW(record.Read(in, version, nullptr), SER::BUnknownVersion) << version;
    }
}

TEST(AutomationObject, RoundTripsByParameterName)
{
    BAutomationObject record;
    record.kind = BAutomationObject::kKindHostAutomation;
    record.softTakeOver = 1;
    record.number = 700;
    record.slot = 3;
    record.genericIndex = 5;
    record.rangeMin = 0.25f;
    record.rangeMax = 0.75f;
    record.parameterId = 326;
    const chunk_test::Bytes bytes = chunk_test::WriteAsChunk(record);
    const std::string text(bytes.begin(), bytes.end());
    // The parameter is stored by its name, so the text for id 326 must appear in the raw bytes.
    EXPECT_NE(text.find("send_effect_on"), std::string::npos);

    BAutomationObject back;
    chunk_test::ReadAsChunk(bytes, back);
    EXPECT_EQ(back.kind, record.kind);
    EXPECT_EQ(back.softTakeOver, 1);
    EXPECT_EQ(back.number, 700);
    EXPECT_EQ(back.slot, 3);
    EXPECT_EQ(back.genericIndex, 5);
    EXPECT_EQ(back.rangeMin, 0.25f);
    EXPECT_EQ(back.rangeMax, 0.75f);
    EXPECT_EQ(back.parameterId, 326);
    // Never set on the source record: reading derives it from parameter 326.
    EXPECT_EQ(back.toggleMode, 2);
    // Writing the copy again covers every stored field at once, including one the checks above
    // might miss.
    EXPECT_EQ(chunk_test::WriteAsChunk(back), bytes);

    // A kind outside 0..2 in the file is refused and changes nothing.
    chunk_test::Bytes bad = bytes;
    // The index depends on the chunk layout: if the bytes ahead of the kind change in size, it
    // must move with them.
    bad[9] = 7;
    BAutomationObject target;
    EXPECT_THROW(chunk_test::ReadAsChunk(bad, target), SER::BWrongValue);
    // The chunk names parameter 326, so an id still at its default 0 shows that the failed read
    // stored nothing there.
    EXPECT_EQ(target.parameterId, 0);
}

// Version 112 has no field for the generic index, so reading works it out from the parameter name
// and, for some names, the extra byte. The dry level takes the byte itself (1 gives 1, 0 gives 0),
// "insert_effect_on" gives 1 even with byte 0, and "smooth" stays at -1 even with byte 1.
TEST(AutomationObject, Version112DerivesTheSecondValue)
{
    struct Case { const char* tag; uint8_t extra; int32_t expected; };
    const Case cases[] = {{"send_effect_dry_level", 1, 1}, {"send_effect_dry_level", 0, 0},
        {"insert_effect_on", 0, 1}, {"smooth", 1, -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tag);
        // The order and widths of these writes are the version 112 body; the 7 and the 2 come back
        // below as number and slot.
        const chunk_test::Bytes bytes = chunk_test::PlainChunk(1, 112, [&](OV::GP::Stream& s) {
            s.writeInt32(1);
            s.writeUInt8(0);
            s.writeUInt8(c.extra);
            s.writeUInt16(7);
            s.writeInt32(2);
            s.writeFloat(0.0f);
            s.writeFloat(1.0f);
            s.writeString(c.tag);
        });
        BAutomationObject record;
        chunk_test::ReadAsChunk(bytes, record);
        EXPECT_EQ(record.genericIndex, c.expected);
        EXPECT_EQ(record.number, 7);
        EXPECT_EQ(record.slot, 2);
        EXPECT_EQ(LookupParameterName(record.parameterId), std::string(c.tag));
    }
}

TEST(AutomationObject, OnOffParametersAreToggles)
{
    for (int32_t id : {20, 326, 431}) EXPECT_EQ(BAutomationObject::ToggleModeFor(id), 2) << id;
    // The ids on either side of each toggle must give 0, which catches a comparison that accepts a
    // range.
    for (int32_t id : {0, 19, 21, 325, 327, 430, 432}) EXPECT_EQ(BAutomationObject::ToggleModeFor(id), 0) << id;

    BAutomationObject record;
    record.parameterId = 326;
    // Called directly without a context: the toggle mode is still derived, while the owner indices
    // keep their -1.
    record.OnAfterRead(113, nullptr);
    EXPECT_EQ(record.toggleMode, 2);
    EXPECT_EQ(record.programIndex, -1);
    EXPECT_EQ(record.groupIndex, -1);
}

TEST(AutomationObject, TakesItsOwnerFromTheLoad)
{
    // A group-level record, then a program-level one read through the same context.
    PatchStreamContext context;
    // This is 389, large enough that an index cut to seven bits would come back as 5 and fail.
    context.programIndex = 3 * 128 + 5;
    context.groupIndex = 7;
    BAutomationObject source;
    source.kind = BAutomationObject::kKindMidiController;
    source.parameterId = 20;
    const chunk_test::Bytes bytes = chunk_test::WriteAsChunk(source);

    BAutomationObject groupRecord;
    chunk_test::ReadFrom(bytes, [&](OV::GP::Stream& s) { SER::ReadChunk(s, groupRecord, &context); });
    EXPECT_EQ(groupRecord.programIndex, 3 * 128 + 5);
    EXPECT_EQ(groupRecord.groupIndex, 7);
    EXPECT_EQ(groupRecord.engine, nullptr);
    EXPECT_EQ(groupRecord.toggleMode, 2);

    context.groupIndex = -1;
    BAutomationObject programRecord;
    // Preset to 4 so that the -1 expected below has to come from the context and cannot be the
    // constructor's default.
    programRecord.groupIndex = 4;
    chunk_test::ReadFrom(bytes, [&](OV::GP::Stream& s) { SER::ReadChunk(s, programRecord, &context); });
    EXPECT_EQ(programRecord.programIndex, 3 * 128 + 5);
    EXPECT_EQ(programRecord.groupIndex, -1);
}

using AutomationArray = WithSamplePools;

TEST_F(AutomationArray, ResizeConstructsRecordsInPoolMemory)
{
    const uint64_t usedBefore = EngineUsed();
    {
        BHeapArray<BAutomationObject> records;
        // The allocator is set before any capacity is requested, so the storage comes from the
        // engine pool and shows up in its usage count.
        records.SetAllocator(GetGlobalEnginePool());
        ASSERT_TRUE(records.SetCapacity(16));
        ASSERT_EQ(records.Resize(3), 0);
        EXPECT_EQ(records.GetCount(), 3);
        EXPECT_EQ(records.GetCapacity(), 16);
        EXPECT_GT(EngineUsed(), usedBefore);
        for (int32_t i = 0; i < records.GetCount(); ++i) {
            // A range maximum of 1 and a slot of -1 cannot come from zeroed memory, so they prove
            // that the constructor ran for each element.
            EXPECT_EQ(records[i].rangeMax, 1.0f);
            EXPECT_EQ(records[i].slot, -1);
            EXPECT_EQ(records[i].GetChunkId(), 1);
        }
        EXPECT_EQ(records.Resize(4), 2);
    }
    // The array went out of scope above, so usage must be back at its starting value; a higher
    // figure means storage was not returned.
    EXPECT_EQ(EngineUsed(), usedBefore);
}

} // namespace

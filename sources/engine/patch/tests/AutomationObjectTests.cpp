#include "engine/memory/BHeapArray.h"
#include "engine/patch/BAutomationObject.h"
#include "formats/serialization/BSerError.h"
#include "gp/MemoryStream.h"
#include "PatchTestPools.h"

#include <gtest/gtest.h>

namespace {

TEST(AutomationObject, NewRecordDefaults)
{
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
    EXPECT_EQ(stream.memory().position(), 0u);

    const uint8_t body[4] = {};
    for (uint16_t version : {111, 114, 0}) {
        OV::GP::MemoryStream in;
        ASSERT_TRUE(in.openConstBuffer(body, sizeof(body)));
        BAutomationObject record;
        EXPECT_THROW(record.Read(in, version, nullptr), SER::BUnknownVersion) << version;
    }
}

TEST(AutomationObject, OnOffParametersAreToggles)
{
    for (int32_t id : {20, 326, 431}) EXPECT_EQ(BAutomationObject::ToggleModeFor(id), 2) << id;
    for (int32_t id : {0, 19, 21, 325, 327, 430, 432}) EXPECT_EQ(BAutomationObject::ToggleModeFor(id), 0) << id;

    BAutomationObject record;
    record.parameterId = 326;
    record.OnAfterRead(113, nullptr);
    EXPECT_EQ(record.toggleMode, 2);
}

using AutomationArray = WithSamplePools;

TEST_F(AutomationArray, ResizeConstructsRecordsInPoolMemory)
{
    const uint64_t usedBefore = EngineUsed();
    {
        BHeapArray<BAutomationObject> records;
        records.SetAllocator(GetGlobalEnginePool());
        ASSERT_TRUE(records.SetCapacity(16));
        ASSERT_EQ(records.Resize(3), 0);
        EXPECT_EQ(records.GetCount(), 3);
        EXPECT_EQ(records.GetCapacity(), 16);
        EXPECT_GT(EngineUsed(), usedBefore);
        for (int32_t i = 0; i < records.GetCount(); ++i) {
            EXPECT_EQ(records[i].rangeMax, 1.0f);
            EXPECT_EQ(records[i].slot, -1);
            EXPECT_EQ(records[i].GetChunkId(), 1);
        }
        EXPECT_EQ(records.Resize(4), 2);
    }
    EXPECT_EQ(EngineUsed(), usedBefore);
}

} // namespace

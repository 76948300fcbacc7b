#include "engine/parblocks/BModCurve.h"
#include "engine/parblocks/BModTable.h"
#include "gp/MemoryStream.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void Rewind(OV::GP::MemoryStream& stream)
{
    stream.memory().seek(0, 0);
}

TEST(BModShape, TableDefaultsAndChangedElements)
{
    BModTable table;
    EXPECT_EQ(table.active, 1);
    EXPECT_FLOAT_EQ(table.values[64], 0.5f);
    EXPECT_TRUE(table.IsChanged(0));
    EXPECT_TRUE(table.IsChanged(127));
    EXPECT_FALSE(table.IsChanged(1));
    table.MarkChanged(-1);
    table.MarkChanged(128);
    EXPECT_FALSE(table.IsChanged(128));

    // A body read back unchanged reports no change; a stored NaN is never taken.
    table.values[5] = 0.25f;
    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.open(OV::GP::kModeUpdate, 1024, 2.0f));
    table.Write(stream);
    Rewind(stream);
    BModTable copy;
    copy.Read(stream);
    EXPECT_FLOAT_EQ(copy.values[5], 0.25f);
    Rewind(stream);
    EXPECT_FALSE(copy.ReadIfChanged(stream));

    table.values[5] = std::nanf("");
    table.values[6] = 0.5f;
    Rewind(stream);
    table.Write(stream);
    Rewind(stream);
    copy.ClearChanges();
    EXPECT_TRUE(copy.ReadIfChanged(stream));
    EXPECT_FLOAT_EQ(copy.values[5], 0.25f);
    EXPECT_FLOAT_EQ(copy.values[6], 0.5f);
    EXPECT_TRUE(copy.IsChanged(100));
}

TEST(BModShape, CurveRefusesAPointCountOutsideItsList)
{
    BModCurve curve;
    EXPECT_EQ(curve.pointCount, 2);
    EXPECT_FLOAT_EQ(curve.points[1].y, 1.0f);

    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.open(OV::GP::kModeUpdate, 1024, 2.0f));
    stream.writeUInt8(1);
    stream.writeInt8(100);  // more points than the curve holds
    Rewind(stream);
    curve.Read(stream);
    EXPECT_EQ(curve.pointCount, 0);
}

} // namespace

/*
 * Sends the bodies of the table and the curve through a memory stream and checks what a plain read
 * and a comparing read leave in the object. One stream serves both directions, so it is rewound
 * before each change between writing and reading. An integer placed after a curve body shows that
 * the read consumed exactly the stored bytes.
 */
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

TEST(BModShape, TableDefaultsAndChangedReads)
{
    BModTable table;
    EXPECT_EQ(table.active, 1);
    EXPECT_FLOAT_EQ(table.values[64], 0.5f);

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
    // Supplies a real change next to the NaN, so the same read must report true.
    table.values[6] = 0.5f;
    Rewind(stream);
    table.Write(stream);
    Rewind(stream);
    EXPECT_TRUE(copy.ReadIfChanged(stream));
    EXPECT_FLOAT_EQ(copy.values[5], 0.25f);
    EXPECT_FLOAT_EQ(copy.values[6], 0.5f);
}

TEST(BModShape, CurveKeepsThirtyTwoPointsAndStaysInStep)
{
    BModCurve curve;
    EXPECT_EQ(curve.pointCount, 2);
    EXPECT_FLOAT_EQ(curve.points[1].y, 1.0f);

    for (bool compare : {false, true}) {
        OV::GP::MemoryStream stream;
        ASSERT_TRUE(stream.open(OV::GP::kModeUpdate, 4096, 2.0f));
        stream.writeUInt8(1);
        stream.writeInt8(40);  // more points than the curve holds
        for (int i = 0; i < 40 * 3; ++i)
            stream.writeFloat(static_cast<float>(i));
        // Found only if all 40 points are consumed: stopping after the 32 kept ones would leave
        // the stream 96 bytes short.
        stream.writeUInt32(0xC0FFEE);
        Rewind(stream);
        BModCurve read;
        if (compare)
            EXPECT_TRUE(read.ReadIfChanged(stream));
        else
            read.Read(stream);
        EXPECT_EQ(read.pointCount, 32);
        EXPECT_EQ(read.points[31].c, 31 * 3 + 2);
        EXPECT_EQ(stream.readUInt32(), 0xC0FFEEu);
    }

    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.open(OV::GP::kModeUpdate, 64, 2.0f));
    stream.writeUInt8(0);
    // A negative count reads as zero points, so the marker follows directly.
    stream.writeInt8(-3);
    stream.writeUInt32(7);
    Rewind(stream);
    curve.Read(stream);
    EXPECT_EQ(curve.pointCount, 0);
    EXPECT_FLOAT_EQ(curve.points[1].y, 1.0f);  // earlier points stay behind the count
    EXPECT_EQ(stream.readUInt32(), 7u);
}

} // namespace

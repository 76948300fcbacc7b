/*
 * Checks the 13-byte stored form of a note value, three floats followed by a unit code byte, and
 * the bare form of a single float. Written and ReadInto turn a value into bytes and back, so the
 * tests can damage, shorten or patch those bytes in between.
 */
#include "engine/parblocks/BNoteValue.h"
#include "engine/parblocks/BNoteValueStream.h"
#include "formats/serialization/BSerError.h"
#include "gp/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The write position, not the capacity of 16, gives the length, so the size check sees the bytes
// really written.
Bytes Written(const BNoteValue& value)
{
    OV::GP::MemoryStream stream;
    EXPECT_TRUE(stream.open(OV::GP::kModeUpdate, 16, 2.0f));
    SER::WriteNoteValue(stream, value, nullptr);
    const auto* data = stream.memory().data();
    return Bytes(data, data + stream.memory().tell());
}

// Exceptions of the reader pass through to the caller, which the EXPECT_THROW checks rely on.
void ReadInto(const Bytes& bytes, BNoteValue& value)
{
    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.openConstBuffer(bytes.data(), bytes.size()));
    SER::ReadNoteValue(stream, value, nullptr);
}

float FloatAt(const Bytes& b, size_t at)
{
    float f;
    std::memcpy(&f, b.data() + at, 4);
    return f;
}

TEST(BNoteValueStream, FourFieldsRoundTrip)
{
    BNoteValueTime free(0.0f, 5800.0f);
    const Bytes off = Written(free);
    ASSERT_EQ(off.size(), 13u);
    EXPECT_EQ(FloatAt(off, 0), -1.0f);
    EXPECT_EQ(FloatAt(off, 4), 0.0f);
    EXPECT_EQ(FloatAt(off, 8), 5800.0f);
    EXPECT_EQ(off[12], 0);

    BNoteValueTime back(0.0f, 5800.0f);
    // Starts synced, so the check below shows the read switching sync off.
    back.SetUnitCode(BNoteValue::kQuarterCode);
    ReadInto(off, back);
    EXPECT_FALSE(back.synced);

    // Each unit of the tempo menu, and the continuous one.
    for (int32_t code = 1; code <= BNoteValue::kLastCode; ++code) {
        BNoteValueFreq synced(0.0f, 8.0f);
        synced.SetUnitCode(code);
        const Bytes bytes = Written(synced);
        EXPECT_EQ(bytes[12], code);
        BNoteValueFreq read(1.0f, 2.0f);
        ReadInto(bytes, read);
        EXPECT_TRUE(read.synced) << code;
        EXPECT_EQ(read.GetUnitCode(), code);
        EXPECT_EQ(read.unit, synced.unit);
        EXPECT_EQ(read.continuous, code == BNoteValue::kContinuousCode);
        // The range is the owner's, not the file's.
        EXPECT_EQ(read.minimum, 1.0f);
        EXPECT_EQ(read.maximum, 2.0f);
    }
}

TEST(BNoteValueStream, BadFieldsAreWrongValuesAndChangeNothing)
{
    BNoteValue synced;
    synced.SetUnitCode(5);
    const Bytes good = Written(synced);

    std::vector<Bytes> bad;
    Bytes code = good;
    // The codes end at 21, so 22 is the first one past the table.
    code[12] = 22;
    bad.push_back(code);
    for (float f : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        Bytes value = good;
        std::memcpy(value.data(), &f, 4);
        bad.push_back(value);
    }
    for (const Bytes& bytes : bad) {
        BNoteValue target;
        EXPECT_THROW(ReadInto(bytes, target), SER::BWrongValue);
        EXPECT_FALSE(target.synced);
    }
    // Tries each length from 0 to 12 bytes. Even when just the code byte is missing, sync must not
    // have been switched on.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        BNoteValue target;
        EXPECT_THROW(ReadInto(Bytes(good.begin(), good.begin() + cut), target), SER::BStreamBadRead);
        EXPECT_FALSE(target.synced);
    }

    // A stored value at the threshold is not synced.
    Bytes tiny = good;
    // The comparison is strict: exactly 1e-9 counts as free although the code byte 5 is valid.
    const float threshold = 1e-9f;
    std::memcpy(tiny.data(), &threshold, 4);
    BNoteValue target;
    ReadInto(tiny, target);
    EXPECT_FALSE(target.synced);
}

TEST(BNoteValueStream, BareFormSyncsAboveZero)
{
    for (float stored : {0.0f, 0.5f}) {
        OV::GP::MemoryStream stream;
        ASSERT_TRUE(stream.open(OV::GP::kModeUpdate, 16, 2.0f));
        stream.writeFloat(stored);
        stream.memory().seekImpl(0, OV::GP::kSeekBegin);
        BNoteValue value;
        SER::ReadBareNoteValue(stream, value, nullptr);
        EXPECT_EQ(value.synced, stored > 0.0f);
        // The single float decides sync alone; the unit ends as that of code 1 for both inputs.
        EXPECT_EQ(value.unit, BNoteValue::UnitCodeBeats(1));
    }
}

} // namespace

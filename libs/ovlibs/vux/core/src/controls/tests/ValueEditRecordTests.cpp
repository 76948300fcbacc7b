// The value edit's record: the newest layout both ways, the older layouts
// converted to it, and the versions it refuses.

#include "vux/core/src/controls/ValueEditControl.h"
#include "vux/core/src/tests/RecordBytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

namespace value_edit_record_test {

using namespace record_bytes;
using OV::VUX::ValueEditControl;

// Appends a double as two 32-bit words, the low one first: 1.0 adds 0 and then 0x3FF00000. It
// returns the bytes it was given, so calls can be nested to add a minimum and then a maximum.
Bytes& f64(Bytes& bytes, double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bytes.u32(static_cast<uint32_t>(bits)).u32(static_cast<uint32_t>(bits >> 32));
}

// The part in front of the version word. Appending changes the object it is called on, so the
// tests build each record on a copy, Bytes(kRoot).
const Bytes kRoot = control7(3, 4, 63, 20, 0, 1, 3, "Gain");

Bytes panelWith(std::string_view text)
{
    return textPanel2(panel1(1, 0xFF202020, 0), text2(5, 2, 1, text), 2, 2, 1, 1);
}

// The newest layout up to the value type: flags, drag mode, pixel step, key stepping.
Bytes newestHead(std::string_view text, uint32_t type)
{
    // The two bytes after the panel are text entry, on, and blank when zero, off.
    return Bytes(kRoot).u32(5).add(panelWith(text)).u8(1).u8(0).i32(2).f32(0.5f).u8(1).u32(type);
}

TEST(ValueEditRecord, NewestLayoutOfEachValueTypeIsReadAndWrittenBackTheSame)
{
    struct Case {
        const char* name;
        Bytes record;
        int32_t type;
        double minimum;
        double maximum;
    };
    Bytes doubles = newestHead("0.000", 4);
    // -1e300 does not fit a float, so these bounds survive only if they are read and written as
    // doubles throughout.
    f64(f64(doubles, -1e300), 2.5).str("%.3f").u8(0);
    const Case cases[] = {
        {"float", Bytes(newestHead("0.0", 0)).f32(-1.0f).f32(1.0f).str("%.1f").u8(1), 0, -1.0, 1.0},
        {"int", Bytes(newestHead("0", 1)).i32(-5).i32(20).str("%d").u8(0), 1, -5, 20},
        {"double", doubles, 4, -1e300, 2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ValueEditControl edit;
        ASSERT_TRUE(loadFrom(edit, c.record));
        EXPECT_EQ(edit.valueType(), c.type);
        EXPECT_EQ(edit.minimum().toDouble(), c.minimum);
        EXPECT_EQ(edit.maximum().toDouble(), c.maximum);
        EXPECT_TRUE(edit.textEntry());
        EXPECT_FALSE(edit.blankWhenZero());
        EXPECT_EQ(edit.dragMode(), 2);
        EXPECT_EQ(edit.pixelStep(), 0.5f);
        EXPECT_TRUE(edit.keyStepping());
        EXPECT_EQ(edit.getHint(), "Gain");
        EXPECT_EQ(savedBytes(edit), c.record.data);

        ValueEditControl cut;
        // One byte short has to fail. A separate control is used, so the failed load cannot touch
        // the one checked above.
        EXPECT_FALSE(loadFrom(cut, c.record.data.data(), c.record.data.size() - 1));
    }
}

TEST(ValueEditRecord, TheMidiTypesKeepTheirBoundsAsPlainIntegers)
{
    ValueEditControl edit;
    ASSERT_TRUE(loadFrom(edit, Bytes(newestHead("", 3)).i32(1).i32(16).str("%d").u8(0)));
    EXPECT_EQ(edit.valueType(), 3);
    // The bounds have type 1, a plain integer, although the control's own type is 3.
    EXPECT_EQ(edit.minimum().type, 1);
    EXPECT_EQ(edit.minimum().i, 1);
    EXPECT_EQ(edit.maximum().i, 16);
    // Clamped into the record's range on load.
    EXPECT_EQ(edit.value().toInt(), 1);
}

TEST(ValueEditRecord, OlderLayoutsAreWrittenInTheNewest)
{
    struct Case {
        const char* name;
        Bytes record;
        Bytes newest;
    };
    // Versions 2 and 3: float bounds and the format before the flags.
    const Bytes flags = Bytes().u8(1).u8(0).i32(1).f32(0.25f).u8(0);
    Bytes typeFour = Bytes(kRoot).u32(5).add(panelWith("0")).add(flags).u32(4);
    // The old record holds the bound as a float, and widening keeps its exact value. The literal
    // 1e30 as a double has other bits than double(1e30f), and the byte comparison would fail.
    f64(f64(typeFour, -2.5), double(1e30f)).str("%g").u8(0);
    // In the second case -3.6 and 7.2 round to -4 and 7, and "%.2f" becomes "%d". Version 1 has
    // nothing after the panel, so its expected bytes spell out the defaults: drag mode 1, step
    // 0.2, a float from 0 to 1 and "%g".
    const Case cases[] = {
        {"value edit type 4", Bytes(kRoot).u32(3).add(panelWith("0")).f32(-2.5f).f32(1e30f).str("%g").add(flags).u32(4),
         typeFour},
        {"value edit type 1: the bounds are rounded and the format made an integer one",
         Bytes(kRoot).u32(3).add(panelWith("0")).f32(-3.6f).f32(7.2f).str("%.2f").add(flags).u32(1),
         Bytes(kRoot).u32(5).add(panelWith("0")).add(flags).u32(1).i32(-4).i32(7).str("%d").u8(0)},
        {"version 2 has no value type", Bytes(kRoot).u32(2).add(panelWith("0.0")).f32(-8.0f).f32(8.0f).str("%.1f").add(flags),
         Bytes(kRoot).u32(5).add(panelWith("0.0")).add(flags).u32(0).f32(-8.0f).f32(8.0f).str("%.1f").u8(0)},
        {"version 1 is the panel alone", Bytes(kRoot).u32(1).add(panelWith("0")),
         Bytes(kRoot).u32(5).add(panelWith("0")).u8(0).u8(0).i32(1).f32(0.2f).u8(0).u32(0).f32(0.0f).f32(1.0f).str("%g")
             .u8(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ValueEditControl edit;
        ASSERT_TRUE(loadFrom(edit, c.record));
        EXPECT_EQ(savedBytes(edit), c.newest.data);
    }
}

TEST(ValueEditRecord, VersionZeroFailsWithoutAReport)
{
    ValueEditControl edit;
    // Version 0 makes the load return false and the program goes on, unlike a version above 5,
    // which ends it.
    EXPECT_FALSE(loadFrom(edit, Bytes(kRoot).u32(0).add(panelWith("0"))));
}

// GoogleTest runs suites whose names end in DeathTest before the others, which is why this test
// has a suite of its own.
TEST(ValueEditRecordDeathTest, ANewerVersionEndsTheProgramWithItsMessage)
{
    ValueEditControl edit;
    EXPECT_EXIT(loadFrom(edit, Bytes(kRoot).u32(6).add(panelWith("0"))), testing::ExitedWithCode(1),
                testing::HasSubstr("Invalid ValueEdit control resource version!"));
}

} // namespace value_edit_record_test

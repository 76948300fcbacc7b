/*
 * Checks the steps that lead from a raw parameter id to a stored value: refusing an id, splitting
 * a script control id, finding the id's family, reading the chain selector and converting the
 * value. They are tested as plain calls without an engine, mostly by running a table of cases
 * through one function. The steps are independent checks: an id that passes the first may still
 * belong to no family.
 */
#include "engine/parameters/BParValueConversion.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parblocks/BNoteValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Id 479 has a descriptor but no conversions, so it is refused just like the empty rows 0, 1 and
// 17.
TEST(ParameterAddress, RefusesNegativeIdsAndDescriptorRowsWithoutConversions)
{
    for (int32_t id : {-1, -712, std::numeric_limits<int32_t>::min(), 0, 1, 17, 479})
        EXPECT_TRUE(IsParameterIdRefused(id)) << id;
    // Rows with conversions, and every id from 481 on (no row), pass; what they
    // reach is the address's business.
    for (int32_t id : {2, 411, 475, 476, 481, 528, 708, 10957, 20000})
        EXPECT_FALSE(IsParameterIdRefused(id)) << id;
}

// An id is the base of its kind plus 512 times the script slot plus the control index. 712 + 512 +
// 5 = 1229 is therefore knob 5 of script 1, and 3271 = 712 + 4 * 512 + 511 is the last knob of
// script 4.
TEST(ParameterAddress, ScriptControlIdsNameKindScriptAndControl)
{
    struct Case {
        int32_t id;
        int32_t slot;
        bool valid;
        int32_t kind;
        int32_t control;
    };
    const Case cases[] = {
        {712, 0, true, kScriptKnob, 0},
        {712 + 512 + 5, 1, true, kScriptKnob, 5},
        {3271, 4, true, kScriptKnob, 511},
        {3274 + 3, 0, true, kScriptSlider, 3},
        {5836 + 4 * 512 + 7, 4, true, kScriptSwitch, 7},
        {10957, 4, true, kScriptXYPad, 511},
        // A script slot outside 0..4 names no control.
        {712, 5, false, 0, 0},
        {712, -1, false, 0, 0},
        // The slot must match the id's part of the block.
        {712 + 512 + 5, 0, false, 0, 0},
        {712 + 5, 1, false, 0, 0},
        // The gaps between the blocks and the ids around them.
        {3272, 4, false, 0, 0},
        {8397, 0, false, 0, 0},
        {10958, 4, false, 0, 0},
        {711, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        BScriptControlAddress control;
        // The message carries id and slot, since the same id appears with a right and a wrong
        // slot. The fields are compared for valid cases alone; what a refused decode leaves in
        // them is not laid down here.
        ASSERT_EQ(DecodeScriptControlId(c.id, c.slot, control), c.valid) << c.id << " slot " << c.slot;
        if (c.valid) {
            EXPECT_EQ(control.kind, c.kind) << c.id;
            EXPECT_EQ(control.scriptSlot, c.slot) << c.id;
            EXPECT_EQ(control.control, c.control) << c.id;
        }
    }
}

// Having no family is not the same as being refused: 475, 476 and 481 pass IsParameterIdRefused in
// the test above and still reach nothing.
TEST(ParameterAddress, IdsThatNameNothingHaveNoFamily)
{
    const int32_t nothing[] = {0, 1, 17, 18, 19, 23, 24, 28, 40, 41, 43, 44, 48, 49, 59, 60, 63, 64, 65, 68, 69,
        72, 73, 79, 80, 87, 88, 93, 94, 101, 102, 111, 112, 120, 121, 130, 131, 139, 140, 147, 148, 150, 151, 156,
        157, 162, 163, 166, 167, 169, 170, 175, 176, 180, 181, 185, 186, 194, 195, 206, 207, 214, 215, 218, 219,
        227, 228, 232, 233, 243, 244, 255, 256, 264, 265, 273, 274, 285, 286, 322, 323, 324, 325, 331, 332, 336,
        337, 343, 344, 349, 350, 353, 354, 360, 361, 371, 372, 387, 388, 394, 395, 400, 401, 409, 410, 414, 416,
        417, 420, 421, 429, 430, 432, 439, 440, 444, 445, 447, 448, 456, 457, 462, 463, 466, 467, 468, 470, 471,
        474, 475, 476, 477, 478, 479, 480, 481, 482, 503, 515, 527, 542, 543, 555, 556, 586, 633, 634, 657, 665,
        671, 689, 690, 695, 696, 701, 704, 707, 709, 710, 711, 3272, 3273, 5834, 5835, 8396, 8397, 10958};
    for (int32_t id : nothing)
        EXPECT_EQ(ClassifyParameterId(id), BParameterFamily::kNone) << id;

    // A handful of used ids in every family.
    EXPECT_EQ(ClassifyParameterId(16), BParameterFamily::kSource);
    // Most of these ids stand directly before a free one from the list above, such as 16 before
    // 17, 62 before 63 and 408 before 409. A family range that ends one id too early or too late
    // therefore fails on one side or the other.
    EXPECT_EQ(ClassifyParameterId(559), BParameterFamily::kEffectFrame);
    EXPECT_EQ(ClassifyParameterId(62), BParameterFamily::kFilter);
    EXPECT_EQ(ClassifyParameterId(321), BParameterFamily::kInsertEffect);
    EXPECT_EQ(ClassifyParameterId(637), BParameterFamily::kSendFrame);
    EXPECT_EQ(ClassifyParameterId(408), BParameterFamily::kSendEffect);
    EXPECT_EQ(ClassifyParameterId(428), BParameterFamily::kLevel);
    EXPECT_EQ(ClassifyParameterId(688), BParameterFamily::kInternalMod);
    EXPECT_EQ(ClassifyParameterId(706), BParameterFamily::kModTarget);
    EXPECT_EQ(ClassifyParameterId(502), BParameterFamily::kGroupSetting);
    EXPECT_EQ(ClassifyParameterId(541), BParameterFamily::kSourceSetting);
    EXPECT_EQ(ClassifyParameterId(554), BParameterFamily::kStartCriteria);
    EXPECT_EQ(ClassifyParameterId(632), BParameterFamily::kEffectSetting);
    EXPECT_EQ(ClassifyParameterId(656), BParameterFamily::kSendSetting);
    EXPECT_EQ(ClassifyParameterId(694), BParameterFamily::kExternalMod);
    EXPECT_EQ(ClassifyParameterId(708), BParameterFamily::kAutomation);
    EXPECT_EQ(ClassifyParameterId(10957), BParameterFamily::kScriptControl);
}

// Selectors 3 to 18 are the buses, numbered from 0, so 18 gives bus 15. Where no bus is selected,
// bus is -1.
TEST(ParameterAddress, ChainSelectorsNameTheInstrumentChains)
{
    struct Case {
        int32_t generic;
        BChainKind chain;
        int32_t bus;
        bool sendUsesChain;
    };
    // Selectors 0 and 1 both name the main chain and differ in whether send ids use the chain's
    // slot. -1 acts like 0 although its low half is 0xFFFF. In the last case (7 << 16) | 4 the low
    // half is 4, which gives bus 4 - 3 = 1.
    const Case cases[] = {
        {-1, BChainKind::kMain, -1, false},
        {0, BChainKind::kMain, -1, false},
        {1, BChainKind::kMain, -1, true},
        {2, BChainKind::kSendOnly, -1, false},
        {3, BChainKind::kBus, 0, true},
        {18, BChainKind::kBus, 15, true},
        {19, BChainKind::kNone, -1, false},
        {20, BChainKind::kAux, -1, true},
        {21, BChainKind::kNone, -1, false},
        // Only the low half selects; the high half carries other indexes.
        {(7 << 16) | 4, BChainKind::kBus, 1, true},
    };
    for (const Case& c : cases) {
        const BChainSelection selection = DecodeChainSelector(c.generic);
        EXPECT_EQ(selection.chain, c.chain) << c.generic;
        EXPECT_EQ(selection.bus, c.bus) << c.generic;
        EXPECT_EQ(SendIdsUseChainSlot(selection), c.sendUsesChain) << c.generic;
    }
}

TEST(ParameterValueConversion, BipolarAndSyncedValuesConvertBothWays)
{
    // Pan is bipolar: stored -1 is position 0, position 0.75 stores 0.5.
    const BParValueConversion pan = BParValueConversion::For(412, kValueNormalized, 120.0f);
    BParameterCell cell;
    // Position = (stored + 1) / 2, and back again stored = 2 * position - 1, so 0.75 gives 0.5.
    pan.FromStored(cell, -1.0f, nullptr, nullptr, 0);
    EXPECT_FLOAT_EQ(cell.GetFloat(), 0.0f);
    float stored = 0.0f;
    ASSERT_TRUE(pan.ToStored(BParameterCell::Float(0.75f), nullptr, stored));
    EXPECT_NEAR(stored, 0.5f, 1e-6f);

    // A synced attack exchanges its count: no bipolar mapping, counts 1..12.
    BNoteValueTime attack(0.0f, 15000.0f);
    // With a note unit set, the stored number is a count of notes and no longer a time, so the
    // text below is a bare 3.
    attack.SetUnitCode(BNoteValue::kQuarterCode);
    char text[64];
    const BParValueConversion asText = BParValueConversion::For(434, kValueText, 120.0f);
    asText.FromStored(cell, 3.0f, &attack, text, sizeof text);
    // The count is padded to four characters. Reading it back needs no padding, as the next step
    // shows.
    EXPECT_STREQ(cell.GetText(), "   3");
    ASSERT_TRUE(asText.ToStored(BParameterCell::Text("3"), &attack, stored));
    EXPECT_FLOAT_EQ(stored, 3.0f);
    // A count past the end is clamped, not refused: 20 becomes 12.
    ASSERT_TRUE(asText.ToStored(BParameterCell::Text("20"), &attack, stored));
    EXPECT_FLOAT_EQ(stored, 12.0f);

    // Not a number, infinity and unknown kinds are refused; plain values are clamped.
    const BParValueConversion plain = BParValueConversion::For(412, kValuePlain, 120.0f);
    // A marker that the three refused conversions below must leave untouched.
    stored = 0.25f;
    EXPECT_FALSE(plain.ToStored(BParameterCell::Float(std::nanf("")), nullptr, stored));
    EXPECT_FALSE(plain.ToStored(BParameterCell::Float(INFINITY), nullptr, stored));
    EXPECT_FALSE(BParValueConversion::For(412, 7, 120.0f).ToStored(BParameterCell::Float(0.5f), nullptr, stored));
    EXPECT_FLOAT_EQ(stored, 0.25f);
    ASSERT_TRUE(plain.ToStored(BParameterCell::Float(5.0f), nullptr, stored));
    EXPECT_FLOAT_EQ(stored, 1.0f);
    ASSERT_TRUE(BParValueConversion::For(412, kValueNormalized, 120.0f)
                    .ToStored(BParameterCell::Float(-3.0f), nullptr, stored));
    // Position -3 ends at the stored value of position 0, which for pan is -1.
    EXPECT_FLOAT_EQ(stored, -1.0f);
}

} // namespace

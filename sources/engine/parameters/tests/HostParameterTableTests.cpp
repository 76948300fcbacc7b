// The host's view of parameters by host number: names, integer ranges with
// their third value and unit, and the value forms, for a sample of engine
// parameters and for script controls of each block.

#include "ParameterAccessTestSupport.h"

#include "engine/parameters/ValueDisplay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace host_parameter_table_tests {

struct Range {
    int32_t minimum, maximum, third;
    std::string unit;
    bool operator==(const Range&) const = default;
};

void PrintTo(const Range& r, std::ostream* os)
{
    *os << r.minimum << ".." << r.maximum << " third " << r.third << " \"" << r.unit << "\"";
}

class HostParameterTable : public ParameterAccessTest {
protected:
    BHostParameterNumbers& Numbers() { return engine_->HostParameters(); }

    std::string Name(int32_t number, int32_t scriptSlot = 0)
    {
        char text[64] = "stale";
        Numbers().GetHostParameterName(text, sizeof text, number, kProgram, scriptSlot, 0);
        return text;
    }

    Range RangeOf(int32_t number)
    {
        Range r{-9, -9, -9, "stale"};
        char unit[16] = "stale";
        Numbers().GetHostParameterRange(number, kProgram, r.minimum, r.maximum, r.third, unit, sizeof unit);
        r.unit = unit;
        return r;
    }

    std::string Text(int32_t id, float position, int32_t group = -1, int32_t slot = 0)
    {
        char text[64] = "stale";
        Numbers().ConvertParameterValue(text, sizeof text, id, kValueText, position, kProgram, group, slot, 0);
        return text;
    }
};

TEST_F(HostParameterTable, EngineParametersByNumberHaveTheirNamesRangesAndUnits)
{
    const struct {
        int32_t number;
        const char* name;
        Range range;
    } rows[] = {
        {411, "Volume", {0, 4, 0, "dB"}},
        {413, "Tune", {-3, 3, 0, "st."}},
        {25, "Cutoff", {0, 1, 0, "Hz"}},
        {355, "Pre Dly", {0, 180, 25, "ms"}},
        {21, "Output", {0, 16, 1, "dB"}},
        // Outside the descriptor table: nothing is read past it.
        {481, "unknown", {0, 0, 0, ""}},
        {600, "unknown", {0, 0, 0, ""}},
        {11000, "unknown", {0, 0, 0, ""}},
        {-4, "unknown", {0, 0, 0, ""}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.number);
        EXPECT_EQ(Name(row.number), row.name);
        EXPECT_EQ(RangeOf(row.number), row.range);
    }
    EXPECT_STREQ(BHostParameterNumbers::GetParameterName(411), "Volume");
    EXPECT_EQ(BHostParameterNumbers::GetParameterName(477), nullptr);
}

// Knob 3 of script slot 1 is number 712 + 512 + 3; a switch reports its
// minimum as the third value, a table element 0..1; the numbers between the
// blocks name nothing.
TEST_F(HostParameterTable, ScriptControlsByBlockAndSlot)
{
    services_.controls[{1, kScriptKnob, 3}] = {40, -10, 90, "Drive"};
    services_.controls[{0, kScriptSwitch, 2}] = {1, 2, 7, "Mute"};
    services_.controls[{0, kScriptSlider, 0}] = {5, 1, 9, "Mix"};
    EXPECT_EQ(Name(712 + 512 + 3, 1), "Drive");
    EXPECT_EQ(Name(5836 + 2, 0), "Mute");
    EXPECT_EQ(Name(712 + 512 + 3, 0), "<error>") << "slot 0 has no knob 515";
    EXPECT_EQ(Name(712 + 4, 0), "") << "a knob the script does not declare has no text";
    for (const int32_t number : {711, 3272, 3273, 5834, 5835, 8396, 8397, 10958})
        EXPECT_EQ(Name(number), "<error>") << number;
    EXPECT_EQ(Name(712 + 3, 1), "<error>") << "slot 1 takes the block's second 512 numbers";

    Range knob = RangeOf(712 + 512 + 3);
    EXPECT_EQ(knob.minimum, -10);
    EXPECT_EQ(knob.maximum, 90);
    EXPECT_EQ(knob.unit, "");
    EXPECT_EQ(RangeOf(5836 + 2), (Range{2, 7, 2, ""}));
    EXPECT_EQ(RangeOf(8398 + 4), (Range{0, 1, 0, ""}));
}

// The value forms of a host position: a bipolar parameter's position 0 is
// its value at -1; texts are the descriptor's, written into the caller's
// buffer (two threads asking at once never share one); a filter of kind 13
// shows its stored cutoff x 100.
TEST_F(HostParameterTable, ValueFormsOfAHostPosition)
{
    const BParameterDescriptor& tune = ParameterDescriptorTable::Get(413);
    char text[64];
    EXPECT_FLOAT_EQ(Numbers().ConvertParameterValue(text, sizeof text, 413, kValuePlain, 0.0f, kProgram, -1, 0, 0),
                    tune.FromNormalized(-1.0f));
    EXPECT_FLOAT_EQ(
        Numbers().ConvertParameterValue(text, sizeof text, 413, kValueNormalized, 0.75f, kProgram, -1, 0, 0), 0.75f);
    EXPECT_FLOAT_EQ(Numbers().ConvertParameterValue(text, sizeof text, 411, kValueApplies, 0.3f, kProgram, -1, 0, 0),
                    1.0f);
    EXPECT_FLOAT_EQ(Numbers().ConvertParameterValue(text, sizeof text, 600, kValuePlain, 0.3f, kProgram, -1, 0, 0),
                    0.0f);

    char expected[64];
    FormatParameterText(411, ParameterDescriptorTable::Get(411).FromNormalized(0.25f), expected, sizeof expected);
    EXPECT_EQ(Text(411, 0.25f), expected);
    EXPECT_NE(Text(411, 0.25f), "");
    EXPECT_EQ(Text(600, 0.25f), "");

    BParFX& filter = Fill(Group(0).insertEffects, 2, BParFX::kFilter, 13);
    filter.filter.values[BParFXFilter::Cutoff] = 0.5f;
    EXPECT_EQ(Text(25, 0.9f, 0, 2), " 50.0");
}

} // namespace host_parameter_table_tests

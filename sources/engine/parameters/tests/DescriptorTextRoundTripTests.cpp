// Every parameter descriptor's display text read back gives the same text,
// with a German locale in force (decimal comma), and typed values that have
// no logarithm are refused on the logarithmic rows.

#include "GermanLocale.h"
#include "engine/parameters/ParameterDescriptorTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace descriptor_text_round_trip {

class DescriptorTextRoundTrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        german_ = std::make_unique<testing_support::GermanLocale>();
        if (!german_->active())
            GTEST_SKIP() << "the de_DE locale is not available and could not be built";
    }

    void TearDown() override { german_.reset(); }

    std::unique_ptr<testing_support::GermanLocale> german_;
};

// The Spirale phaser's "Rate" and "Center" show what the effect computes.
constexpr int32_t kSpiraleRateReadout = 234;
constexpr int32_t kSpiraleCenterReadout = 235;

std::string TextOf(const BParameterDescriptor& d, float value)
{
    char buffer[kParameterTextSize];
    d.ToText(value, buffer, sizeof buffer);
    return buffer;
}

// Text -> value -> text at five knob positions of every descriptor that
// takes typed text (the read-outs of a running rate take none).
TEST_F(DescriptorTextRoundTrip, EveryDescriptorsTextReadsBackAsTheSameText)
{
    int32_t checked = 0;
    for (int32_t id = 0; id < ParameterDescriptorTable::kCount; ++id) {
        const BParameterDescriptor& d = ParameterDescriptorTable::Get(id);
        if (d.label == nullptr || !d.HasConversions() || d.ToText == nullptr || d.FromText == nullptr ||
            id == kSpiraleRateReadout || id == kSpiraleCenterReadout)
            continue;
        for (const float position : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
            const float value = d.FromNormalized(d.bipolar ? position * 2.0f - 1.0f : position);
            const std::string shown = TextOf(d, value);
            EXPECT_EQ(shown.find(','), std::string::npos) << id << " " << d.label << ": " << shown;
            float read = 0.0f;
            if (!d.FromText(shown.c_str(), read)) {
                ADD_FAILURE() << id << " " << d.label << ": \"" << shown << "\" is not read back";
                continue;
            }
            EXPECT_FALSE(std::isnan(read)) << id << " " << d.label;
            EXPECT_EQ(TextOf(d, read), shown) << id << " " << d.label << " at " << position;
            ++checked;
        }
    }
    EXPECT_GT(checked, 1000);
}

// "Low Cut" and "Rate" of the Echora delay, "Time" of the Quorin reverb and
// the equaliser's four frequencies: 0 and below have no knob position.
TEST_F(DescriptorTextRoundTrip, TypedZeroOrLessIsRefusedOnLogarithmicRows)
{
    for (const int32_t id : {375, 382, 362, 197, 199, 202, 205}) {
        const BParameterDescriptor& d = ParameterDescriptorTable::Get(id);
        ASSERT_NE(d.label, nullptr) << id;
        for (const char* text : {"0", "-5", "0.0", "-0.001k"}) {
            float value = 0.123f;
            EXPECT_FALSE(ParseParameterText(id, text, value)) << id << " " << d.label << " \"" << text << "\"";
            EXPECT_EQ(value, 0.123f) << id << " " << d.label << " \"" << text << "\"";
        }
        float value = -1.0f;
        ASSERT_TRUE(ParseParameterText(id, "100", value)) << id << " " << d.label;
        EXPECT_GE(value, 0.0f);
        EXPECT_LE(value, 1.0f);
    }
}

} // namespace descriptor_text_round_trip

// The chorus, flanger and phaser parameters as the editor shows them: label,
// unit, default and the text of a value, which reads back as the value (the
// German-locale read-back of every descriptor is DescriptorTextRoundTrip's).

#include "engine/parameters/ParameterDescriptorTable.h"
#include "engine/parameters/ParameterIds.h"

#include <gtest/gtest.h>

#include <string>

namespace legacy_modulation_text {

// The text is built in a local buffer and returned as a std::string copy. ToText is called through
// a pointer, so it must not be null; the test asserts that before it calls this.
std::string TextOf(const BParameterDescriptor& d, float value)
{
    char buffer[kParameterTextSize];
    d.ToText(value, buffer, sizeof buffer);
    return buffer;
}

TEST(LegacyModulationTexts, LabelsUnitsDefaultsAndTexts)
{
    // Leading spaces belong to the expected text. The phase rows show a scale of 90: 0.85 reads
    // 76.5 and 0.25 reads 22.5. The flanger speed is the one row whose value, 2.5, differs from
    // its default, 0.5.
    struct Row {
        int32_t id;
        const char* label;
        const char* unit;
        float defaultValue;
        float value;
        const char* text;
    } rows[] = {
        {ParameterId::ch_depth, "Depth", "%", 0.75f, 0.75f, "75.0"},
        {ParameterId::ch_speed, "Speed", "Hz", 0.85f, 0.85f, " 0.85"},
        {ParameterId::ch_phase, "Phase", "\u221e", 0.85f, 0.85f, " 76.5"},
        {ParameterId::fl_depth, "Depth", "%", 0.5f, 0.5f, "50.0"},
        {ParameterId::fl_speed, "Speed", "Hz", 0.5f, 2.5f, "  2.5"},
        {ParameterId::fl_phase, "Phase", "\u221e", 0.25f, 0.25f, " 22.5"},
        {ParameterId::fl_feedback, "Feedback", "%", 0.5f, 0.5f, "50.0"},
        {ParameterId::fl_color, "Color", "", 1.5f, 1.5f, " 30.0"},
        {ParameterId::ph_depth, "Depth", "%", 0.5f, 0.5f, "50.0"},
        {ParameterId::ph_speed, "Speed", "Hz", 0.6f, 0.6f, " 0.60"},
        {ParameterId::ph_phase, "Phase", "deg.", 0.5f, 0.5f, " 45.0"},
        {ParameterId::ph_feedback, "Feedback", "%", 0.25f, 0.25f, "25.0"},
    };
    for (const Row& r : rows) {
        const BParameterDescriptor& d = ParameterDescriptorTable::Get(r.id);
        ASSERT_NE(d.label, nullptr) << r.id;
        EXPECT_STREQ(d.label, r.label) << r.id;
        EXPECT_STREQ(d.unit, r.unit) << r.id;
        EXPECT_EQ(d.defaultValue, r.defaultValue) << r.id;
        // This has to stop the test, because the next line calls through the pointer.
        ASSERT_NE(d.ToText, nullptr) << r.id;
        EXPECT_EQ(TextOf(d, r.value), r.text) << r.id;
        // No row has the value -1, so a FromText that returns true without writing its result
        // fails the comparison below.
        float back = -1.0f;
        ASSERT_TRUE(d.FromText(r.text, back)) << r.id;
        // Reading goes through decimal text, so the value need only agree within 0.0001.
        EXPECT_NEAR(back, r.value, 1e-4f) << r.id;
    }
}

} // namespace legacy_modulation_text

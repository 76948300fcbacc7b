/*
 * Checks the parameter descriptor table and the functions that read it. One sweep covers the whole
 * id range, and sampled rows then pin down labels, units, targets and defaults. Typed text is
 * tested at two levels: a descriptor's FromText parses and refuses, and ParseParameterText also
 * clamps the result into the parameter's range. Defaults can be changed at run time and are shared
 * by the whole program, so the test that changes the volume default restores it afterwards.
 */
#include "engine/parameters/ParameterControl.h"
#include "engine/parameters/ParameterDescriptorTable.h"
#include "engine/parameters/ParameterIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

namespace
{
// An id outside the table gives an empty entry, so the reference can be read for any id.
const BParameterDescriptor& D(int32_t id) { return ParameterDescriptorTable::Get(id); }

// Ids between the module blocks that carry no parameter.
const std::set<int32_t>& EmptyIds()
{
    // Built once, on the first call, and shared by later calls.
    static const std::set<int32_t> ids = [] {
        std::set<int32_t> s;
        // Both ends belong to a range: {322, 325} adds 322, 323, 324 and 325, and {28, 28} adds 28
        // alone.
        const int32_t ranges[][2] = {
            {0, 1},     {17, 19},   {23, 24},   {28, 28},   {40, 41},   {43, 44},   {48, 49},   {59, 60},
            {63, 65},   {68, 69},   {72, 73},   {79, 80},   {87, 88},   {93, 94},   {101, 102}, {111, 112},
            {120, 121}, {130, 131}, {139, 140}, {147, 148}, {150, 151}, {156, 157}, {162, 163}, {166, 167},
            {169, 170}, {175, 176}, {180, 181}, {185, 186}, {194, 195}, {206, 207}, {214, 215}, {218, 219},
            {227, 228}, {232, 233}, {243, 244}, {255, 256}, {264, 265}, {273, 274}, {285, 286}, {322, 325},
            {331, 332}, {336, 337}, {343, 344}, {349, 350}, {353, 354}, {360, 361}, {371, 372}, {387, 388},
            {394, 395}, {400, 401}, {409, 410}, {414, 414}, {416, 417}, {420, 421}, {429, 430}, {432, 432},
            {439, 440}, {444, 445}, {447, 448}, {456, 457}, {462, 463}, {466, 468}, {470, 471}, {474, 474},
            {477, 478}, {480, 480},
        };
        for (const auto& r : ranges)
            for (int32_t id = r[0]; id <= r[1]; ++id)
                s.insert(id);
        return s;
    }();
    return ids;
}

// The 132 empty and 349 filled ids add up to 481, the ids 0 to 480 of the table. A row that gains
// or loses its parameter must move from one count to the other.
TEST(ParameterDescriptorTable, EveryIdHasItsDescriptor)
{
    // Guards the list itself: a set drops duplicates, so overlapping ranges would come out below
    // 132.
    ASSERT_EQ(EmptyIds().size(), 132u);
    int filled = 0;
    for (int32_t id = 0; id < ParameterDescriptorTable::kCount; ++id)
    {
        const BParameterDescriptor& d = D(id);
        // An empty id must be empty throughout. A row with just a unit or a default left in it
        // fails here.
        if (EmptyIds().count(id) != 0)
        {
            EXPECT_EQ(d.label, nullptr) << id;
            EXPECT_FALSE(d.HasConversions()) << id;
            EXPECT_EQ(d.unit, nullptr) << id;
            EXPECT_EQ(d.defaultValue, 0.0f) << id;
            continue;
        }
        ++filled;
        // A filled id without a label ends the sweep, as the counts would mean nothing after that.
        ASSERT_NE(d.label, nullptr) << id;
        EXPECT_NE(d.unit, nullptr) << id;
        // All four conversions or none.
        const int present = (d.ToNormalized != nullptr) + (d.FromNormalized != nullptr) + (d.ToText != nullptr) +
                            (d.FromText != nullptr);
        // A row with one to three conversions always fails. A row with none passes for legacy_tune
        // alone, which has a label and unit but cannot be converted.
        EXPECT_TRUE(present == 4 || (present == 0 && id == ParameterId::legacy_tune)) << id;
    }
    EXPECT_EQ(filled, 349);
    // Ids outside the table read as an empty entry.
    EXPECT_EQ(D(-1).label, nullptr);
    // 481 is the first id past the end, and -1 the last one before the start.
    EXPECT_EQ(D(481).label, nullptr);
    EXPECT_EQ(D(100000).ToNormalized, nullptr);
}

TEST(ParameterDescriptorTable, RowsCarryTheirLabelsUnitsTargetsAndDefaults)
{
    struct Case
    {
        int32_t id;
        const char* label;
        const char* unit;
        bool bipolar;
        int32_t kind;
        float defaultValue;
    };
    // In the kind column 0 means that the row has no modulation target. smooth has 0 here, and
    // GetModTargetKind turns that into -1 in the next test.
    const Case cases[] = {
        {ParameterId::smooth, "Smooth", "%", false, 0, 1.0f},
        {ParameterId::formant, "Formant", "st.", true, 14, 0.0f},
        {ParameterId::grain_length, "Grain", "ms", false, 15, 6.0f},
        {ParameterId::source_cpu_usage, "CPU Usage (SRC)", "%", false, 0, 1.0f},
        {ParameterId::insert_effect_output_gain, "Output", "dB", false, 0, 1.0f},
        {ParameterId::cutoff, "Cutoff", "Hz", false, 27, 0.4f},
        {ParameterId::filter_shiftB, "Shift 2", "st.", false, 45, 0.0f},
        {ParameterId::filter_typeC, "Type 3", "l-b-h", false, 46, 0.0f},
        {ParameterId::filter_gain, "Gain", "%", false, 0, 0.5f},
        {ParameterId::multi_svf_bw, "Bandw", "Oct", false, 29, 0.5f},
        {ParameterId::freq2, "Freq 2", "Hz", false, 37, 1450.0f},
        {ParameterId::gain3, "Gain 3", "dB", true, 42, 0.0f},
        {ParameterId::cutoffLP, "Cutoff LP", "Hz", false, 50, 1.0f},
        {ParameterId::gd_drive, "Drive", "%", false, 66, 0.79f},
        {ParameterId::rt_mix, "Wet", "dB", false, 0, 1.0f},
        {ParameterId::cb_treble, "Treble", "%", true, 0, 0.0f},
        {ParameterId::frequency, "S.Rate", "Hz", false, 93, 0.1f},
        {ParameterId::stereo_pan, "Pan", "", true, 3, 0.0f},
        {ParameterId::threshold, "Threshold", "dB", false, 0, -24.0f},
        {ParameterId::fbcomp_atk, "Attack", "ms", false, 0, 0.39875662f},
        {ParameterId::divova_hf_freq, "HF Frq", "Hz", false, 78, 0.5f},
        {ParameterId::dozevod_ratio, "Ratio", "", false, 0, 0.5f},
        {ParameterId::sp_offset_azimuth, "Angle", "∞", true, 98, 0.0f},
        {ParameterId::sp_size, "Size", "%", false, 0, 1.0f},
        {ParameterId::cantilo_amount, "Amount", "%", false, 0, 0.4949495f},
        {ParameterId::torquon_release, "Release", "", false, 0, 0.44444445f},
        {ParameterId::sendlevel_0_and_1, "Send Reverb", "dB", false, 103, 1.0f},
        {ParameterId::sclevel_pgm, "SC Level PGM", "dB", false, 127, 1.0f},
        {ParameterId::dozevod_sclevel_pgm, "SC Level PGM", "dB", false, 0, 1.0f},
        {ParameterId::send_effect_on, "On", "", false, 0, 0.0f},
        {ParameterId::ph_phase, "Phase", "deg.", false, 0, 0.5f},
        {ParameterId::edl_time, "Time", "ms", false, 0, 500.0f},
        {ParameterId::pr_lowshelf, "Lo Shelf", "dB", false, 0, 0.16363636f},
        {ParameterId::irc_freq_highpass_lr, "HighPass", "Hz", false, 0, 20.0f},
        {ParameterId::volume, "Volume", "dB", false, 2, 0.5f},
        {ParameterId::tune, "Tune", "st.", true, 6, 0.0f},
        {ParameterId::container_aux_level_3, "Aux Send 4", "dB", false, 2, 0.0f},
        {ParameterId::atk_curve, "Curve", "", true, 0, -0.332f},
        {ParameterId::release, "Release", "ms", false, 177, 1050.0f},
        {ParameterId::dbd_break, "Break", "%", true, 184, -1.0f},
        {ParameterId::glide_coef, "Speed", "", false, 0, 250.0f},
        {ParameterId::lfo_start_phase, "Phase", "∞", false, 170, 0.0f},
        {ParameterId::lfo_rand, "Rand", "%", true, 0, 0.0f},
        {ParameterId::envf_adaption, "Adapt", "dB", false, 0, -12.0f},
        {ParameterId::intmod_pulsewidth, "PW", "%", true, 23, 0.5f},
        {ParameterId::mod_target_intensity, "Intensity", "%", false, 0, 1.0f},
        {ParameterId::extmod_intensity, "Intensity", "%", true, 21, 1.0f},
        {ParameterId::dummy_bipolar, "--dummy--", "", true, 0, 0.0f},
        {ParameterId::dummy_unipolar, "--dummy--", "", false, 0, 0.0f},
        {ParameterId::legacy_tune, "L.Tune", "st.", true, 0, 0.0f},
    };
    for (const Case& c : cases)
    {
        const BParameterDescriptor& d = D(c.id);
        // Fatal, so a missing row stops here before its other columns are compared.
        ASSERT_NE(d.label, nullptr) << c.id;
        EXPECT_STREQ(d.label, c.label) << c.id;
        EXPECT_STREQ(d.unit, c.unit) << c.id;
        EXPECT_EQ(d.bipolar, c.bipolar) << c.id;
        EXPECT_EQ(d.modTargetKind, c.kind) << c.id;
        // Compared exactly and not within a tolerance, so a default such as 0.39875662f must be
        // the same float in the table.
        EXPECT_EQ(d.defaultValue, c.defaultValue) << c.id;
        // GetDefault must agree with the row. For volume this holds because DefaultVolumeTest puts
        // 0.5 back after changing it.
        EXPECT_EQ(ParameterDescriptorTable::GetDefault(c.id), c.defaultValue) << c.id;
    }
}

// Two different answers for a missing label: ids 0, 481 and -5 give the text "unknown", while the
// empty rows 28 and 480 give null. A caller that prints labels has to expect null.
TEST(ParameterDescriptorTable, LabelsAndTargetsOfUnknownIds)
{
    EXPECT_STREQ(GetParameterLabel(0), "unknown");
    EXPECT_STREQ(GetParameterLabel(481), "unknown");
    EXPECT_STREQ(GetParameterLabel(-5), "unknown");
    EXPECT_EQ(GetParameterLabel(28), nullptr);
    EXPECT_EQ(GetParameterLabel(480), nullptr);
    EXPECT_STREQ(GetParameterLabel(ParameterId::cutoff), "Cutoff");

    EXPECT_EQ(GetModTargetKind(ParameterId::cutoff), 27);
    // A row without a target, an empty row and an id outside the table all give -1, so a caller
    // cannot tell them apart by this result.
    EXPECT_EQ(GetModTargetKind(ParameterId::smooth), -1);
    EXPECT_EQ(GetModTargetKind(28), -1);
    EXPECT_EQ(GetModTargetKind(0), -1);
    EXPECT_EQ(GetModTargetKind(481), -1);
}

// A bipolar default is moved from -1..1 to 0..1 by (n + 1) / 2. pan's 0 gives 0.5, atk_curve's
// -0.332 gives 0.334 and dbd_break's -1 gives 0.
TEST(ParameterDescriptorTable, NormalizedDefaults)
{
    EXPECT_FLOAT_EQ(GetNormalizedDefault(ParameterId::pan), 0.5f);
    EXPECT_NEAR(GetNormalizedDefault(ParameterId::atk_curve), 0.334f, 1e-6f);
    // Without conversions the answer depends on the bipolar flag alone: legacy_tune is bipolar and
    // sits at the centre, and the empty row 28 further down sits at 0.
    EXPECT_FLOAT_EQ(GetNormalizedDefault(ParameterId::legacy_tune), 0.5f);
    // A logarithmic curve: ln(752) - ln(2) is about 5.930, and times 0.10600447 that is 0.6286,
    // the rounded figure checked next.
    EXPECT_NEAR(GetNormalizedDefault(ParameterId::decay), (std::log(752.0f) - std::log(2.0f)) * 0.10600447f, 1e-5f);
    EXPECT_NEAR(GetNormalizedDefault(ParameterId::decay), 0.6286f, 1e-4f);
    EXPECT_FLOAT_EQ(GetNormalizedDefault(ParameterId::dbd_break), 0.0f);
    EXPECT_FLOAT_EQ(GetNormalizedDefault(28), 0.0f);
    for (int32_t id = 0; id < ParameterDescriptorTable::kCount; ++id)
    {
        const float n = GetNormalizedDefault(id);
        // Empty rows are swept too. A NaN fails as well, since both comparisons are false for it.
        EXPECT_TRUE(n >= 0.0f && n <= 1.0f) << id << " " << n;
    }
}

// A knob's reading of a parameter: bipolar positions moved up by half, the
// centre and the bottom without conversions, and the lower end of the range.
TEST(ParameterDescriptorTable, ControlsReadBipolarParametersAboutTheCentre)
{
    // With no descriptor the value 3 plays no part: the position follows from the bipolar flag,
    // the default is 1 and the lowest value is 0.
    EXPECT_EQ((ParameterControl{nullptr, true, 3.0f}.GetNormalizedPosition()), 0.5f);
    EXPECT_EQ((ParameterControl{nullptr, false, 3.0f}.GetNormalizedPosition()), 0.0f);
    EXPECT_EQ((ParameterControl{nullptr, true, 3.0f}.GetDefaultValue()), 1.0f);
    EXPECT_EQ((ParameterControl{nullptr, true, 3.0f}.GetLowestValue()), 0.0f);
    const BParameterDescriptor& empty = ParameterDescriptorTable::Get(28);
    // A row without conversions behaves like no descriptor at all, so 0.7 still reads as the
    // centre.
    EXPECT_EQ((ParameterControl{&empty, true, 0.7f}.GetNormalizedPosition()), 0.5f);

    const BParameterDescriptor& pan = ParameterDescriptorTable::Get(ParameterId::pan);
    ASSERT_TRUE(pan.bipolar);
    const ParameterControl centre{&pan, true, pan.defaultValue};
    EXPECT_EQ(centre.GetNormalizedPosition(), 0.5f);
    EXPECT_EQ(centre.GetDefaultValue(), pan.defaultValue);
    const float lowest = centre.GetLowestValue();
    // For a bipolar control the bottom is the conversion of -1, not of 0. The position is then (n
    // + 1) / 2, which takes -1 to 0 and 1 to 1, as the next checks show.
    EXPECT_EQ(lowest, pan.FromNormalized(-1.0f));
    EXPECT_EQ((ParameterControl{&pan, true, lowest}.GetNormalizedPosition()), 0.0f);
    EXPECT_EQ((ParameterControl{&pan, true, pan.FromNormalized(1.0f)}.GetNormalizedPosition()), 1.0f);
    // The same descriptor read unipolar starts at 0 of its conversion.
    EXPECT_EQ((ParameterControl{&pan, false, 0.0f}.GetLowestValue()), pan.FromNormalized(0.0f));
    float minimum = 0.0f, maximum = 0.0f;
    GetParameterRange(ParameterId::pan, minimum, maximum);
    // Taking the smaller end on both sides makes the check hold whichever way round the range is
    // given.
    EXPECT_EQ(std::min(minimum, maximum), std::min(lowest, pan.FromNormalized(1.0f)));
}

TEST(ParameterDescriptorTable, TypedTextIsClampedIntoTheRange)
{
    float minimum = 0.0f;
    float maximum = 0.0f;
    GetParameterRange(ParameterId::ratio, minimum, maximum);
    // The lower end is the ratio 1:25, as 1 / 25 = 0.04; the upper end is 1:1.
    EXPECT_NEAR(minimum, 0.04f, 1e-6f);
    EXPECT_FLOAT_EQ(maximum, 1.0f);

    struct Case
    {
        int32_t id;
        const char* text;
        float value;
    };
    // The text is converted first and clamped afterwards. 1:50 is 0.02 and rises to 0.04, 1:0.5 is
    // 2 and falls to 1, and 1000k is 1000000 and falls to 25000. A unipolar parameter takes -50 to
    // 0, while a bipolar one keeps it as -0.5.
    const Case cases[] = {
        {ParameterId::ratio, "1:50", 0.04f},
        {ParameterId::ratio, "1:0.5", 1.0f},
        {ParameterId::smooth, "250", 1.0f},
        {ParameterId::smooth, "-20", 0.0f},
        {ParameterId::pan, "150 R", 1.0f},
        {ParameterId::volume, "30", 4.0f},
        {ParameterId::decay, "1000k", 25000.0f},
        {ParameterId::cutoffLP, "0", 0.0f},
        {ParameterId::dummy_unipolar, "50", 0.5f},
        {ParameterId::dummy_bipolar, "-50", -0.5f},
        {ParameterId::dummy_unipolar, "-50", 0.0f},
    };
    for (const Case& c : cases)
    {
        // Lies outside the expected results, so a call that reports success without writing a
        // value is noticed.
        float value = -99.0f;
        ASSERT_TRUE(ParseParameterText(c.id, c.text, value)) << c.id << " " << c.text;
        // The tolerance grows with the value: about 0.001 at 0.04 and about 0.25 at 25000.
        EXPECT_NEAR(value, c.value, 1e-3f + std::fabs(c.value) * 1e-5f) << c.id << " " << c.text;
    }

    float untouched = 0.5f;
    // Three ways to be refused: a row with no conversions, an empty row, and text that holds no
    // number. None of them may write to the value.
    EXPECT_FALSE(ParseParameterText(ParameterId::legacy_tune, "3", untouched));
    EXPECT_FALSE(ParseParameterText(28, "3", untouched));
    EXPECT_FALSE(ParseParameterText(ParameterId::smooth, "loud", untouched));
    EXPECT_EQ(untouched, 0.5f);
}

TEST(ParameterDescriptorTable, TypedTextNeverGivesANonFiniteValue)
{
    // Numbers past the float range, and the words the C library reads as
    // infinities or NaN, are refused with the value left as it was; ordinary
    // texts still read.
    struct Case
    {
        int32_t id;
        const char* text;
        bool accepted;
        float value;
    };
    // "1e3" for volume is a number a float can hold, but the gain it stands for is not, so it is
    // refused as well. "-inf" is the exception among the infinities: for volume it means silence
    // and reads as 0. A comma works as the decimal sign and K as a thousand, so "2,5 K" is 2500.
    const Case cases[] = {
        {ParameterId::decay, "1e40", false, 0.0f},
        {ParameterId::decay, "-1e40", false, 0.0f},
        {ParameterId::decay, "1e40k", false, 0.0f},
        {ParameterId::decay, "inf", false, 0.0f},
        {ParameterId::decay, "nan", false, 0.0f},
        {ParameterId::decay, "2,5 K", true, 2500.0f},
        {ParameterId::volume, "1e40", false, 0.0f},
        {ParameterId::volume, "1e3", false, 0.0f},
        {ParameterId::volume, "-inf", true, 0.0f},
        {ParameterId::volume, "12", true, 4.0f},
        {ParameterId::smooth, "1e40", false, 0.0f},
        {ParameterId::smooth, "-1e40", false, 0.0f},
        {ParameterId::smooth, "infinity", false, 0.0f},
        {ParameterId::smooth, "50", true, 0.5f},
        {ParameterId::pan, "1e40 R", false, 0.0f},
        {ParameterId::pan, "nan L", false, 0.0f},
        {ParameterId::pan, "25 L", true, -0.25f},
        {ParameterId::frequency, "1e40k", false, 0.0f},
        {ParameterId::frequency, "22.05k", true, 0.5f},
    };
    for (const Case& c : cases)
    {
        // 0.75 is not an expected result in the table, so finding it afterwards shows that nothing
        // was written.
        float value = 0.75f;
        // Calls the descriptor's own parser and not ParseParameterText, so a huge number must be
        // refused by the conversion itself and cannot be hidden by the clamp.
        const bool accepted = D(c.id).FromText(c.text, value);
        EXPECT_EQ(accepted, c.accepted) << c.id << " \"" << c.text << "\" gave " << value;
        if (c.accepted)
            EXPECT_NEAR(value, c.value, 1e-6f) << c.id << " \"" << c.text << "\"";
        else
            EXPECT_EQ(value, 0.75f) << c.id << " \"" << c.text << "\"";
    }
}

// The volume default is shared by the whole program. TearDown restores it even when an assertion
// fails, so tests that expect 0.5 pass in whatever order they run.
class DefaultVolumeTest : public ::testing::Test
{
protected:
    void TearDown() override { SetParameterDefault(ParameterId::volume, 0.5f); }
};

TEST_F(DefaultVolumeTest, SettingReplacesTheVolumeDefault)
{
    // 600 gives the gain 0.5, which is also the default before the call. Only the next setting, 0,
    // shows that the call changes anything.
    ApplyDefaultVolumeSetting(600);
    EXPECT_FLOAT_EQ(GetParameterDefault(ParameterId::volume), 0.5f);

    ApplyDefaultVolumeSetting(0);
    EXPECT_FLOAT_EQ(GetParameterDefault(ParameterId::volume), 1.0f);
    char text[kParameterTextSize];
    // A gain of 1 is 0 dB, so the new default prints as 0.0.
    FormatParameterText(ParameterId::volume, GetParameterDefault(ParameterId::volume), text, sizeof text);
    EXPECT_STREQ(text, "0.0");

    // Only ids 1..480 take a default.
    SetParameterDefault(0, 3.0f);
    // Id 0 has a row in the table and still takes no default; 481 has no row. Both calls are
    // ignored without an error.
    SetParameterDefault(481, 3.0f);
    EXPECT_EQ(GetParameterDefault(0), 0.0f);
    EXPECT_EQ(GetParameterDefault(481), 0.0f);
}
} // namespace

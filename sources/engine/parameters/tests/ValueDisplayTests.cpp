#include "engine/parameters/NormalizeValueText.h"
#include "engine/parameters/ParameterDescriptorTable.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/parameters/ValueDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::string Show(int32_t id, float value)
{
    char buffer[kParameterTextSize];
    FormatParameterText(id, value, buffer, sizeof buffer);
    return buffer;
}

// The descriptor's own parse, before the range clamp.
bool Read(int32_t id, const char* text, float& value)
{
    return ParameterDescriptorTable::Get(id).FromText(text, value);
}

class ValueDisplayTest : public ::testing::Test
{
protected:
    void TearDown() override { ValueDisplay::SetDisplaySampleRate(44100.0f); }
};

TEST_F(ValueDisplayTest, ShowsValuesAsTheFormatsPrintThem)
{
    ValueDisplay::SetDisplaySampleRate(48000.0f);
    struct Case
    {
        int32_t id;
        float value;
        const char* text;
    };
    const Case cases[] = {
        // Gains: 6 dB per doubling, "-inf" for silence.
        {ParameterId::volume, 4.0f, "12.0"},
        {ParameterId::volume, 0.5f, "-6.0"},
        {ParameterId::volume, 0.0f, "-inf"},
        {ParameterId::volume, 2.0f, "6.0"},
        {ParameterId::insert_effect_output_gain, 10.0f, "19.9"},
        {ParameterId::sustain, 0.5f, "-6.0"},
        // Kilo suffix chosen on the unrounded magnitude.
        {ParameterId::decay, 999.96f, "1000.0"},
        {ParameterId::decay, 1000.0f, "  1.0k"},
        {ParameterId::decay, 0.5f, " 0.50"},
        {ParameterId::lim_in_gain, -2500.0f, " -2.5k"},
        {ParameterId::grain_length, -2500.0f, "-2500.00"},
        // Pan
        {ParameterId::pan, 0.0074f, "center"},
        {ParameterId::pan, 0.25f, "25 R"},
        {ParameterId::pan, -0.3f, "30 L"},
        // Compressor ratio stored as 1/ratio
        {ParameterId::ratio, 0.25f, "1: 4.0"},
        // Notches 2..12
        {ParameterId::spirale_notches, 0.0f, "2"},
        {ParameterId::spirale_notches, 1.0f, "12"},
        // Lo-fi sample rate at a display rate of 48 kHz, with its 50 Hz floor
        {ParameterId::frequency, 1.0f, "off"},
        {ParameterId::frequency, 0.5f, " 24.0k"},
        {ParameterId::frequency, 0.0f, " 50.0"},
        {ParameterId::bits, 0.5f, "  8.0"},
        {ParameterId::bits, 1.0f, "off"},
        // Envelope order and formant shift
        {ParameterId::tm_envelope_order, 0.25f, "128"},
        {ParameterId::tm_envelope_order, 0.0f, "  8"},
        {ParameterId::tm_envelope_order, 1.0f, "512"},
        {ParameterId::tm_envelope_factor, -1.0f, " 25"},
        {ParameterId::tm_envelope_factor, 1.0f, "400"},
        // Linear displays
        {ParameterId::filter_gain, 0.5f, "0.0"},
        {ParameterId::filter_gain, 2.0f, "30.0"},
        {ParameterId::torquon_input_trim, 2.0f, "90.0"},
        {ParameterId::filter_shiftB, 0.5f, "40.0"},
        {ParameterId::fl_color, 1.5f, " 30.0"},
        {ParameterId::dbd_break, -1.0f, "-300.0"},
        {ParameterId::lfo_start_phase, 0.5f, "  180"},
        {ParameterId::sp_offset_azimuth, -0.5f, "-90.0"},
        // Words
        {ParameterId::rt_speed, 0.6f, "fast"},
        {ParameterId::rt_speed, 0.5f, "slow"},
        {ParameterId::edl_quality, 0.3f, "Low"},
        {ParameterId::edl_bbdtype, 1.0f, "Clean"},
        {ParameterId::source_cpu_usage, -1.0f, "off"},
        {ParameterId::stereo, -1.0f, "mono"},
        {ParameterId::dozevod_release, 0.9f, "Auto"},
        {ParameterId::dozevod_attack, 0.0f, "0.1"},
        // Others
        {ParameterId::inharmonic, 0.75f, "50.0"},
        {ParameterId::spirale_stereo, 0.25f, "-50.0"},
        {ParameterId::atk_curve, -0.332f, "-33"},
        {ParameterId::tune, 1.0f, "12.00"},
        {ParameterId::hilbertlimiter_release, 1.0f, "500.0"},
        {ParameterId::cantilo_delay, 0.18f, "x 1.0"},
        {ParameterId::zephlan_voices, 1.0f, "  4.0"},
        {ParameterId::zephlan_pitch, 61.0f / 96.0f, "C#3"},
        {ParameterId::zephlan_pitch, 0.0f, "C-2"},
        {ParameterId::ch_phase, 1.0f, " 90.0"},
        {ParameterId::multi_svf_bw, 1.0f, "5.3"},
        {ParameterId::legacy_tune, 1.0f, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Show(c.id, c.value), c.text) << "id " << c.id << " value " << c.value;
}

TEST_F(ValueDisplayTest, ReadsTypedTextInEveryAcceptedForm)
{
    ValueDisplay::SetDisplaySampleRate(48000.0f);
    struct Case
    {
        int32_t id;
        const char* text;
        float value;
    };
    const Case cases[] = {
        {ParameterId::volume, "-inf", 0.0f},
        {ParameterId::volume, "-Inf", 0.0f},
        {ParameterId::volume, "12", 4.0f},
        {ParameterId::volume, "-6,0 dB", 0.5f},
        {ParameterId::pan, "25 L", -0.25f},
        {ParameterId::pan, "l25", -0.25f},
        {ParameterId::pan, "L 25", -0.25f},
        {ParameterId::pan, "R 40", 0.4f},
        {ParameterId::pan, "center", 0.0f},
        {ParameterId::pan, "c", 0.0f},
        {ParameterId::pan, "33", 0.33f},
        {ParameterId::decay, "2.5k", 2500.0f},
        {ParameterId::decay, "2,5 K", 2500.0f},
        {ParameterId::decay, "2500", 2500.0f},
        {ParameterId::decay, "+12ms", 12.0f},
        {ParameterId::ratio, "1:4", 0.25f},
        {ParameterId::ratio, "4", 0.25f},
        {ParameterId::ratio, "1: 4", 0.25f},
        {ParameterId::ratio, "1:-2", 1.0f},
        {ParameterId::ratio, "-3", 1.0f},
        {ParameterId::spirale_notches, "7", 0.5f},
        {ParameterId::spirale_notches, "1", 0.0f},
        {ParameterId::spirale_notches, "40", 1.0f},
        {ParameterId::frequency, "24k", 0.5f},
        {ParameterId::frequency, "24000", 0.5f},
        {ParameterId::frequency, " O F F ", 1.0f},
        {ParameterId::bits, "off", 1.0f},
        {ParameterId::bits, "8", 0.5f},
        {ParameterId::tm_envelope_order, "64", 0.11666667f},
        {ParameterId::tm_envelope_order, "256", 0.5f},
        {ParameterId::tm_envelope_factor, "25", -1.0f},
        {ParameterId::filter_gain, "0.0", 0.5f},
        {ParameterId::filter_gain, "99", 1.0f},
        {ParameterId::torquon_input_trim, "90", 1.0f},
        {ParameterId::rt_speed, "slow", 0.0f},
        {ParameterId::rt_speed, "fast", 1.0f},
        {ParameterId::edl_quality, "25", 0.25f},
        {ParameterId::source_cpu_usage, "off", 0.0f},
        {ParameterId::stereo, "mono", -1.0f},
        {ParameterId::dozevod_release, "Auto", 0.8333333f},
        {ParameterId::dozevod_ratio, "1.5", 0.0f},
        {ParameterId::inharmonic, "50", 0.75f},
        {ParameterId::cantilo_delay, " X 1.0", 0.18f},
        {ParameterId::cantilo_delay, "x1", 0.18f},
        {ParameterId::zephlan_pitch, "C#3", 61.0f / 96.0f},
        {ParameterId::zephlan_pitch, "c-2", 0.0f},
        {ParameterId::zephlan_pitch, "G8", 1.0f},
        {ParameterId::zephlan_pitch, "48", 0.5f},
        {ParameterId::zephlan_rate, "1k", 1.0f},
        {ParameterId::hilbertlimiter_release, "500", 1.0f},
    };
    for (const Case& c : cases)
    {
        float value = -12345.0f;
        EXPECT_TRUE(Read(c.id, c.text, value)) << "id " << c.id << " text '" << c.text << "'";
        EXPECT_NEAR(value, c.value, 1e-5f + std::fabs(c.value) * 1e-5f) << "id " << c.id << " text '" << c.text << "'";
    }
}

// Text that holds no number, or none of the family's words, is refused and
// changes nothing, instead of silently becoming 0.
TEST_F(ValueDisplayTest, RefusesTextThatIsNotANumber)
{
    struct Case
    {
        int32_t id;
        const char* text;
    };
    const Case cases[] = {
        {ParameterId::smooth, "abc"},
        {ParameterId::smooth, ""},
        {ParameterId::smooth, "   "},
        {ParameterId::smooth, "-"},
        {ParameterId::smooth, "."},
        {ParameterId::smooth, "nan"},
        {ParameterId::smooth, "inf"},
        {ParameterId::decay, "k"},
        {ParameterId::decay, ""},
        {ParameterId::volume, "loud"},
        {ParameterId::pan, "L"},
        {ParameterId::pan, "left"},
        {ParameterId::ratio, "1:"},
        {ParameterId::ratio, "0"},
        {ParameterId::rt_speed, "Fast"},
        {ParameterId::rt_speed, "0.7"},
        {ParameterId::dozevod_attack, "0.2"},
        {ParameterId::dozevod_release, "auto"},
        {ParameterId::spirale_rate, "2"},
        {ParameterId::spirale_center, "1k"},
        {ParameterId::zephlan_pitch, "C"},
        {ParameterId::zephlan_pitch, "H2"},
        {ParameterId::frequency, "k"},
        {ParameterId::cantilo_delay, "x"},
        {ParameterId::hw_pedal, nullptr},
    };
    for (const Case& c : cases)
    {
        float value = 0.777f;
        EXPECT_FALSE(Read(c.id, c.text, value)) << "id " << c.id << " text '" << (c.text ? c.text : "(null)") << "'";
        EXPECT_EQ(value, 0.777f);
    }
}

// Physical values that have no logarithm parse to a finite position, or on
// the effects' logarithmic display rows are refused.
TEST_F(ValueDisplayTest, TypedZeroOrNegativePhysicalValuesStayFinite)
{
    for (int32_t id : {ParameterId::qrv_revtime, ParameterId::edl_locut, ParameterId::edl_rate, ParameterId::divova_lf_freq})
        for (const char* text : {"0", "-5", "-1k"})
        {
            float value = 0.777f;
            EXPECT_FALSE(Read(id, text, value)) << id << " " << text;
            EXPECT_EQ(value, 0.777f) << id << " " << text;
        }
    for (int32_t id : {ParameterId::cutoffLP, ParameterId::cutoffHP, ParameterId::zephlan_rate})
    {
        for (const char* text : {"0", "-5", "-1k"})
        {
            float value = 0.0f;
            ASSERT_TRUE(Read(id, text, value)) << id << " " << text;
            EXPECT_TRUE(std::isfinite(value)) << id << " " << text;
        }
    }
}

// A sample rate of zero never reaches a division.
TEST_F(ValueDisplayTest, IgnoresADisplaySampleRateThatIsNotPositive)
{
    ValueDisplay::SetDisplaySampleRate(48000.0f);
    ValueDisplay::SetDisplaySampleRate(0.0f);
    ValueDisplay::SetDisplaySampleRate(-44100.0f);
    EXPECT_EQ(ValueDisplay::GetDisplaySampleRate(), 48000.0f);
    float value = 0.0f;
    ASSERT_TRUE(Read(ParameterId::frequency, "12k", value));
    EXPECT_FLOAT_EQ(value, 0.25f);
}

// Display text read back and shown again is the same text, for every
// descriptor whose text can be typed, at several positions.
TEST_F(ValueDisplayTest, ShownTextReadsBackToTheSameText)
{
    for (int32_t id = 0; id < ParameterDescriptorTable::kCount; ++id)
    {
        const BParameterDescriptor& d = ParameterDescriptorTable::Get(id);
        if (!d.HasConversions())
            continue;
        if (id == ParameterId::spirale_rate || id == ParameterId::spirale_center || id == ParameterId::edl_quality ||
            id == ParameterId::edl_bbdtype)
            continue;  // shown only, or shown as words that type as percent
        for (float n : {-1.0f, -0.5f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
        {
            if (!d.bipolar && n < 0.0f)
                continue;
            const std::string shown = Show(id, d.FromNormalized(n));
            float parsed = 0.0f;
            ASSERT_TRUE(ParseParameterText(id, shown.c_str(), parsed)) << "id " << id << " '" << shown << "'";
            EXPECT_EQ(Show(id, parsed), shown) << "id " << id << " n " << n;
        }
    }
}

TEST(NormalizeValueText, DropsBlanksFoldsCaseAndCommas)
{
    EXPECT_EQ(NormalizeValueText(" -12,5 dB "), "-12.5db");
    EXPECT_EQ(NormalizeValueText("\t1,5\n"), "1.5");
    EXPECT_EQ(NormalizeValueText("ÄBC"), "Äbc");  // only A to Z fold
    EXPECT_EQ(NormalizeValueText(std::string(600, 'X')).size(), 511u);

    char small[4];
    EXPECT_EQ(NormalizeValueText("A B C D E", small, sizeof small), 3u);
    EXPECT_STREQ(small, "abc");
    char empty[8] = "junk";
    EXPECT_EQ(NormalizeValueText(nullptr, empty, sizeof empty), 0u);
    EXPECT_STREQ(empty, "");
}

// Parsers keep their text on the caller's stack: two threads parsing
// different texts never see each other's.
TEST(NormalizeValueText, ParsersRunOnSeveralThreadsAtOnce)
{
    auto work = [](const char* text, float expected, bool* ok) {
        for (int i = 0; i < 20000; ++i)
        {
            float value = 0.0f;
            if (!ParseParameterText(ParameterId::decay, text, value) || value != expected)
            {
                *ok = false;
                return;
            }
        }
    };
    bool ok1 = true;
    bool ok2 = true;
    std::thread a(work, " 1 , 5 k ", 1500.0f, &ok1);
    std::thread b(work, "250 ms", 250.0f, &ok2);
    a.join();
    b.join();
    EXPECT_TRUE(ok1);
    EXPECT_TRUE(ok2);
}
} // namespace

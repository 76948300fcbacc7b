// The display texts of the chorus and flanger cores by a table, the same
// under a German locale (a host reads the number back as it is shown).

#include "GermanLocale.h"
#include "dsp/Cantilo.h"
#include "dsp/Zephlan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using ov::fxweave::dsp::Zephlan;
using ov::fxweave::dsp::cantilo::Cantilo;

// Asks a core for the text of one parameter at a given control value and compares it with the text
// written in a table row. The value goes in as an argument on a const core, so no row depends on
// the one before it. The same two cores and tables are used before and after the locale object is
// made, so a row that fails only in the second pass points to the locale.
struct TextCase {
    int32_t index;
    float value;
    const char* text;
};

// Texts need not be the plain control value: Depth at 0.5 reads 50.5 %, while Width at 0.25 reads
// 25.0 %. The last two rows pin bad input: NaN reads as the 0 end does, 7 as the 1 end does.
constexpr TextCase kCantiloTexts[] = {
    {Cantilo::Mode, 1.0f, "Universal"}, {Cantilo::Mode, 0.74f, "Dimension"}, {Cantilo::Mode, 0.3f, "Ensemble"},
    {Cantilo::Mode, 0.0f, "Synth"},     {Cantilo::Depth, 0.5f, "50.5 %"},    {Cantilo::Rate, 1.0f, "7.65 Hz"},
    {Cantilo::Delay, 0.18f, "x 1.00"},  {Cantilo::Voices, 1.0f, "3.00"},     {Cantilo::FeedbackMatrix, 0.7f, "On"},
    {Cantilo::FeedbackPolarity, 0.2f, "Off"}, {Cantilo::Width, 0.25f, "25.0 %"},
    {Cantilo::Mode, std::numeric_limits<float>::quiet_NaN(), "Synth"}, {Cantilo::Mode, 7.0f, "Universal"},
};

// Pitch spans 96 semitones from C-1 to C7, so 61/96 is 60 semitones up to C4 and one more to C#4.
constexpr TextCase kZephlanTexts[] = {
    {Zephlan::Chord, 1.0f, "Unison"},     {Zephlan::Chord, 0.0f, "Major"},        {Zephlan::Chord, 9.5f / 24.0f, "Quartal"},
    {Zephlan::Pitch, 0.5f, "C3"},         {Zephlan::Pitch, 0.0f, "C-1"},          {Zephlan::Pitch, 1.0f, "C7"},
    {Zephlan::Pitch, 61.0f / 96.0f, "C#4"}, {Zephlan::Rate, 1.0f, "16.352 Hz"},   {Zephlan::Rate, 0.0f, "0.006 Hz"},
    {Zephlan::Mode, 0.5f, "Thru Zero"},   {Zephlan::Mode, 1.0f, "Scan"},          {Zephlan::Shape, 1.0f, "Saw Down"},
    {Zephlan::SyncType, 0.3f, "Dotted"},  {Zephlan::SyncNumerator, 0.0f, "1"},    {Zephlan::SyncNumerator, 1.0f, "64"},
    {Zephlan::SyncDenominator, 0.5f, "8"}, {Zephlan::Voices, 1.0f, "4.00"},       {Zephlan::Invert, 1.0f, "On"},
    {Zephlan::Sync, 0.0f, "Off"},         {Zephlan::Depth, 0.5f, "50.0 %"},
    {Zephlan::Chord, -std::numeric_limits<float>::infinity(), "Major"},
};

// N is deduced from the table, so a new row needs no count changed.
template <class Core, std::size_t N>
void ExpectTexts(const Core& core, const TextCase (&cases)[N])
{
    // EXPECT_EQ does not stop the loop: one run reports every row that differs, by index and
    // value.
    for (const TextCase& c : cases)
        EXPECT_EQ(core.parameterText(c.index, c.value), c.text) << c.index << " at " << c.value;
}

TEST(ModulatedDelayTextTests, TextsByTableInEveryLocale)
{
    auto cantilo = std::make_unique<Cantilo>();
    auto zephlan = std::make_unique<Zephlan>();
    // Comes before the locale object, so the tables are checked even where the test then skips.
    ExpectTexts(*cantilo, kCantiloTexts);
    ExpectTexts(*zephlan, kZephlanTexts);
    // Needs its name: an unnamed temporary would be destroyed before the second pass.
    const testing_support::GermanLocale german;
    if (!german.active())
        GTEST_SKIP() << "the de_DE locale is not available and could not be built";
    // A number formatted by the locale would fail here, with "7,65 Hz" for "7.65 Hz".
    ExpectTexts(*cantilo, kCantiloTexts);
    ExpectTexts(*zephlan, kZephlanTexts);
}

} // namespace

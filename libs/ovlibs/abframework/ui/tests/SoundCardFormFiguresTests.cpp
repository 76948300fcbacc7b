// What the Audio page shows for a device's latencies and what its slider sets.

#include "abframework/ui/ImpHAFSoundCardForm.h"

#include <gtest/gtest.h>

namespace sound_card_form_figures_tests {

using OV::AB::ImpHAFSoundCardForm;

// Each time is frames divided by the rate: 512 / 44100 is 11.6 ms, and the overall 512 + 512 + 576
// = 1600 frames give 36.3 ms.
TEST(SoundCardFormFigures, LatencyLabelsAtTenthsBelowOneHundredMilliseconds)
{
    struct Case {
        uint32_t block, input, output;
        bool inputs;
        const char *inputText, *processingText, *outputText, *overallText;
    };
    // The 4096 and 8192 rows stand on either side of the change in format: 92.9 ms keeps its
    // tenth, while 185.8 ms is shown as 186 ms.
    const Case cases[] = {
        {512, 512, 576, true, "11.6 ms", "11.6 ms", "13.1 ms", "36.3 ms"},
        {4096, 0, 0, true, "0.0 ms", "92.9 ms", "0.0 ms", "92.9 ms"},
        {8192, 0, 0, true, "0.0 ms", "186 ms", "0.0 ms", "186 ms"},
        // Without input channels the input counts nothing.
        {512, 512, 576, false, "0.0 ms", "11.6 ms", "13.1 ms", "24.7 ms"},
    };
    for (const Case& c : cases) {
        const auto got = ImpHAFSoundCardForm::computeLatencies(44100.0f, c.block, c.input, c.output, c.inputs);
        EXPECT_EQ(ImpHAFSoundCardForm::formatLatency(got.input), c.inputText) << c.block;
        EXPECT_EQ(ImpHAFSoundCardForm::formatLatency(got.processing), c.processingText) << c.block;
        EXPECT_EQ(ImpHAFSoundCardForm::formatLatency(got.output), c.outputText) << c.block;
        EXPECT_EQ(ImpHAFSoundCardForm::formatLatency(got.overall), c.overallText) << c.block;
    }
}

TEST(SoundCardFormFigures, TheSliderSetsWholeStepsWithinItsRange)
{
    EXPECT_EQ(ImpHAFSoundCardForm::sliderBlockSize(1000.0f, 32.0f, 2048.0f), 992u);
    EXPECT_EQ(ImpHAFSoundCardForm::sliderBlockSize(40.0f, 32.0f, 2048.0f), 32u);
    // Values outside the range land on its ends: 10 gives 32, not 0, and 2100 gives 2048.
    EXPECT_EQ(ImpHAFSoundCardForm::sliderBlockSize(10.0f, 32.0f, 2048.0f), 32u);
    EXPECT_EQ(ImpHAFSoundCardForm::sliderBlockSize(2100.0f, 32.0f, 2048.0f), 2048u);
}

} // namespace sound_card_form_figures_tests

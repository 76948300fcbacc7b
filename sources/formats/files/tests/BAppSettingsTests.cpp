#include "formats/files/BAppSettings.h"

#include <gtest/gtest.h>

namespace {

TEST(BAppSettings, ProcessingThreadCountFromTheSettings)
{
    struct Case {
        int32_t numCPUs;
        bool multiProcessorSupport;
        int32_t processors;
        int32_t expected;
    };
    const Case cases[] = {
        {0, true, 8, 8},    // below 1: all processors
        {-3, true, 8, 8},
        {4, true, 8, 4},
        {32, true, 24, 16}, // never more than 16
        {12, true, 4, 4},   // never more than the processors
        {8, false, 8, 1},   // without multiprocessor support: one thread
        {0, true, 0, 1},    // an unknown processor count still gives one thread
    };
    for (const Case& c : cases)
        EXPECT_EQ(BAppSettings::ProcessingThreadCountFor(c.numCPUs, c.multiProcessorSupport, c.processors), c.expected)
            << c.numCPUs << " " << c.multiProcessorSupport << " " << c.processors;
}

TEST(BAppSettings, DerivedGainsAndTempo)
{
    BAppSettings& settings = BAppSettings::Get();
    settings.ResetToDefaults();
    EXPECT_FLOAT_EQ(settings.GetPreviewGain(), 1.0f);
    settings.previewVolume = 600;
    EXPECT_FLOAT_EQ(settings.GetPreviewGain(), 0.5f);
    settings.masterTune = 14000;
    EXPECT_FLOAT_EQ(settings.GetMasterTuneRatio(), 2.0f);
    settings.masterVolume = 3000;
    EXPECT_FLOAT_EQ(settings.GetMasterVolumeGain(), 0.5f);
    EXPECT_FLOAT_EQ(settings.GetMetronomeGain(), 0.25f); // default 2400
    settings.masterTempo = 10000;
    EXPECT_EQ(settings.GetMasterTempo(), 20000);
    settings.masterTempo = 500000;
    EXPECT_EQ(settings.GetMasterTempo(), 400000);

    settings.SetProcessingThreadCount(40);
    EXPECT_EQ(settings.GetProcessingThreadCount(), 16);
    settings.SetProcessingThreadCount(0);
    EXPECT_EQ(settings.GetProcessingThreadCount(), 1);
    settings.ResetToDefaults();
    EXPECT_EQ(settings.GetProcessingThreadCount(),
              BAppSettings::ProcessingThreadCountFor(0, true, BAppSettings::ProcessorCount()));
}

} // namespace

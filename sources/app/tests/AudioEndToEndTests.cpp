// The WAV-file device records what the host plays, read back by sox: a test
// instrument's sine keeps its pitch and level, also when the instrument
// refuses the device's rate and the host converts.

#include "app/tests/HostTestSupport.h"
#include "app/tests/RecordedWav.h"
#include "app/tests/SineInstrument.h"
#include "app/tests/WavRecordingPath.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using app_test::SineInstrument;

class AudioEndToEndTest : public app_test::HostTest {
protected:
    void SetUp() override
    {
        if (!app_test::HaveSox())
            GTEST_SKIP() << "sox is not installed";
    }

    // Records about `seconds` of the WAV-file device at `rate`, stopped so
    // that the file is complete.
    std::optional<app_test::Recording> Record(uint32_t rate, double seconds)
    {
        Play(platform::audio::kWavFileDeviceName);
        EXPECT_TRUE(host_->setSampleRate(rate));
        const uint32_t frames = host_->getBlockSize();
        EXPECT_GT(frames, 0u);
        WaitForBuffers(platform::audio::kWavFileDeviceName, int64_t(seconds * rate / std::max(frames, 1u)) + 1);
        host_->getCurrentDevice().stop();
        return app_test::DecodeWithSox(folder_.path() / "render.wav");
    }

    testing_support::TempFolder folder_;
    const app_test::WavRecordingPath recording_{folder_.file("render.wav")};
};

TEST_F(AudioEndToEndTest, SineKeepsPitchAndLevelAtEveryDeviceRate)
{
    struct Case {
        uint32_t deviceRate;
        uint32_t engineRate;
    };
    // The instrument plays only at 48 kHz: 96 kHz runs it at half the
    // device rate, 44.1 kHz at the fallback rate.
    for (const Case c : {Case{48000, 48000}, Case{96000, 48000}, Case{44100, 48000}}) {
        SCOPED_TRACE(c.deviceRate);
        SineInstrument* sine = OpenHost(
            [](OV::AB::InterfaceHAF* host) { return new SineInstrument(host, 441.0, 0.5f, {48000}); });
        const std::optional<app_test::Recording> recording = Record(c.deviceRate, 0.5);
        EXPECT_EQ(sine->rate(), c.engineRate);
        EXPECT_EQ(host_->getInstrumentSampleRate(), c.engineRate);
        ASSERT_TRUE(recording.has_value());
        EXPECT_EQ(recording->rate, c.deviceRate);
        ASSERT_GT(recording->frames.size(), size_t(c.deviceRate / 4) + 2 * 4096);
        // Past the converter's latency, and short of the end: what the stop
        // flushes out of the converter (its tail, then silence) is no sine.
        const size_t settled = 4096;
        const app_test::SineMeasure measure = testing_support::MeasureSine(recording->frames, recording->rate, settled,
                                                                           recording->frames.size() - settled);
        EXPECT_NEAR(measure.frequency, 441.0, 0.5);
        EXPECT_NEAR(measure.peak, 0.5, 0.01);
        EXPECT_NEAR(measure.rmsLevel, 0.5, 0.01);
        host_->close();
        host_.reset();
    }
}

} // namespace

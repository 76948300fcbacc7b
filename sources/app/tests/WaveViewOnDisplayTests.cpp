// The wave editor's waveform view in the running program on a test X server,
// playing on the WAV-file device: a selection dragged over the waveform with
// Listen on is what the audition plays, and '+' and '-' zoom the waveform
// in and back to the whole sample.

#include "app/InstrumentMaker.h"
#include "app/tests/RackOnDisplayTest.h"
#include "app/tests/RecordedWav.h"
#include "app/tests/SineBurstWav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <optional>

namespace wave_view_on_display_tests {

constexpr uint32_t kRate = 48000;
constexpr double kPitch = 480.0;
constexpr double kLevel = 0.4;
// 40 frames to each of the view's 633 pixels.
constexpr int kFramesPerPixel = 40;
constexpr int kFrames = 633 * kFramesPerPixel;

// In rack coordinates: the header's edit switch, the tab bar's wave-editor
// switch; in the editor (8 pixels in, 136 down) the Listen switch, the
// "Zone Envelopes" tab, and the waveform's first column and a row of it.
constexpr int kEditSwitchX = 19;
constexpr int kEditSwitchY = 45;
constexpr int kWaveSwitchX = 199;
constexpr int kWaveSwitchY = 119;
constexpr int kListenX = 491;
constexpr int kTabsY = 196;
constexpr int kEnvelopesTabX = 226;
constexpr int kWaveLeft = 8;
constexpr int kWaveY = 400;

class WaveViewOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        if (!SetUpHeard())
            return;
        InstrumentSpec instrument;
        instrument.name = "Long";
        home_.write("long.wav", app_test::SineBurstWav(kRate, kFrames, 0, kPitch, kLevel));
        InstrumentZoneSpec& zone = instrument.zones.emplace_back();
        zone.sample = home_.path() / "long.wav";
        zone.low = 0;
        zone.high = 127;
        zone.root = 60;
        zone.loop = InstrumentLoopSpec{kFrames / 2, kFrames / 4, 0, false};
        // Down to the waveform's scroll bar.
        shotHeight_ = 475;
        ASSERT_NO_FATAL_FAILURE(StartWith(instrument, "long.qzi", "waveview"));
        ClickAt(kEditSwitchX, kEditSwitchY);
        ClickAt(kWaveSwitchX, kWaveSwitchY);
        WaitUntilSettled();
    }
};

TEST_F(WaveViewOnDisplay, FramesThousandToFiveThousandDraggedWithListenOnAreWhatTheAuditionPlays)
{
    ClickAt(kEnvelopesTabX, kTabsY);
    ClickAt(kListenX, kTabsY);
    MoveTo(kWaveLeft + 1000 / kFramesPerPixel, kWaveY);
    Xdo({"mousedown", "1"});
    // The selection holds the column pressed and the one reached: the last
    // is that of frames 4960 to 4999.
    for (int frame = 2000; frame <= 5000; frame += 1000) DragTo(kWaveLeft + frame / kFramesPerPixel - 1, kWaveY);
    const size_t beforeRelease = RecordedFrames();
    Xdo({"mouseup", "1"});
    ASSERT_NO_FATAL_FAILURE(Play(kRate / 2));
    MoveTo(400, 100);
    ExpectGolden("wave-view-selected-on-display");
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();

    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 1u) << "the selection once\n" << run_->out() << run_->err();
    EXPECT_GE(sounds[0].first, beforeRelease);
    // The tone starts and ends at 0 on frames 1000 and 5000: a frame of it
    // each side lies below the recording's threshold.
    EXPECT_NEAR(double(sounds[0].second - sounds[0].first), 4000.0, 2.0);
    const app_test::SineMeasure heard = app_test::MeasureSine(*recording, sounds[0].first + 480, sounds[0].second - 480);
    EXPECT_NEAR(heard.frequency, kPitch, 1.0);
    EXPECT_NEAR(20.0 * std::log10(heard.rmsLevel), 20.0 * std::log10(kLevel), 0.2);
}

TEST_F(WaveViewOnDisplay, PlusZoomsTheWaveformInAndMinusBackToTheWholeSample)
{
    MoveTo(400, 100);
    ExpectGolden("wave-view-fitted-on-display");
    // A click in the waveform, off the loop, gives the editor the keys.
    ClickAt(kWaveLeft + 20, kWaveY);
    Xdo({"key", "plus"});
    Xdo({"key", "plus"});
    MoveTo(400, 100);
    ExpectGolden("wave-view-zoomed-on-display");
    // Elsewhere, so that the two clicks are no double click.
    ClickAt(kWaveLeft + 80, kWaveY);
    for (int k = 0; k < 3; ++k) Xdo({"key", "minus"});
    MoveTo(400, 100);
    ExpectGolden("wave-view-fitted-on-display");
}

} // namespace wave_view_on_display_tests

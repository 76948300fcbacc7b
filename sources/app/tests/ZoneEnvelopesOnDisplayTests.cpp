// The wave editor's zone envelopes tab in the running program on a test X
// server, playing on the WAV-file device: "Volume" adds an envelope, its
// first point is dragged to the top, two right clicks draw a step down to
// a quarter; the note held on the computer keyboard is heard at the drawn
// levels before and after the step (sox-decoded), and so again after the
// instrument was saved and opened anew.

#include "app/InstrumentMaker.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/RackOnDisplayTest.h"
#include "app/tests/RecordedWav.h"
#include "app/tests/SineBurstWav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zone_envelopes_on_display_tests {

using app_test::WaitFor;

constexpr uint32_t kRate = 48000;
constexpr double kPitch = 480.0;
constexpr double kLevel = 0.4;
constexpr int kFrames = kRate / 2;

// In rack coordinates: the header's edit switch, the tab bar's wave-editor
// switch, the wave editor's "Zone Envelopes" tab and the page's "Volume".
constexpr int kEditSwitchX = 19;
constexpr int kEditSwitchY = 45;
constexpr int kWaveSwitchX = 199;
constexpr int kWaveSwitchY = 119;
constexpr int kEnvelopesTabX = 150;
constexpr int kEnvelopesTabY = 198;
constexpr int kVolumeX = 34;
constexpr int kVolumeY = 243;
// The envelope editor (the wave editor sits 8 pixels in), on the page's
// rows 4 to 99: 425 by 96 pixels, the sample's 24000 frames at 57 a pixel;
// a level v drawn at row 99 - trunc(95 x (0.49 v + 0.505)) of the page.
constexpr int kEditorLeft = 212;
constexpr int kPageTop = 209;
constexpr int kEditorTop = kPageTop + 4;
constexpr int kFramesPerPixel = 57;
constexpr int kLevelZeroY = kPageTop + 51;
// Full level at 50 pixels, then a quarter or so two pixels later.
constexpr int kStepX = 50;
constexpr int kLowY = 39;
// The windows heard lie either side of the step, before the loop.
static_assert((kStepX + 2) * kFramesPerPixel < 3500 && kStepX * kFramesPerPixel > 700);

// The level a right click at page row y puts in place.
double LevelOfRow(int y)
{
    const double fraction = double(99 - y) / 95.0;
    return std::clamp((fraction - 0.505) / 0.49, -1.0, 1.0);
}

class ZoneEnvelopesOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        if (!SetUpHeard())
            return;
        InstrumentSpec instrument;
        instrument.name = "Half";
        home_.write("half.wav", app_test::SineBurstWav(kRate, kFrames, 0, kPitch, kLevel));
        InstrumentZoneSpec& zone = instrument.zones.emplace_back();
        zone.sample = home_.path() / "half.wav";
        zone.root = 60;
        zone.loop = InstrumentLoopSpec{kFrames / 4, kFrames / 4, 0, false};
        shotHeight_ = 330;
        ASSERT_NO_FATAL_FAILURE(StartWith(instrument, "half.qzi", "zoneenvelopes"));
    }
    // The held "z" (key 48, half the sample's speed): its level over two
    // windows of the envelope, before its step and after it, in dB.
    void ExpectStepHeard(const app_test::Recording& recording)
    {
        const auto sounds = app_test::Sounds(recording.frames);
        ASSERT_EQ(sounds.size(), 1u) << run_->out() << run_->err();
        ASSERT_GT(sounds[0].second - sounds[0].first, size_t(kFrames)) << "the note ends after its key";
        const size_t start = sounds[0].first;
        // The sample's frames 200..700 and 3500..5500, before its loop.
        const app_test::SineMeasure full = app_test::MeasureSine(recording, start + 400, start + 1400);
        const app_test::SineMeasure low = app_test::MeasureSine(recording, start + 7000, start + 11000);
        EXPECT_NEAR(full.frequency, kPitch / 2.0, 1.0);
        EXPECT_NEAR(low.frequency, kPitch / 2.0, 1.0);
        EXPECT_NEAR(20.0 * std::log10(low.rmsLevel / full.rmsLevel), 20.0 * std::log10(LevelOfRow(kLowY)), 0.2);
    }
};

TEST_F(ZoneEnvelopesOnDisplay, AVolumeEnvelopeDrawnOnTheTabIsHeardAndKeptBySaving)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    ClickAt(kWaveSwitchX, kWaveSwitchY);
    ClickAt(kEnvelopesTabX, kEnvelopesTabY);
    ClickAt(kVolumeX, kVolumeY);
    ExpectGolden("zone-envelopes-volume-added");

    // The first point, at level 0, dragged up past the top: full level.
    MoveTo(kEditorLeft + 1, kLevelZeroY);
    Xdo({"mousedown", "1"});
    for (int y = kLevelZeroY - 10; y >= kEditorTop - 20; y -= 10) DragTo(kEditorLeft + 1 + (kLevelZeroY - y) / 2, y);
    ExpectGolden("zone-envelope-point-dragging");
    Xdo({"mouseup", "1"});
    MoveTo(400, 100);
    ExpectGolden("zone-envelope-point-dragged");
    // A step: full level at 50 pixels, lower two pixels on.
    MoveTo(kEditorLeft + kStepX, kEditorTop);
    Xdo({"click", "3"});
    MoveTo(kEditorLeft + kStepX + 2, kPageTop + kLowY);
    Xdo({"click", "3"});
    MoveTo(400, 100);
    ExpectGolden("zone-envelope-step-drawn");

    const auto saved = std::filesystem::last_write_time(file_);
    Xdo({"key", "ctrl+s"});
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::last_write_time(file_) != saved || !run_->running(); }))
        << "the instrument was not saved";
    const std::optional<app_test::Recording> edited = RecordZHeld(kRate);
    ASSERT_TRUE(edited.has_value());
    ASSERT_NO_FATAL_FAILURE(ExpectStepHeard(*edited));

    // Opened anew: the zone shows its envelope tab with the step, and plays it.
    std::filesystem::remove(app_test::WavOf(home_.path()));
    run_ = std::make_unique<app_test::ProgramRun>(
        home_.path(), std::vector<std::string>{"--device", platform::audio::kWavFileDeviceName, file_.string()},
        app_test::ProgramRun::Input::kNone, "zoneenvelopes-reopened", std::string(), x_->display());
    ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
    // The instrument keeps its wave editor open.
    ClickAt(kEditSwitchX, kEditSwitchY);
    MoveTo(400, 100);
    ExpectGolden("zone-envelope-step-drawn");
    const std::optional<app_test::Recording> reopened = RecordZHeld(kRate);
    ASSERT_TRUE(reopened.has_value());
    ASSERT_NO_FATAL_FAILURE(ExpectStepHeard(*reopened));
}

} // namespace zone_envelopes_on_display_tests

// The slot header's tune knob in the running program on a test X server:
// dragged up by the pointer and pictured during and after the drag; the
// computer keyboard's "z" (key 48, an octave under the root) heard an octave
// higher after it.

#include "app/InstrumentMaker.h"
#include "app/tests/RackOnDisplayTest.h"
#include "app/tests/RecordedWav.h"
#include "testing/SharedXvfbServer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <string>

namespace header_tune_on_display_tests {

constexpr uint32_t kRate = 48000;
constexpr double kTonePitch = 480.0;
// Rack coordinates of the first slot header's tune dial.
constexpr int kDialX = 119;
constexpr int kDialY = 66;

class HeaderTuneOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        RackOnDisplayTest::SetUp();
        if (SetUpEnded()) return;
        if (!app_test::HaveSox()) GTEST_SKIP() << "sox is not installed";
        shotHeight_ = 120;
        ASSERT_NO_FATAL_FAILURE(StartWith(ToneInstrument("Tuned", kRate, kTonePitch), "tuned.qzi", "headertune"));
    }
    void PlayNote()
    {
        Xdo({"windowfocus", "--sync", window_});
        HoldKey("z", kRate);
    }
    void Away() { MoveTo(400, 300); }
};

TEST_F(HeaderTuneOnDisplay, TheDialDraggedUpRaisesTheNoteByTheSemitonesItShows)
{
    TypeKeyboardSwitchWord();
    ASSERT_NO_FATAL_FAILURE(PlayNote());

    MoveTo(kDialX, kDialY);
    Xdo({"mousedown", "1"});
    // Nine pixels up: twelve of the dial's 72 semitone steps.
    for (int d = 2; d <= 8; d += 2) DragTo(kDialX, kDialY - d);
    DragTo(kDialX, kDialY - 9);
    ExpectGolden("header-tune-during-drag");
    Xdo({"mouseup", "1"});
    Away();
    ExpectGolden("header-tune-after-drag");
    ASSERT_NO_FATAL_FAILURE(PlayNote());

    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 2u) << run_->out() << run_->err();
    const double before = app_test::MeasureSine(*recording, sounds[0].first + 4800, sounds[0].second).frequency;
    const double after = app_test::MeasureSine(*recording, sounds[1].first + 4800, sounds[1].second).frequency;
    EXPECT_NEAR(before, kTonePitch / 2.0, 0.5);
    EXPECT_NEAR(after, kTonePitch, 0.5) << "an octave up";
}

} // namespace header_tune_on_display_tests

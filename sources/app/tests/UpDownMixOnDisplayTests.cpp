// The group's channel routing in the running program on a test X server,
// playing on the WAV-file device: the amplifier's "Channel Routing" switch
// opens the matrix under the amplifier, a click on the cell of the right
// channel into the right output clears it, and the right output falls
// silent while the left plays on.

#include "app/tests/RackOnDisplayTest.h"
#include "app/tests/RecordedWav.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace updown_mix_on_display_tests {

constexpr uint32_t kRate = 48000;
constexpr double kTonePitch = 480.0;

// Rack coordinates: the header's edit switch, the amplifier's "Channel
// Routing" switch, and the matrix's cell of row R, column 2 in the panel
// under the amplifier.
constexpr int kEditSwitchX = 19;
constexpr int kEditSwitchY = 45;
constexpr int kRoutingSwitchX = 460;
constexpr int kRoutingSwitchY = 356;
constexpr int kRightCellX = 129;
constexpr int kRightCellY = 459;
constexpr int kWheelSteps = 8;

class UpDownMixOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        if (!SetUpHeard())
            return;
        shotHeight_ = 560;
        ASSERT_NO_FATAL_FAILURE(StartWith(ToneInstrument("Routed", kRate, kTonePitch), "routed.qzi", "updownmix"));
    }
    void PlayNote()
    {
        Xdo({"windowfocus", "--sync", window_});
        HoldKey("z", kRate);
    }
    void Away() { MoveTo(kRightCellX + 400, kRightCellY + 60); }
};

TEST_F(UpDownMixOnDisplay, AClearedCellSilencesItsOutputChannel)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    TypeKeyboardSwitchWord();
    ASSERT_NO_FATAL_FAILURE(PlayNote());

    ClickAt(kRoutingSwitchX, kRoutingSwitchY);
    Away();
    ExpectGolden("updown-mix-opened");
    // The matrix lies below the view's end: the wheel brings it up.
    MoveTo(kRoutingSwitchX, kRoutingSwitchY);
    for (int step = 0; step < kWheelSteps; ++step)
        Xdo({"click", "5"});
    Away();
    ExpectGolden("updown-mix-scrolled");
    ClickAt(kRightCellX, kRightCellY);
    Away();
    ExpectGolden("updown-mix-right-cleared");
    ASSERT_NO_FATAL_FAILURE(PlayNote());

    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    const auto left = app_test::DecodeWithSox(app_test::WavOf(home_.path()), 1);
    const auto right = app_test::DecodeWithSox(app_test::WavOf(home_.path()), 2);
    ASSERT_TRUE(left.has_value() && right.has_value());
    const auto sounds = app_test::Sounds(left->frames);
    ASSERT_EQ(sounds.size(), 2u) << run_->out() << run_->err();
    const size_t settled = 4800;
    const size_t before = sounds[0].first + settled, after = sounds[1].first + settled;
    const double leftBefore = app_test::LevelDb(left->frames, before);
    EXPECT_NEAR(app_test::LevelDb(right->frames, before), leftBefore, 0.5) << "both sides before";
    EXPECT_NEAR(app_test::LevelDb(left->frames, after), leftBefore, 0.5) << "the left plays on";
    EXPECT_LT(app_test::LevelDb(right->frames, after), -100.0) << "the right falls silent";
    std::printf("after the click: left %+.2f dB, right %+.2f dB against the left before\n",
                app_test::LevelDb(left->frames, after) - leftBefore, app_test::LevelDb(right->frames, after) - leftBefore);
}

} // namespace updown_mix_on_display_tests

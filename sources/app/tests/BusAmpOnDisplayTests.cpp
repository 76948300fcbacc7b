// The bus section's own controls in the running program on a test X server,
// playing on the WAV-file device: a bus chosen by its label and named by
// typing, the bus amplifier's volume knob dragged down, and "Bus Solo"
// silencing the bus the group plays into while another bus is selected.

#include "app/InstrumentMaker.h"
#include "app/tests/RackOnDisplayTest.h"
#include "app/tests/RecordedWav.h"
#include "testing/SharedXvfbServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace bus_amp_on_display_tests {

constexpr uint32_t kRate = 48000;
constexpr double kTonePitch = 480.0;
// The group plays into bus 3.
constexpr int32_t kBusOutput = 1024 + 2;

// Rack coordinates: the header's edit switch, the bus section's switch, the
// name field and the labels of buses 3 and 6.
constexpr int kEditSwitchX = 19;
constexpr int kEditSwitchY = 45;
constexpr int kSectionSwitchX = 323;
constexpr int kSectionSwitchY = 317;
constexpr int kNameX = 333;
constexpr int kNameY = 341;
constexpr int kThirdLabelX = 113;
constexpr int kSixthLabelX = 227;
constexpr int kLabelY = 362;
// After the view is scrolled to the bus amplifier: how far it moved, the
// volume knob's dial and the solo switch.
constexpr int kScrollNotches = 7;
constexpr int kScrolled = 70;
constexpr int kVolumeX = 129;
constexpr int kVolumeY = 532 - kScrolled;
constexpr int kSoloX = 553;
constexpr int kSoloY = 341 - kScrolled;

class BusAmpOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        RackOnDisplayTest::SetUp();
        if (SetUpEnded())
            return;
        if (!app_test::HaveSox())
            GTEST_SKIP() << "sox is not installed";
        InstrumentSpec instrument = ToneInstrument("Bussed", kRate, kTonePitch);
        instrument.groupOutput = kBusOutput;
        shotHeight_ = 500;
        ASSERT_NO_FATAL_FAILURE(StartWith(instrument, "bussed.qzi", "busamp"));
    }
    void PlayNote()
    {
        Xdo({"windowfocus", "--sync", window_});
        HoldKey("z", kRate);
    }
    void Away() { MoveTo(kSectionSwitchX + 200, 20); }
};

TEST_F(BusAmpOnDisplay, TheNamedBussVolumeDraggedDownIsHeardAndBusSoloSilencesItUnderAnotherBus)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    // The computer keyboard plays once the word is typed.
    Xdo({"windowfocus", "--sync", window_});
    Xdo({"key", "--delay", "30", "p", "l", "a", "y", "t", "y", "p", "i", "n", "g"});
    ASSERT_NO_FATAL_FAILURE(PlayNote());

    ClickAt(kSectionSwitchX, kSectionSwitchY);
    ClickAt(kThirdLabelX, kLabelY);
    ClickAt(kNameX, kNameY);
    Xdo({"key", "ctrl+a"});
    Xdo({"type", "--delay", "30", "Drums"});
    Xdo({"key", "Return"});
    Away();
    // A second of the recording: the first note's meters have fallen.
    ASSERT_NO_FATAL_FAILURE(Play(kRate));
    ExpectGolden("bus-section-third-named");

    MoveTo(kSectionSwitchX, 250);
    for (int n = 0; n < kScrollNotches; ++n) Xdo({"click", "5"});
    Away();
    ExpectGolden("bus-amp-scrolled");
    MoveTo(kVolumeX, kVolumeY);
    Xdo({"mousedown", "1"});
    for (int d = 2; d <= 8; d += 2) DragTo(kVolumeX, kVolumeY + d);
    ExpectGolden("bus-amp-volume-during-drag");
    Xdo({"mouseup", "1"});
    Away();
    ExpectGolden("bus-amp-volume-after-drag");
    ASSERT_NO_FATAL_FAILURE(PlayNote());

    // Solo with bus 6 selected: the group's bus 3 is silent; bus 3's label
    // pressed, it is heard again.
    ClickAt(kSixthLabelX, kLabelY - kScrolled);
    ClickAt(kSoloX, kSoloY);
    ASSERT_NO_FATAL_FAILURE(PlayNote());
    ClickAt(kThirdLabelX, kLabelY - kScrolled);
    Away();
    ExpectGolden("bus-solo-on-bus-3");
    ASSERT_NO_FATAL_FAILURE(PlayNote());

    EXPECT_EQ(run_->Signal(SIGTERM, std::chrono::seconds(60)), 0) << run_->out() << run_->err();
    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 3u) << "the note under solo of another bus is silent; " << run_->out() << run_->err();
    const double dry = app_test::LevelDb(recording->frames, sounds[0].first + 4800);
    const double lowered = app_test::LevelDb(recording->frames, sounds[1].first + 4800);
    const double soloed = app_test::LevelDb(recording->frames, sounds[2].first + 4800);
    EXPECT_LT(lowered, dry - 3.0) << dry << " dB, then " << lowered << " dB";
    EXPECT_NEAR(soloed, lowered, 0.5) << "bus 3 soloed plays at its own volume";
    // The silent note lies between the second and the third sound.
    EXPECT_GT(sounds[2].first - sounds[1].second, size_t(kRate)) << "a held note's length of silence";
}

} // namespace bus_amp_on_display_tests

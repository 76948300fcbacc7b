// An effect's own panel in the running program on a test X server, playing
// on the WAV-file device: a distortion in the group's chain opens its panel
// from the chain's slot; its Drive knob dragged up is heard as a stronger
// third harmonic, and its preset button opens the preset menu.

#include "app/InstrumentMaker.h"
#include "app/tests/RackOnDisplayTest.h"
#include "app/tests/RecordedWav.h"
#include "app/tests/SineBurstWav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <csignal>
#include <string>
#include <vector>

namespace effect_panel_on_display_tests {

using app_test::WaitFor;

constexpr uint32_t kRate = 48000;
constexpr double kTonePitch = 480.0;
constexpr int32_t kDistortion = 11;

// Rack coordinates: the header's edit switch, the group chain's slot 1 (the
// instrument maker puts its group effect there),
// the panel's Drive dial and its preset button.
constexpr int kEditSwitchX = 19;
constexpr int kEditSwitchY = 45;
constexpr int kSlotX = 162;
constexpr int kSlotY = 259;
constexpr int kDriveX = 57;
constexpr int kDriveY = 370;
constexpr int kPresetX = 550;
constexpr int kPresetY = 320;

class EffectPanelOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        RackOnDisplayTest::SetUp();
        if (SetUpEnded())
            return;
        if (!app_test::HaveSox())
            GTEST_SKIP() << "sox is not installed";
        InstrumentSpec instrument;
        instrument.name = "Driven";
        home_.write("tone.wav", app_test::SineBurstWav(kRate, kRate, 0, kTonePitch, 0.5));
        InstrumentZoneSpec& zone = instrument.zones.emplace_back();
        zone.sample = home_.path() / "tone.wav";
        zone.low = 0;
        zone.high = 127;
        zone.root = 60;
        zone.loop = InstrumentLoopSpec{0, int32_t(kRate), 0, false};
        instrument.groupEffect = kDistortion;
        ASSERT_NO_FATAL_FAILURE(StartWith(instrument, "driven.qzi", "fxpanel"));
    }
    void Play(size_t frames)
    {
        const size_t from = RecordedFrames();
        ASSERT_TRUE(WaitFor([&] { return RecordedFrames() >= from + frames; })) << run_->err();
    }
    // Holds the computer keyboard's "z" for a second of the recording.
    void PlayNote()
    {
        Xdo({"windowfocus", "--sync", window_});
        Xdo({"keydown", "z"});
        ASSERT_NO_FATAL_FAILURE(Play(kRate));
        Xdo({"keyup", "z"});
        ASSERT_NO_FATAL_FAILURE(Play(kRate / 2));
    }
    // The dial pressed and moved by dy pixels (up for a positive dy) in small steps.
    void DragDrive(int dy)
    {
        MoveTo(kDriveX, kDriveY);
        Xdo({"mousedown", "1"});
        const int step = dy > 0 ? 4 : -4;
        for (int d = step; std::abs(d) <= std::abs(dy); d += step) DragTo(kDriveX, kDriveY - d);
        Xdo({"mouseup", "1"});
    }
};

// The third harmonic against the tone (half the sample's pitch on "z") over
// 48 whole periods from `from`, in dB.
double ThirdHarmonicDb(const std::vector<float>& frames, size_t from)
{
    constexpr double kHeard = kTonePitch * 0.5;
    auto bin = [&](double hz) {
        std::complex<double> sum;
        for (size_t i = 0; i < 9600; ++i)
            sum += double(frames[from + i]) * std::polar(1.0, -2.0 * M_PI * hz * double(i) / double(kRate));
        return std::abs(sum);
    };
    return 20.0 * std::log10(bin(3.0 * kHeard) / bin(kHeard) + 1e-12);
}

TEST_F(EffectPanelOnDisplay, TheDistortionsPanelOpensFromItsSlotAndItsDriveIsHeard)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    Xdo({"windowfocus", "--sync", window_});
    Xdo({"key", "--delay", "30", "p", "l", "a", "y", "t", "y", "p", "i", "n", "g"});
    ClickAt(kSlotX, kSlotY);
    MoveTo(kSlotX + 200, kSlotY + 180);
    ExpectGolden("effect-panel-distortion");

    DragDrive(-120);
    ASSERT_NO_FATAL_FAILURE(PlayNote());
    DragDrive(100);
    ExpectGolden("effect-panel-drive-dragged");
    ASSERT_NO_FATAL_FAILURE(PlayNote());

    // The preset menu opens over the panel with both trees and the save entry.
    ClickAt(kPresetX, kPresetY);
    ExpectGolden("effect-preset-menu");
    Xdo({"key", "Escape"});

    EXPECT_EQ(run_->Signal(SIGTERM, std::chrono::seconds(60)), 0) << run_->out() << run_->err();
    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 2u) << run_->out() << run_->err();
    const double clean = ThirdHarmonicDb(recording->frames, sounds[0].first + 4800);
    const double driven = ThirdHarmonicDb(recording->frames, sounds[1].first + 4800);
    EXPECT_GT(driven, clean + 6.0) << "the drive turned up is heard; " << clean << " dB without";
}

} // namespace effect_panel_on_display_tests

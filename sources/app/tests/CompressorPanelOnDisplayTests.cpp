// The feedback compressor's panel in the running program on a test X
// server, playing on the WAV-file device: opened from the group chain's
// slot, its gain-reduction meter lights while a loud note plays and goes
// dark after it, and its Ratio turned up by the pointer lowers the peak
// heard.

#include "app/InstrumentMaker.h"
#include "app/tests/RackOnDisplayTest.h"
#include "app/tests/RecordedWav.h"
#include "testing/SharedXvfbServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <string>

namespace compressor_panel_on_display_tests {

constexpr uint32_t kRate = 48000;
constexpr double kTonePitch = 480.0;
constexpr int32_t kFeedbackCompressor = 26;

// Rack coordinates: the header's edit switch, the group chain's slot 1 (the
// instrument maker's group effect), the Input and Ratio dials (knobs 4 and
// 8) and the middle
// row of the gain-reduction meter (control 200).
constexpr int kEditSwitchX = 19;
constexpr int kEditSwitchY = 45;
constexpr int kSlotX = 162;
constexpr int kSlotY = 259;
constexpr int kInputX = 57;
constexpr int kInputY = 370;
constexpr int kRatioX = 57;
constexpr int kRatioY = 456;
constexpr int kMeterLeft = 205;
constexpr int kMeterRight = 335;
constexpr int kMeterY = 451;

// Lit pixels of the meter's bar in a shot of the rack.
int LitMeterPixels(const testing_support::PngImage& shot)
{
    int lit = 0;
    for (int x = kMeterLeft; x < kMeterRight; ++x) {
        const uint32_t p = shot.at(x, kMeterY);
        lit += ((p >> 16) & 0xFF) > 0xE0 && ((p >> 8) & 0xFF) > 0xE0 && (p & 0xFF) > 0xE0 ? 1 : 0;
    }
    return lit;
}

// The highest sample over 9600 frames from `from`, in dB.
double PeakDb(const std::vector<float>& frames, size_t from)
{
    float peak = 0.0f;
    for (size_t i = from; i < std::min(frames.size(), from + 9600); ++i) peak = std::max(peak, std::fabs(frames[i]));
    return 20.0 * std::log10(double(peak) + 1e-12);
}

class CompressorPanelOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        if (!SetUpHeard())
            return;
        InstrumentSpec instrument = ToneInstrument("Squeezed", kRate, kTonePitch);
        instrument.groupEffect = kFeedbackCompressor;
        ASSERT_NO_FATAL_FAILURE(StartWith(instrument, "squeezed.qzi", "comppanel"));
        shotHeight_ = 560;
    }
    // The dial pressed and moved by dy pixels (up for a positive dy) in small steps.
    void DragDial(int x, int y, int dy)
    {
        MoveTo(x, y);
        Xdo({"mousedown", "1"});
        const int step = dy > 0 ? 4 : -4;
        for (int d = step; std::abs(d) <= std::abs(dy); d += step) DragTo(x, y - d);
        Xdo({"mouseup", "1"});
    }
    // "z" held for half a second of the recording: the meter's lit pixels
    // while it sounds; then a second of silence.
    int PlayNoteShowingMeter()
    {
        Xdo({"windowfocus", "--sync", window_});
        Xdo({"keydown", "z"});
        Play(kRate / 2);
        const int lit = LitMeterPixels(Shot());
        Xdo({"keyup", "z"});
        Play(kRate);
        return lit;
    }
};

TEST_F(CompressorPanelOnDisplay, TheMeterMovesWhileALoudNotePlaysAndRatioLowersThePeak)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    TypeKeyboardSwitchWord();
    ClickAt(kSlotX, kSlotY);
    MoveTo(kSlotX + 260, kSlotY + 260);
    ExpectGolden("compressor-panel-fbcomp");
    EXPECT_EQ(LitMeterPixels(Shot()), 0) << "nothing reduced before a note";
    // Driven hard at the lowest ratio, then at the highest.
    DragDial(kInputX, kInputY, 200);
    DragDial(kRatioX, kRatioY, -200);
    const int litAtLowRatio = PlayNoteShowingMeter();
    EXPECT_TRUE(app_test::WaitFor([&] { return LitMeterPixels(Shot()) == 0; })) << "dark again after the note";
    DragDial(kRatioX, kRatioY, 400);
    MoveTo(kSlotX + 260, kSlotY + 260);
    ExpectGolden("compressor-panel-fbcomp-ratio-up");
    const int litAtHighRatio = PlayNoteShowingMeter();
    EXPECT_GT(litAtHighRatio, 3) << "the reduction shown while the note plays";
    EXPECT_GT(litAtHighRatio, litAtLowRatio);

    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 2u) << run_->out() << run_->err();
    const double before = PeakDb(recording->frames, sounds[0].first + 4800);
    const double after = PeakDb(recording->frames, sounds[1].first + 4800);
    EXPECT_LT(after, before - 1.0) << before << " dB peak, then " << after << " dB";
}

} // namespace compressor_panel_on_display_tests

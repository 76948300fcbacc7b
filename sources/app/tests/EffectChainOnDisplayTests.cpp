// The group's insert chain in the running program on a test X server,
// playing on the WAV-file device: an instrument whose group filter an LFO
// sweeps, an inverter behind the filter, opens in the editor; the filter is
// dragged behind the inverter with the pointer. The drop position shows
// during the drag; afterwards the chain reads inverter, filter, and the LFO
// still sweeps the filter it was aimed at: the tone's level swings as it did
// before the move.

#include "app/InstrumentMaker.h"
#include "app/tests/GoldenWindow.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/RackOnDisplayTest.h"
#include "app/tests/ProgramWindows.h"
#include "app/tests/RecordedWav.h"
#include "app/tests/XwdPicture.h"
#include "platform/WavFileAudioDriver.h"
#include "testing/PngFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace effect_chain_on_display_tests {

using app_test::ProgramRun;

constexpr uint32_t kRate = 48000;
constexpr double kTonePitch = 480.0;
constexpr int32_t kInverter = 4;

// Rack coordinates of what the test presses: the header's edit switch and
// the group chain's slot names.
constexpr int kEditSwitchX = 19;
constexpr int kEditSwitchY = 45;
constexpr int kSlotY = 259;
constexpr int kSlot0X = 105;
constexpr int kSlotPitch = 57;

class EffectChainOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        if (!SetUpHeard())
            return;
        InstrumentSpec instrument = ToneInstrument("Swept", kRate, kTonePitch);
        // A two-pole low pass, its cutoff swept by the LFO.
        instrument.groupFilter = 6;
        instrument.lfoTarget = 27;
        instrument.groupEffect = kInverter;
        ASSERT_NO_FATAL_FAILURE(StartWith(instrument, "swept.qzi", "fxchain"));
    }
    // Holds the computer keyboard's "z" for a second of the recording.
    void PlayNote() { HoldKey("z", kRate); }
    static int SlotX(int slot) { return kSlot0X + slot * kSlotPitch; }

};

// The level's swing over a sound in dB: the loudest against the quietest
// 10 ms window, the attack and release left out.
double SwingDb(const std::vector<float>& frames, size_t from, size_t to)
{
    constexpr size_t kWindow = kRate / 100;
    double loudest = 0.0, quietest = 1e30;
    for (size_t at = from + kRate / 10; at + kWindow <= to - kRate / 10; at += kWindow) {
        double sum = 0.0;
        for (size_t i = at; i < at + kWindow; ++i) sum += double(frames[i]) * double(frames[i]);
        loudest = std::max(loudest, sum);
        quietest = std::min(quietest, sum);
    }
    return 10.0 * std::log10((loudest + 1e-30) / (quietest + 1e-30));
}

TEST_F(EffectChainOnDisplay, AFilterDraggedBehindTheNextEffectKeepsItsLfo)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    TypeKeyboardSwitchWord();
    ASSERT_NO_FATAL_FAILURE(PlayNote());

    // The filter pressed and dragged behind the inverter, in small steps.
    MoveTo(SlotX(0), kSlotY);
    Xdo({"mousedown", "1"});
    for (int x = SlotX(0) + 6; x <= SlotX(1) + 22; x += 6) DragTo(x, kSlotY);
    ExpectGolden("effect-chain-filter-dragging");
    Xdo({"mouseup", "1"});
    MoveTo(SlotX(4), kSlotY + 60);
    ExpectGolden("effect-chain-filter-dragged");
    ASSERT_NO_FATAL_FAILURE(PlayNote());

    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 2u) << "before and after the move\n" << run_->out() << run_->err();
    const double before = SwingDb(recording->frames, sounds[0].first, sounds[0].second);
    const double after = SwingDb(recording->frames, sounds[1].first, sounds[1].second);
    EXPECT_GT(before, 3.0) << "the LFO sweeps the filter";
    EXPECT_NEAR(after, before, 0.25 * before) << "and still does behind the inverter";
    for (const auto& [start, end] : sounds)
        EXPECT_NEAR(app_test::MeasureSine(*recording, start + 480, start + 9600).frequency, kTonePitch * 0.5, 1.5);
}

} // namespace effect_chain_on_display_tests

// The AHDSR envelope's panel in the running program on a test X server,
// playing on the WAV-file device: the edit view's effect sections are closed
// by their bars, the Modulation bar opens the envelope's panel, and the
// attack knob dragged up by the pointer lengthens the recorded attack. The
// multi-stage envelope's panel there: its Tempo Sync and mode switches
// clicked by the pointer, the envelope heard as before at the program's 120
// BPM.

#include "app/InstrumentMaker.h"
#include "app/tests/RackOnDisplayTest.h"
#include "app/tests/RecordedWav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <string>

namespace modulator_panel_on_display_tests {

constexpr uint32_t kRate = 48000;
constexpr double kTonePitch = 480.0;

// Rack coordinates: the header's edit switch, a bare place of the bars, the
// insert, send and main bars where each stands once those above are
// closed, the Modulation bar then, and the attack knob of the panel under it
// with the view scrolled by eleven notches (110 pixels).
constexpr int kEditSwitchX = 19;
constexpr int kEditSwitchY = 45;
constexpr int kBarX = 450;
constexpr int kInsertBarY = 440;
constexpr int kSendBarY = 457;
constexpr int kMainBarY = 474;
constexpr int kModulationBarY = 491;
constexpr int kScrollNotches = 11;
constexpr int kScrolled = 110;
constexpr int kAttackX = 54;
constexpr int kAttackY = 560 - kScrolled;

// Frames from a sound's start until it first comes within 1 dB of its peak.
int64_t FramesToMinusOneDb(const std::vector<float>& frames, std::pair<size_t, size_t> sound)
{
    float peak = 0.0f;
    for (size_t i = sound.first; i < sound.second; ++i) peak = std::max(peak, std::fabs(frames[i]));
    const float threshold = peak * std::pow(10.0f, -1.0f / 20.0f);
    for (size_t i = sound.first; i < sound.second; ++i)
        if (std::fabs(frames[i]) >= threshold) return int64_t(i - sound.first);
    return -1;
}

class ModulatorPanelOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        if (!SetUpHeard()) return;
        InstrumentSpec instrument = ToneInstrument("Enveloped", kRate, kTonePitch);
        instrument.volumeEnvelope = VolumeEnvelopeSpec{0.0f, 0.0f, 0.0f, 1.0f, 20.0f};
        ASSERT_NO_FATAL_FAILURE(StartWith(instrument, "enveloped.qzi", "modulatorpanel"));
    }
    void PlayNote()
    {
        Xdo({"windowfocus", "--sync", window_});
        HoldKey("z", kRate);
    }
    // The edit view with its effect sections closed and the Modulation one
    // open, scrolled down by `notches` of the wheel over the source panel.
    void OpenModulation(int notches)
    {
        ClickAt(kEditSwitchX, kEditSwitchY);
        TypeKeyboardSwitchWord();
        for (const int barY : {kInsertBarY, kSendBarY, kMainBarY, kModulationBarY}) ClickAt(kBarX, barY);
        MoveTo(600, 230);
        for (int n = 0; n < notches; ++n) Xdo({"click", "5"});
        shotHeight_ = 560;
    }
    // The run ended; frames to -1 dB of each of the two recorded notes.
    void RecordedAttacks(int64_t (&attacks)[2])
    {
        EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
        const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
        ASSERT_TRUE(recording.has_value());
        const auto sounds = app_test::Sounds(recording->frames);
        ASSERT_EQ(sounds.size(), 2u) << run_->out() << run_->err();
        for (size_t i = 0; i < 2; ++i) attacks[i] = FramesToMinusOneDb(recording->frames, sounds[i]);
    }
};

TEST_F(ModulatorPanelOnDisplay, DraggingTheAttackKnobLengthensTheRecordedAttack)
{
    OpenModulation(kScrollNotches);
    MoveTo(kBarX, kModulationBarY - kScrolled + 160);
    ExpectGolden("modulator-panel-ahdsr");
    ASSERT_NO_FATAL_FAILURE(PlayNote());

    MoveTo(kAttackX, kAttackY);
    Xdo({"mousedown", "1"});
    for (int d = 2; d <= 24; d += 2) DragTo(kAttackX, kAttackY - d);
    ExpectGolden("modulator-panel-ahdsr-attack-drag");
    Xdo({"mouseup", "1"});
    MoveTo(kBarX, kModulationBarY - kScrolled + 160);
    ExpectGolden("modulator-panel-ahdsr-attack-dragged");
    ASSERT_NO_FATAL_FAILURE(PlayNote());

    int64_t attacks[2] = {};
    ASSERT_NO_FATAL_FAILURE(RecordedAttacks(attacks));
    std::printf("recorded attack: %lld frames to -1 dB before the drag, %lld after\n", (long long)attacks[0],
                (long long)attacks[1]);
    EXPECT_GT(attacks[1], attacks[0] + 1000);
}

// Rack coordinates of the multi-stage envelope panel's mode and Tempo Sync
// switches, the view scrolled by seventeen notches to show its lowest row.
constexpr int kFlexScrollNotches = 17;
constexpr int kFlexScrolled = 170;
constexpr int kFlexModeX = 39;
constexpr int kFlexModeY = 640 - kFlexScrolled;
constexpr int kFlexTempoSyncX = 583;
constexpr int kFlexTempoSyncY = kFlexModeY;

class FlexEnvelopePanelOnDisplay : public ModulatorPanelOnDisplay {
protected:
    void SetUp() override
    {
        if (!SetUpHeard()) return;
        InstrumentSpec instrument = ToneInstrument("Flex", kRate, kTonePitch);
        instrument.flexEnvelopeOnVolume = true;
        ASSERT_NO_FATAL_FAILURE(StartWith(instrument, "flex.qzi", "flexenvelopepanel"));
    }
};

TEST_F(FlexEnvelopePanelOnDisplay, TempoSyncAndModeSwitchesAreClickedAndTheEnvelopeSoundsAsBefore)
{
    OpenModulation(kFlexScrollNotches);
    MoveTo(kBarX, kModulationBarY - kFlexScrolled + 40);
    ExpectGolden("modulator-panel-flex");
    ASSERT_NO_FATAL_FAILURE(PlayNote());

    ClickAt(kFlexTempoSyncX, kFlexTempoSyncY);
    ClickAt(kFlexModeX, kFlexModeY);
    MoveTo(kBarX, kModulationBarY - kFlexScrolled + 40);
    ExpectGolden("modulator-panel-flex-synced");
    ASSERT_NO_FATAL_FAILURE(PlayNote());

    int64_t attacks[2] = {};
    ASSERT_NO_FATAL_FAILURE(RecordedAttacks(attacks));
    const int64_t free = attacks[0];
    const int64_t synced = attacks[1];
    std::printf("recorded flex envelope: %lld frames to -1 dB free, %lld synced\n", (long long)free,
                (long long)synced);
    // The same at 120 BPM, to a tick of the envelope; -1 dB comes on the
    // first stage's 250 ms rise.
    EXPECT_NEAR(double(synced), double(free), 64.0);
    EXPECT_GT(free, 4800);
    EXPECT_LT(free, 12240);
}

} // namespace modulator_panel_on_display_tests

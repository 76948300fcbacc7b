// The output section in the running program on a test X server, playing on
// the WAV-file device: a compressor put on the main channel's first insert
// slot, its panel opened with the slot button, its Output knob dragged to
// its bottom and the channel heard silent; the Edit switch closes the panel.

#include "app/InstrumentMaker.h"
#include "app/tests/RackOnDisplayTest.h"
#include "app/tests/RecordedWav.h"
#include "testing/SharedXvfbServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <optional>
#include <string>

namespace output_insert_on_display_tests {

constexpr uint32_t kRate = 48000;

// Rack coordinates of the section, shown at the rack's bottom: the first
// strip's first slot button and its effect menu, the Edit switch, and the
// panel's Output knob once the panel is open.
constexpr int kSectionTop = 288;
constexpr int kSlotX = 31;
constexpr int kSlotY = kSectionTop + 59;
constexpr int kSlotMenuX = 58;
constexpr int kDynamicsX = 85;
constexpr int kDynamicsY = kSlotY + 50;
// The row's end, which the sub-menu covers once open.
constexpr int kSubMenuEdgeX = 150;
constexpr int kCompressorX = 200;
constexpr int kCompressorY = kDynamicsY - 17;
// The panel's height, by which the section grows upwards.
constexpr int kPanelHeight = 100;
constexpr int kOutputKnobX = 581;
constexpr int kOutputKnobY = kSectionTop - kPanelHeight + 89;
constexpr int kEditX = 535;
constexpr int kEditY = kSectionTop + 12;

class OutputInsertOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        if (!SetUpHeard())
            return;
        ASSERT_NO_FATAL_FAILURE(StartWith(ToneInstrument("Tone", kRate, 480.0), "tone.qzi", "outinsert"));
        shotHeight_ = 582;
    }
    void PlayNote()
    {
        Xdo({"windowfocus", "--sync", window_});
        HoldKey("z", kRate);
    }
};

TEST_F(OutputInsertOnDisplay, TheSlotsPanelOpensAboveTheStripsAndItsOutputKnobIsHeard)
{
    Xdo({"windowfocus", "--sync", window_});
    Xdo({"key", "F2"});
    ExpectGolden("output-insert-section");
    TypeKeyboardSwitchWord();
    const auto compressorRow = [](const testing_support::PngImage& shot) {
        return testing_support::crop(shot, kCompressorX - 20, kCompressorY - 3, 40, 6).pixels;
    };
    const testing_support::PngImage closed = Shot();
    ClickAt(kSlotMenuX, kSlotY);
    GlideTo(kSlotMenuX, kSlotY, kDynamicsX, kDynamicsY);
    GlideTo(kDynamicsX, kDynamicsY, kSubMenuEdgeX, kDynamicsY);
    // The sub-menu opens some ticks after its row lights: the pointer waits
    // for it where it will lie over the row's end, as a hand would.
    ASSERT_TRUE(app_test::WaitFor([&] { return compressorRow(Shot()) != compressorRow(closed); }))
        << "the sub-menu never opened";
    GlideTo(kSubMenuEdgeX, kDynamicsY, kCompressorX, kDynamicsY);
    GlideTo(kCompressorX, kDynamicsY, kCompressorX, kCompressorY);
    ExpectGolden("output-insert-slot-menu");
    Xdo({"click", "1"});
    ExpectGolden("output-insert-compressor");

    // The slot button opens the slot's panel above the strips.
    ClickAt(kSlotX, kSlotY);
    MoveTo(kSlotX + 300, kSlotY + 150);
    ExpectGolden("output-insert-panel");
    ASSERT_NO_FATAL_FAILURE(PlayNote());

    // The Output knob dragged down, pictured on the way and at its end.
    MoveTo(kOutputKnobX, kOutputKnobY);
    Xdo({"mousedown", "1"});
    for (int d = 2; d <= 12; d += 2) DragTo(kOutputKnobX, kOutputKnobY + d);
    ExpectGolden("output-insert-knob-dragging");
    for (int d = 14; d <= 24; d += 2) DragTo(kOutputKnobX, kOutputKnobY + d);
    Xdo({"mouseup", "1"});
    MoveTo(kSlotX + 300, kSlotY + 150);
    ExpectGolden("output-insert-knob-dragged");
    const size_t secondNoteFrom = RecordedFrames();
    ASSERT_NO_FATAL_FAILURE(PlayNote());

    // The Edit switch closes the panel: the section is as it was.
    ClickAt(kEditX, kEditY - kPanelHeight);
    MoveTo(kSlotX + 300, kSlotY + 150);
    ExpectGolden("output-insert-closed");

    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
    ASSERT_TRUE(recording.has_value());
    // The knob at its bottom ("-inf") silences the second note.
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 1u) << run_->out() << run_->err();
    const double before = app_test::LevelDb(recording->frames, sounds[0].first + 4800);
    EXPECT_GT(before, -40.0);
    ASSERT_GT(recording->frames.size(), secondNoteFrom + kRate) << "the second note was held for a second";
    // The loudest the rest got, past the first note's tail.
    double loudest = -300.0;
    for (size_t from = sounds[0].second + kRate / 4; from + 9600 <= recording->frames.size(); from += 4800)
        loudest = std::max(loudest, app_test::LevelDb(recording->frames, from));
    EXPECT_LT(loudest, before - 40.0) << before << " dB before";
}

} // namespace output_insert_on_display_tests

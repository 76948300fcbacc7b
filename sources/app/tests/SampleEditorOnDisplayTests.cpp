// The wave editor in the running program on a test X server, playing on the
// WAV-file device: the tab bar's switch opens it on the instrument's zone;
// Play auditions the zone once (its half second, at the sample's pitch and
// level); with Loop on it repeats the zone's loop until Stop; a loop end
// typed on the loop page under the transport is the length it repeats; a
// volume envelope drawn on the zone envelopes page is heard as drawn, and
// so is the loop drawn and dragged on the bar over it.

#include "app/InstrumentMaker.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/RackOnDisplayTest.h"
#include "app/tests/RecordedWav.h"
#include "app/tests/SineBurstWav.h"
#include "testing/StandardMidiDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sample_editor_on_display_tests {

using app_test::WaitFor;

constexpr uint32_t kRate = 48000;
constexpr double kPitch = 480.0;
constexpr double kLevel = 0.4;
constexpr int kFrames = kRate / 2;

// In rack coordinates: the header's edit switch, the tab bar's wave-editor
// switch and the editor's Play, Loop and Stop switches under it.
constexpr int kEditSwitchX = 19;
constexpr int kEditSwitchY = 45;
constexpr int kWaveSwitchX = 199;
constexpr int kWaveSwitchY = 119;
constexpr int kTransportY = 174;
constexpr int kPlayX = 43;
constexpr int kLoopX = 107;
constexpr int kStopX = 171;
// The S.Start and S.End fields beside the transport.
constexpr int kSampleStartX = 286;
constexpr int kSampleEndX = 516;
// The loop page's "Loop Start" and "Loop End" fields.
constexpr int kLoopStartX = 178;
constexpr int kLoopEndX = 318;
constexpr int kLoopFieldsY = 247;

// The edit view header's ">", the folder's next instrument.
constexpr int kNextX = 326;
constexpr int kNextY = 45;
// The wave editor's "Zone Envelopes" tab and the page's "Volume".
constexpr int kEnvelopesTabX = 226;
constexpr int kEnvelopesTabY = 198;
constexpr int kVolumeX = 34;
constexpr int kVolumeY = 241;
// The envelope editor (the wave editor sits 8 pixels in), on the page's
// rows 24 to 99: 425 by 76 pixels, the sample's 24000 frames at 57 a pixel;
// a level v drawn at row trunc(99 - 75 x (0.49 v + 0.505)) of the page.
constexpr int kEditorLeft = 212;
constexpr int kPageTop = 209;
constexpr int kEditorTop = kPageTop + 24;
constexpr int kFramesPerPixel = 57;
constexpr int kLevelZeroY = kPageTop + 61;
// Full level at 50 pixels, then a quarter or so two pixels later.
constexpr int kStepX = 50;
constexpr int kLowY = 52;
// The windows heard lie either side of the step, before the loop.
static_assert((kStepX + 2) * kFramesPerPixel < 3500 && kStepX * kFramesPerPixel > 700);

// The level a right click at page row y puts in place.
double LevelOfRow(int y)
{
    const double fraction = double(99 - y) / 75.0;
    return std::clamp((fraction - 0.505) / 0.49, -1.0, 1.0);
}

class SampleEditorOnDisplay : public app_test::RackOnDisplayTest {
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
        zone.low = 0;
        zone.high = 127;
        zone.root = 60;
        zone.loop = InstrumentLoopSpec{kFrames / 4, kFrames / 4, 0, false};
        // Down to the loop page's last row.
        shotHeight_ = 290;
        ASSERT_NO_FATAL_FAILURE(StartWith(instrument, "half.qzi", "sampleeditor"));
    }
    // The envelope page's last row in the pictures; a volume envelope
    // added, its first point dragged to the top.
    void OpenAVolumeEnvelopeAtFullLevel()
    {
        shotHeight_ = 330;
        ClickAt(kEditSwitchX, kEditSwitchY);
        ClickAt(kWaveSwitchX, kWaveSwitchY);
        WaitUntilSettled();
        ClickAt(kEnvelopesTabX, kEnvelopesTabY);
        ClickAt(kVolumeX, kVolumeY);
        MoveTo(kEditorLeft + 1, kLevelZeroY);
        Xdo({"mousedown", "1"});
        for (int y = kLevelZeroY - 10; y >= kEditorTop - 20; y -= 10) DragTo(kEditorLeft + 1, y);
        Xdo({"mouseup", "1"});
    }
    // A step: full level at 50 pixels, lower two pixels on.
    void DrawTheStep()
    {
        MoveTo(kEditorLeft + kStepX, kEditorTop);
        Xdo({"click", "3"});
        MoveTo(kEditorLeft + kStepX + 2, kPageTop + kLowY);
        Xdo({"click", "3"});
        MoveTo(400, 100);
        ExpectGolden("zone-envelope-step-drawn");
    }
    void SaveWithCtrlS()
    {
        const auto before = std::filesystem::last_write_time(file_);
        Xdo({"key", "ctrl+s"});
        ASSERT_TRUE(WaitFor([&] { return std::filesystem::last_write_time(file_) != before || !run_->running(); }))
            << "the instrument was not saved";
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

TEST_F(SampleEditorOnDisplay, PlayAuditionsTheZoneOnceAndWithLoopUntilStop)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    ClickAt(kWaveSwitchX, kWaveSwitchY);
    WaitUntilSettled();
    ExpectGolden("sample-editor-on-display");

    const size_t beforePlay = RecordedFrames();
    ClickAt(kPlayX, kTransportY);
    ASSERT_NO_FATAL_FAILURE(Play(kFrames + kRate / 2));

    ClickAt(kLoopX, kTransportY);
    ClickAt(kPlayX, kTransportY);
    // Three times the sample's length, then Stop.
    ASSERT_NO_FATAL_FAILURE(Play(kFrames / 4));
    ExpectGolden("sample-editor-looping");
    ASSERT_NO_FATAL_FAILURE(Play(3 * kFrames));
    const size_t beforeStop = RecordedFrames();
    ClickAt(kStopX, kTransportY);
    ASSERT_NO_FATAL_FAILURE(Play(kRate / 2));
    ExpectGolden("sample-editor-stopped");
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();

    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 2u) << "the zone once, then its loop\n" << run_->out() << run_->err();
    // Once: the whole half second, after the press.
    EXPECT_GE(sounds[0].first, beforePlay);
    EXPECT_NEAR(double(sounds[0].second - sounds[0].first), double(kFrames), 48.0);
    const app_test::SineMeasure once = app_test::MeasureSine(*recording, sounds[0].first + 480, sounds[0].second - 480);
    EXPECT_NEAR(once.frequency, kPitch, 1.0);
    EXPECT_NEAR(20.0 * std::log10(once.rmsLevel), 20.0 * std::log10(kLevel), 0.2);
    // Looped: past three sample lengths it still sounds, ending after Stop.
    EXPECT_GT(sounds[1].second - sounds[1].first, size_t(3 * kFrames));
    EXPECT_GE(sounds[1].second, beforeStop);
    const app_test::SineMeasure looped =
        app_test::MeasureSine(*recording, sounds[1].first + 2 * kFrames, sounds[1].first + 3 * kFrames);
    EXPECT_NEAR(looped.frequency, kPitch, 1.0);
    EXPECT_NEAR(20.0 * std::log10(looped.rmsLevel), 20.0 * std::log10(kLevel), 0.2);
}

// F7 shows and hides the wave editor as its switch does, and F6 the mapping
// editor, in the edit view the header's switch opened.
TEST_F(SampleEditorOnDisplay, TheFunctionKeysShowAndHideTheWaveAndTheMappingEditor)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    MoveTo(400, 100);
    ExpectGolden("edit-view-editors-closed");
    for (const char* key : {"F7", "F6"}) {
        SCOPED_TRACE(key);
        Xdo({"key", key});
        ExpectGolden(key == std::string("F7") ? "sample-editor-on-display" : "edit-view-mapping-editor-by-key");
        Xdo({"key", key});
        ExpectGolden("edit-view-editors-closed");
    }
}

// The loop (a quarter of the sample from its quarter) gets its start dragged
// 20 frames on (a frame a pixel; pictured during and after the drag) and its
// end typed 2150 frames after the old start: the looped audition's frames
// repeat those 2130 before them, not those a whole old loop before.
TEST_F(SampleEditorOnDisplay, ALoopStartDraggedAndEndTypedOnTheLoopPageAreTheLoopTheAuditionRepeats)
{
    constexpr int kDragged = 20;
    constexpr int kEnd = kFrames / 4 + 2150;
    ClickAt(kEditSwitchX, kEditSwitchY);
    ClickAt(kWaveSwitchX, kWaveSwitchY);
    WaitUntilSettled();
    MoveTo(kLoopStartX, kLoopFieldsY);
    Xdo({"mousedown", "1"});
    for (int d = 5; d <= kDragged; d += 5) DragTo(kLoopStartX, kLoopFieldsY - d);
    ExpectGolden("sample-loop-start-dragging");
    Xdo({"mouseup", "1"});
    MoveTo(400, 100);
    ExpectGolden("sample-loop-start-dragged");
    MoveTo(kLoopEndX, kLoopFieldsY);
    Xdo({"click", "--repeat", "2", "--delay", "80", "1"});
    Xdo({"type", "--delay", "30", "--", std::to_string(kEnd)});
    Xdo({"key", "Return"});
    MoveTo(400, 100);
    ExpectGolden("sample-loop-end-typed");

    ClickAt(kLoopX, kTransportY);
    ClickAt(kPlayX, kTransportY);
    ASSERT_NO_FATAL_FAILURE(Play(2 * kFrames));
    const size_t beforeStop = RecordedFrames();
    ClickAt(kStopX, kTransportY);
    ASSERT_NO_FATAL_FAILURE(Play(kRate / 2));
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();

    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 1u) << run_->out() << run_->err();
    ASSERT_GT(beforeStop, sounds[0].first + size_t(kFrames));
    const auto repeating = [&](size_t period) {
        size_t same = 0;
        for (size_t i = beforeStop - 4000; i < beforeStop - 1000; ++i)
            same += std::fabs(recording->frames[i] - recording->frames[i - period]) < 2e-3f ? 1 : 0;
        return same;
    };
    EXPECT_EQ(repeating(size_t(kEnd - (kFrames / 4 + kDragged))), 3000u);
    EXPECT_LT(repeating(kFrames / 4), 2000u) << "no longer the old loop";
}

// A musician types where the zone starts and ends (a double click, the
// number, Return): Play auditions the half of the sample between them.
TEST_F(SampleEditorOnDisplay, AZoneRangeTypedBesideTheTransportIsWhatPlayAuditions)
{
    constexpr int kStart = kFrames / 4;
    constexpr int kEnd = kFrames * 3 / 4;
    ClickAt(kEditSwitchX, kEditSwitchY);
    ClickAt(kWaveSwitchX, kWaveSwitchY);
    WaitUntilSettled();
    for (const auto& [x, value] : {std::pair{kSampleStartX, kStart}, std::pair{kSampleEndX, kEnd}}) {
        MoveTo(x, kTransportY);
        Xdo({"click", "--repeat", "2", "--delay", "80", "1"});
        Xdo({"type", "--delay", "30", "--", std::to_string(value)});
        Xdo({"key", "Return"});
    }
    MoveTo(400, 100);
    const size_t beforePlay = RecordedFrames();
    ClickAt(kPlayX, kTransportY);
    ASSERT_NO_FATAL_FAILURE(Play(kFrames + kRate / 2));
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();

    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 1u) << run_->out() << run_->err();
    EXPECT_GE(sounds[0].first, beforePlay);
    EXPECT_NEAR(double(sounds[0].second - sounds[0].first), double(kEnd - kStart), 48.0);
    const app_test::SineMeasure heard = app_test::MeasureSine(*recording, sounds[0].first + 480, sounds[0].second - 480);
    EXPECT_NEAR(heard.frequency, kPitch, 1.0);
}

// The zone envelopes tab: "Volume" adds an envelope, its first point is
// dragged to the top, two right clicks draw a step down to a quarter; the
// note held on the computer keyboard is heard at the drawn levels before
// and after the step (sox-decoded), and so again after the instrument was
// saved and opened anew.
TEST_F(SampleEditorOnDisplay, AVolumeEnvelopeDrawnOnTheZoneEnvelopesTabIsHeardAndKeptBySaving)
{
    // Down to the envelope page's last row.
    shotHeight_ = 330;
    ClickAt(kEditSwitchX, kEditSwitchY);
    ClickAt(kWaveSwitchX, kWaveSwitchY);
    WaitUntilSettled();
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
    ASSERT_NO_FATAL_FAILURE(DrawTheStep());

    ASSERT_NO_FATAL_FAILURE(SaveWithCtrlS());
    const std::optional<app_test::Recording> edited = RecordZHeld(kRate);
    ASSERT_TRUE(edited.has_value());
    ASSERT_NO_FATAL_FAILURE(ExpectStepHeard(*edited));

    // Opened anew: the zone shows its envelope tab with the step, and plays it.
    std::filesystem::remove(app_test::WavOf(home_.path()));
    run_ = std::make_unique<app_test::ProgramRun>(
        home_.path(), std::vector<std::string>{"--device", platform::audio::kWavFileDeviceName, file_.string()},
        app_test::ProgramRun::Input::kNone, "sampleeditor-reopened", std::string(), x_->display());
    ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
    // The instrument keeps its wave editor open.
    ClickAt(kEditSwitchX, kEditSwitchY);
    MoveTo(400, 100);
    ExpectGolden("zone-envelope-step-drawn");
    const std::optional<app_test::Recording> reopened = RecordZHeld(kRate);
    ASSERT_TRUE(reopened.has_value());
    ASSERT_NO_FATAL_FAILURE(ExpectStepHeard(*reopened));
}

// With the envelope page open, the header's ">" loads the folder's next
// instrument into the slot: a copy saved with the step, while the one shown
// had its low point raised since. The page draws the loaded step (not the
// raised point it drew before) and the held key plays it.
TEST_F(SampleEditorOnDisplay, TheNextInstrumentLoadedByTheHeaderShowsAndPlaysItsOwnEnvelope)
{
    OpenAVolumeEnvelopeAtFullLevel();
    ASSERT_NO_FATAL_FAILURE(DrawTheStep());
    ASSERT_NO_FATAL_FAILURE(SaveWithCtrlS());
    // The step is the folder's next instrument.
    const std::filesystem::path next = home_.path() / "half2.qzi";
    std::filesystem::copy_file(file_, next);

    // The low point dragged up to full level, saved in the instrument shown.
    MoveTo(kEditorLeft + kStepX + 2, kPageTop + kLowY);
    Xdo({"mousedown", "1"});
    for (int y = kPageTop + kLowY - 10; y >= kEditorTop - 20; y -= 10) DragTo(kEditorLeft + kStepX + 2, y);
    Xdo({"mouseup", "1"});
    MoveTo(400, 100);
    ExpectGolden("zone-envelope-step-raised");
    ASSERT_NO_FATAL_FAILURE(SaveWithCtrlS());

    ClickAt(kNextX, kNextY);
    MoveTo(400, 100);
    // As drawn before the raise; the header names the file loaded.
    ExpectGolden("zone-envelope-next-loaded");
    const std::optional<app_test::Recording> loaded = RecordZHeld(kRate);
    ASSERT_TRUE(loaded.has_value());
    ASSERT_NO_FATAL_FAILURE(ExpectStepHeard(*loaded));
}

// The envelope page's tools in the program's window: "Copy current sample
// loop" lights "Env Loop"; a drag of the handle halfway along a segment
// bends it (pictured during and after the drag); a Ctrl right click marks
// a point for the release (outlined in green); a drag where there is no
// point selects a range of the sample (pictured during and after).
TEST_F(SampleEditorOnDisplay, TheEnvelopePagesToolsBendMarkAndSelectInTheWindow)
{
    OpenAVolumeEnvelopeAtFullLevel();
    // Full level at 150 pixels, a quarter at 250: the handle between them
    // lies at 200, at the middle level's row 38.
    MoveTo(kEditorLeft + 150, kEditorTop);
    Xdo({"click", "3"});
    MoveTo(kEditorLeft + 250, kPageTop + kLowY);
    Xdo({"click", "3"});
    // "Copy current sample loop", above the editor.
    ClickAt(295, kPageTop + 12);
    MoveTo(400, 100);
    ExpectGolden("zone-envelope-loop-copied");

    MoveTo(kEditorLeft + 201, kPageTop + 40);
    Xdo({"mousedown", "1"});
    for (int y = kPageTop + 44; y <= kPageTop + 60; y += 4) DragTo(kEditorLeft + 201, y);
    ExpectGolden("zone-envelope-curve-bending");
    Xdo({"mouseup", "1"});
    MoveTo(400, 100);
    ExpectGolden("zone-envelope-curve-bent");

    // The point at 150 pixels (the last point takes no mark).
    MoveTo(kEditorLeft + 150, kEditorTop + 1);
    Xdo({"keydown", "ctrl"});
    MoveTo(kEditorLeft + 150, kEditorTop + 1);
    Xdo({"click", "3"});
    Xdo({"keyup", "ctrl"});
    MoveTo(400, 100);
    ExpectGolden("zone-envelope-point-marked");

    MoveTo(kEditorLeft + 20, kPageTop + 95);
    Xdo({"mousedown", "1"});
    for (int x = 40; x <= 120; x += 20) DragTo(kEditorLeft + x, kPageTop + 95);
    ExpectGolden("zone-envelope-selecting");
    Xdo({"mouseup", "1"});
    MoveTo(400, 100);
    ExpectGolden("zone-envelope-selected");
}

// The envelope's loop drawn and dragged on its bar over the editor, in the
// program's window: a right drag from 10 pixels to 40 draws the loop there
// (pictured during and after), its end dragged to 100 pixels, then the bar
// along the bottom 20 pixels on (pictured during and after): the loop holds
// the sample's frames 1710 to 6840, across the step. The held "z" (half the
// sample's speed) goes down at the step, stays down past where the loop
// before the bar's move turned back, and comes back up at full level when
// the loop turns back to 1710, before the step again.
TEST_F(SampleEditorOnDisplay, TheEnvelopesLoopDrawnAndDraggedOnItsBarIsWhatTheHeldNoteRepeats)
{
    OpenAVolumeEnvelopeAtFullLevel();
    ASSERT_NO_FATAL_FAILURE(DrawTheStep());
    const int y = kEditorTop + 40;
    MoveTo(kEditorLeft + 10, y);
    Xdo({"mousedown", "3"});
    for (int x = 15; x <= 40; x += 5) DragTo(kEditorLeft + x, y);
    ExpectGolden("zone-envelope-loop-drawing");
    Xdo({"mouseup", "3"});
    MoveTo(400, 100);
    ExpectGolden("zone-envelope-loop-drawn");

    MoveTo(kEditorLeft + 40, y);
    Xdo({"mousedown", "1"});
    for (int x = 50; x <= 100; x += 10) DragTo(kEditorLeft + x, y);
    Xdo({"mouseup", "1"});
    MoveTo(400, 100);
    ExpectGolden("zone-envelope-loop-end-dragged");

    // The bar's rows end the editor's.
    const int barY = kPageTop + 97;
    MoveTo(kEditorLeft + 50, barY);
    Xdo({"mousedown", "1"});
    for (int x = 55; x <= 70; x += 5) DragTo(kEditorLeft + x, barY);
    ExpectGolden("zone-envelope-loop-moving");
    Xdo({"mouseup", "1"});
    MoveTo(400, 100);
    ExpectGolden("zone-envelope-loop-moved");

    const std::optional<app_test::Recording> recording = RecordZHeld(kRate);
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 1u) << run_->out() << run_->err();
    const size_t start = sounds[0].first;
    // Two output frames a sample frame: the step at 5700, the loop's end
    // at 13680 and, had the bar stayed, at 11400; its start again from it.
    constexpr size_t kLoopStartFrame = 30 * kFramesPerPixel;
    constexpr size_t kLoopEndFrame = 120 * kFramesPerPixel;
    static_assert(kLoopStartFrame < size_t(kStepX) * kFramesPerPixel);
    const size_t turn = 2 * kLoopEndFrame;
    ASSERT_GT(sounds[0].second - start, turn + 2000) << "the note ends after its key";
    const app_test::SineMeasure full = app_test::MeasureSine(*recording, start + 400, start + 1400);
    const app_test::SineMeasure low = app_test::MeasureSine(*recording, start + 7000, start + 11000);
    const app_test::SineMeasure stillLow = app_test::MeasureSine(*recording, start + 12000, start + turn - 200);
    const app_test::SineMeasure again = app_test::MeasureSine(*recording, start + turn + 400, start + turn + 2000);
    const double stepDb = 20.0 * std::log10(LevelOfRow(kLowY));
    EXPECT_NEAR(20.0 * std::log10(low.rmsLevel / full.rmsLevel), stepDb, 0.2);
    EXPECT_NEAR(20.0 * std::log10(stillLow.rmsLevel / full.rmsLevel), stepDb, 0.2) << "the loop was moved on";
    EXPECT_NEAR(20.0 * std::log10(again.rmsLevel / full.rmsLevel), 0.0, 0.2) << "the loop turned back";
    EXPECT_NEAR(again.frequency, kPitch / 2.0, 1.0);
}

// The sync page's tab, the grid switch beside the tabs, and on the page
// "Auto Find Empty Keys", the base key and "Drag Midi to Host".
constexpr int kTabsY = 197;
constexpr int kSyncTabX = 135;
constexpr int kGridX = 535;
constexpr int kDragMidiX = 397;
constexpr int kDragMidiY = 243;
constexpr int kFindFreeKeysY = 267;
constexpr int kBaseKeyX = 588;
constexpr int kBaseKey = 45;
constexpr double kTones[] = {300.0, 500.0, 700.0, 900.0};

// A second of four tones on keys 72 and up: one bar of 4/4, cut by the grid
// into sixteen slices, four of each tone.
class SyncSliceOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        if (!SetUpHeard())
            return;
        InstrumentSpec instrument;
        instrument.name = "Tones";
        home_.write("tones.wav", app_test::TonesWav(kRate, kRate / 4, std::vector<double>(std::begin(kTones),
                                                                                              std::end(kTones)), 0.4));
        InstrumentZoneSpec& zone = instrument.zones.emplace_back();
        zone.sample = home_.path() / "tones.wav";
        zone.low = 72;
        zone.high = 127;
        zone.root = 72;
        shotHeight_ = 290;
        // The MIDI file goes to the cache folder below the home.
        ASSERT_NO_FATAL_FAILURE(StartWith(instrument, "tones.qzi", "syncslice", {}, {"HOME=" + home_.path().string()}));
    }
    std::filesystem::path MidiFile() const { return home_.path() / ".cache" / "Tessaro" / "MIDI" / "tones.mid"; }
};

// The grid on, auto-find off, the base key typed: "Drag Midi to Host" writes
// a note a slice, a sixteenth apart, and keys 45 to 60 each play their
// slice, heard (sox) at its tone and for its 62.5 ms.
TEST_F(SyncSliceOnDisplay, TheGridsSlicesAreWrittenAsMidiAndEachPlaysOnItsKey)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    ClickAt(kWaveSwitchX, kWaveSwitchY);
    WaitUntilSettled();
    ClickAt(kSyncTabX, kTabsY);
    MoveTo(400, 100);
    ExpectGolden("sample-editor-sync-slice-tab");
    ClickAt(kGridX, kTabsY);
    ClickAt(kDragMidiX, kFindFreeKeysY);
    MoveTo(kBaseKeyX, kFindFreeKeysY);
    Xdo({"click", "--repeat", "2", "--delay", "80", "1"});
    Xdo({"type", "--delay", "30", "--", std::to_string(kBaseKey)});
    Xdo({"key", "Return"});
    ClickAt(kDragMidiX, kDragMidiY);
    // Written under a temporary name and renamed once whole: there, it is complete.
    ASSERT_TRUE(app_test::WaitFor([&] { return std::filesystem::exists(MidiFile()); })) << run_->err();
    const std::optional<testing_support::DecodedMidi> midi = testing_support::DecodeMidi(MidiFile());
    MoveTo(400, 100);
    ExpectGolden("sample-editor-slices-mapped");

    // z, x, b and j: keys 48, 50, 55 and 58, slices 3, 5, 10 and 13.
    TypeKeyboardSwitchWord();
    ASSERT_NO_FATAL_FAILURE(Play(kRate / 4));
    for (const char* key : {"z", "x", "b", "j"})
        ASSERT_NO_FATAL_FAILURE(HoldKey(key, kRate / 4));
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    EXPECT_FALSE(std::filesystem::exists(MidiFile())) << "made for the drop, it goes with the exit";

    ASSERT_TRUE(midi.has_value());
    EXPECT_EQ(midi->division, 960);
    EXPECT_NEAR(midi->tempo, 240.0, 1e-9);
    std::vector<std::string> notes;
    for (const testing_support::FileNote& note : midi->notes)
        notes.push_back((note.on ? "on " : "off ") + std::to_string(note.key) + " at " + std::to_string(note.tick));
    std::vector<std::string> expected;
    for (int k = 0; k < 16; ++k) {
        expected.push_back("on " + std::to_string(kBaseKey + k) + " at " + std::to_string(240 * k));
        expected.push_back("off " + std::to_string(kBaseKey + k) + " at " + std::to_string(240 * (k + 1)));
    }
    EXPECT_EQ(notes, expected);

    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 4u) << run_->out() << run_->err();
    for (size_t k = 0; k < sounds.size(); ++k) {
        SCOPED_TRACE(k);
        const auto [begin, end] = sounds[k];
        // A slice is a sixteenth of the second, faded out over its last 24 ms.
        EXPECT_GT(end - begin, size_t(kRate / 16 - kRate / 40));
        EXPECT_LE(end - begin, size_t(kRate / 16));
        EXPECT_NEAR(app_test::MeasureSine(*recording, begin + 300, begin + 1500).frequency, kTones[k], 1.5);
    }
}

} // namespace sample_editor_on_display_tests

// The edit view's undo switches in the running program on a test X server,
// playing on the WAV-file device, as a user presses them: with undo off the
// switch asks whether to turn it on, Yes is clicked in that box, and the next
// tune drag is undone (heard); the undo list opened from its switch and
// closed again leaves the next click to what lies under it, Escape closes it
// undoing nothing; a quit by signal while the box or the list is on screen
// ends the program as it does without them.

#include "app/tests/ProgramWindows.h"
#include "app/tests/RackOnDisplayTest.h"
#include "app/tests/RecordedWav.h"
#include "testing/HangGuard.h"
#include "testing/SharedXvfbServer.h"
#include "testing/XAppearingWindows.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace edit_strip_undo_on_display_tests {

using app_test::WaitFor;

constexpr uint32_t kRate = 48000;
constexpr double kTonePitch = 480.0;
// Rack coordinates: the first slot's edit switch and tune dial; in the edit
// view the strip above the slots holds the undo switches: "Undo" while undo
// is off, "<" and the list's "v" once it is on.
constexpr int kEditSwitchX = 19;
constexpr int kEditSwitchY = 45;
constexpr int kDialX = 119;
constexpr int kDialY = 66;
constexpr int kUndoX = 437;
constexpr int kUndoStepX = 426;
constexpr int kUndoListX = 449;
constexpr int kStripY = 17;
// In the question box (272 × 138): its Yes button; in the undo list, Close.
constexpr int kYesX = 96;
constexpr int kYesY = 114;
constexpr int kCloseX = 263;
constexpr int kCloseY = 311;
// The slot header's mute switch.
constexpr int kMuteX = 63;
constexpr int kMuteY = 45;

class EditStripUndoOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void Start(bool undoOn)
    {
        RackOnDisplayTest::SetUp();
        if (SetUpEnded()) return;
        if (!app_test::HaveSox()) GTEST_SKIP() << "sox is not installed";
        if (undoOn) {
            ASSERT_TRUE(app_test::StoreProgramSettings(home_.path(), [](platform::SettingsStore& store, const std::string& key) {
                store.set(key, "disableUndo", platform::SettingsValue::uint32(0));
            }));
        }
        shotHeight_ = 120;
        ASSERT_NO_FATAL_FAILURE(StartWith(ToneInstrument("Tuned", kRate, kTonePitch), "tuned.qzi", "editstrip"));
        ClickAt(kEditSwitchX, kEditSwitchY);
        // The strip is built by the switch: a click before it is there is lost.
        WaitUntilSettled();
    }
    void ClickStrip(int x) { ClickAt(x, kStripY); }
    // Moves within another window, twice so the move is seen, and clicks.
    void ClickIn(const std::string& window, int x, int y)
    {
        Xdo({"mousemove", "--sync", "--window", window, std::to_string(x), std::to_string(y - 3)});
        Xdo({"mousemove", "--sync", "--window", window, std::to_string(x), std::to_string(y)});
        Xdo({"click", "1"});
    }
    std::string WaitForWindow(const std::string& title)
    {
        std::string found;
        EXPECT_TRUE(WaitFor([&] {
            found = testing_support::findWindowByTitle(*x_, title);
            return !found.empty() || !run_->running();
        })) << run_->out() << run_->err();
        return found;
    }
    // The keyboard to the root window, as after a click in another program:
    // a press in the main window then takes no pointer grab.
    void UnfocusTheWindows()
    {
        const std::string info = x_->output({"xwininfo", "-root"});
        const size_t at = info.find("Window id: ");
        ASSERT_NE(at, std::string::npos);
        std::string root;
        std::istringstream(info.substr(at + 11)) >> root;
        Xdo({"windowfocus", "--sync", root});
    }
    void PlayNote()
    {
        Xdo({"windowfocus", "--sync", window_});
        HoldKey("z", kRate / 2);
    }
    // Nine pixels up: an octave.
    void DragTuneUpAnOctave()
    {
        MoveTo(kDialX, kDialY);
        Xdo({"mousedown", "1"});
        for (int d = 2; d <= 8; d += 2) DragTo(kDialX, kDialY - d);
        DragTo(kDialX, kDialY - 9);
        Xdo({"mouseup", "1"});
    }
    // Ends the run and hands back the pitches of the notes in its recording.
    std::vector<double> HeardPitches()
    {
        EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
        std::vector<double> pitches;
        const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
        if (!recording) return pitches;
        for (const auto& [begin, end] : app_test::Sounds(recording->frames))
            pitches.push_back(app_test::MeasureSine(*recording, begin + 2400, end).frequency);
        return pitches;
    }
    // SIGTERM as a logout or a service stop sends it: the program ends, with
    // the code and the last line it ends with when nothing is on screen, and
    // whatever `title` names goes with it.
    void ExpectSigtermEndsTheProgramWith(const std::string& title)
    {
        EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err() << run_->Stacks();
        EXPECT_NE(run_->out().find("quitting"), std::string::npos) << run_->out();
        EXPECT_TRUE(testing_support::findWindowByTitle(*x_, title).empty()) << title << " stays";
    }
};

class EditStripUndoOff : public EditStripUndoOnDisplay {
protected:
    void SetUp() override { Start(false); }
};

class EditStripUndoOn : public EditStripUndoOnDisplay {
protected:
    void SetUp() override { Start(true); }
};

// The box opens while the switch is still held: its Yes takes the click, and
// the instrument loaded before has a history from then on.
TEST_F(EditStripUndoOff, YesInTheQuestionTurnsUndoOnAndTheNextTuneDragIsUndone)
{
    TypeKeyboardSwitchWord();
    ClickStrip(kUndoX);
    std::string box;
    ASSERT_TRUE(WaitFor([&] { return !(box = app_test::FindBox(*x_)).empty() || !run_->running(); }))
        << run_->out() << run_->err();
    ClickIn(box, kYesX, kYesY);
    ASSERT_TRUE(WaitFor([&] { return app_test::FindBox(*x_).empty(); }))
        << "the box took no click";

    DragTuneUpAnOctave();
    ASSERT_NO_FATAL_FAILURE(PlayNote());
    ClickStrip(kUndoStepX);
    ASSERT_NO_FATAL_FAILURE(PlayNote());

    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 2u) << run_->out() << run_->err();
    // Key 48 lies an octave under the root: the drag takes it to the root's pitch.
    EXPECT_NEAR(app_test::MeasureSine(*recording, sounds[0].first + 2400, sounds[0].second).frequency, kTonePitch, 0.5);
    EXPECT_NEAR(app_test::MeasureSine(*recording, sounds[1].first + 2400, sounds[1].second).frequency,
                kTonePitch / 2.0, 0.5)
        << "undone";
}

// What a fast hand sends the moment the question appears reaches it: the
// box is shown and has the keyboard from then on. Escape answers No (undo
// stays off, and the next Undo asks again); of three quick clicks on Yes
// the first answers, and undo is on.
TEST_F(EditStripUndoOff, TheQuestionTakesEscapeAndClicksSentTheMomentItAppears)
{
    testing_support::AppearingWindows appearing(x_->display());
    ASSERT_TRUE(appearing.open());
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "three clicks on Yes");
        ClickStrip(kUndoX);
        const std::optional<testing_support::AppearingWindows::Appeared> box =
            appearing.next(testing_support::kHangGuard);
        ASSERT_TRUE(box.has_value()) << run_->out() << run_->err();
        EXPECT_TRUE(box->viewable) << "a click sent as the box appeared went past it";
        EXPECT_TRUE(box->focused) << "a key sent as the box appeared went past it";
        if (escape)
            Xdo({"key", "Escape"});
        else
            Xdo({"mousemove", "--window", box->id, std::to_string(kYesX), std::to_string(kYesY), "click", "--repeat",
                 "3", "--delay", "30", "1"});
        ASSERT_TRUE(WaitFor([&] { return app_test::FindBox(*x_).empty(); }))
            << "the box took none of it";
    }
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    EXPECT_EQ(app_test::StoredProgramNumber(home_.path(), "disableUndo"), std::optional<uint64_t>(0))
        << "Yes left undo off";
}

// The list opened on the switch's press: once closed, a click on the slot's
// mute switch mutes the slot and opens no list again.
TEST_F(EditStripUndoOn, AClosedUndoListLeavesTheNextClickToWhatLiesUnderIt)
{
    UnfocusTheWindows();
    ClickStrip(kUndoListX);
    const std::string list = WaitForWindow("Undo List");
    ASSERT_FALSE(list.empty());
    ClickIn(list, kCloseX, kCloseY);
    ASSERT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, "Undo List").empty(); }));

    const auto mute = [&] {
        const testing_support::PngImage shot = WindowShot();
        return shot.width > kRackLeft + kMuteX && shot.height > kRackTop + kMuteY
                   ? shot.at(kRackLeft + kMuteX, kRackTop + kMuteY)
                   : 0u;
    };
    const uint32_t unlit = mute();
    ClickAt(kMuteX, kMuteY);
    ASSERT_TRUE(WaitFor([&] {
        return mute() != unlit || !testing_support::findWindowByTitle(*x_, "Undo List").empty();
    }));
    EXPECT_TRUE(testing_support::findWindowByTitle(*x_, "Undo List").empty()) << "the list opened again";
    EXPECT_NE(mute(), unlit) << "the mute switch did not take the click";
}

// Nobody answers the question once the session ends: the box goes and the
// program ends as it would without it.
TEST_F(EditStripUndoOff, SigtermWhileTheQuestionIsShownEndsTheProgram)
{
    ClickStrip(kUndoX);
    ASSERT_TRUE(WaitFor([&] { return !app_test::FindBox(*x_).empty() || !run_->running(); }))
        << run_->out() << run_->err();
    ASSERT_TRUE(run_->running());
    ExpectSigtermEndsTheProgramWith("Tessaro");
}

// The tuned instrument is modified: the quit asks nothing about it either.
TEST_F(EditStripUndoOn, SigtermWhileTheUndoListIsShownEndsTheProgram)
{
    DragTuneUpAnOctave();
    ClickStrip(kUndoListX);
    ASSERT_FALSE(WaitForWindow("Undo List").empty());
    ExpectSigtermEndsTheProgramWith("Undo List");
}

// Escape is Close: the list goes and the tuned note stays tuned.
TEST_F(EditStripUndoOn, EscapeClosesTheUndoListAndUndoesNothing)
{
    TypeKeyboardSwitchWord();
    DragTuneUpAnOctave();
    ASSERT_NO_FATAL_FAILURE(PlayNote());
    ClickStrip(kUndoListX);
    const std::string list = WaitForWindow("Undo List");
    ASSERT_FALSE(list.empty());
    Xdo({"windowfocus", "--sync", list});
    Xdo({"key", "Escape"});
    ASSERT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, "Undo List").empty(); }))
        << "Escape left the list open";
    ASSERT_NO_FATAL_FAILURE(PlayNote());

    const std::vector<double> pitches = HeardPitches();
    ASSERT_EQ(pitches.size(), 2u) << run_->out() << run_->err();
    for (const double pitch : pitches) EXPECT_NEAR(pitch, kTonePitch, 0.5);
}

} // namespace edit_strip_undo_on_display_tests

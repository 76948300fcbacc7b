// The example piano in the running program on a test X server, playing on
// the WAV-file device: in its edit view a delay goes into the instrument's
// insert chain from the slot's menu (a group chain offers no delays), its
// Feedback knob turned up by the pointer lengthens the echo tail heard, the
// edit strip's undo takes the whole turn back at once (the tail as before),
// the chain's bypass switch silences the echoes, and the delay dragged
// behind a distortion changes the echoes heard. Pictures of the panel
// before and after the turn, of the undone view and of the chain reordered.

#include "app/tests/AppTestEnvironment.h"
#include "app/tests/RackOnDisplayTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <vector>

namespace delay_chain_on_display_tests {

constexpr uint32_t kRate = 48000;
// Rack coordinates: the header's edit switch and the Insert Effects bar,
// under the group amplifier. With the view scrolled to its end (71 pixels
// while the chain shows no panel), the insert chain's first slot menu, and in
// that menu the Delay submenu and its Legacy Delay: there the menu opens
// below its button with room to spare.
constexpr int kEditSwitchX = 19;
constexpr int kEditSwitchY = 45;
constexpr int kInsertBarX = 324;
constexpr int kInsertBarY = 439;
constexpr int kScrollNotches = 20;
constexpr int kSlotMenuX = 96;
constexpr int kSlotMenuY = 413;
constexpr int kDelayMenuX = 130;
constexpr int kDelayMenuY = 514;
constexpr int kLegacyDelayX = 241;
// With the view scrolled to its end over the delay's panel (177 pixels), its
// Feedback dial; the edit strip's undo step; and the chain's first bypass
// switch once the undone view, the panel gone, is back at 71 pixels.
constexpr int kFeedbackX = 328;
constexpr int kFeedbackY = 393;
constexpr int kBypassX = 124;
constexpr int kBypassY = 413;
constexpr int kUndoX = 426;
// The second slot's menu, its Stomps submenu and there the Distortion (the
// submenu opens raised so that it ends where the menu ends); with the view
// scrolled to its end over the distortion's panel (171 pixels), its Drive
// dial and the chain's slot names, the delay's and the place behind the
// distortion.
constexpr int kSecondSlotMenuX = 153;
constexpr int kStompsMenuX = 187;
constexpr int kStompsMenuY = 497;
constexpr int kStompsListX = 250;
constexpr int kDistortionY = 481;
constexpr int kDriveX = 57;
constexpr int kDriveY = 399;
constexpr int kFirstSlotX = 105;
constexpr int kBehindSecondSlotX = 184;
constexpr int kScrolledSlotY = 293;
constexpr int kUndoY = 17;

class DelayChainOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        if (!SetUpHeard()) return;
        ASSERT_TRUE(app_test::StoreProgramSettings(home_.path(), [](platform::SettingsStore& store, const std::string& key) {
            store.set(key, "disableUndo", platform::SettingsValue::uint32(0));
        }));
        std::filesystem::copy(app_test::ExamplesFolder() / "piano", home_.path() / "piano",
                              std::filesystem::copy_options::recursive);
        file_ = home_.path() / "piano" / "Piano.qzi";
        run_ = std::make_unique<app_test::ProgramRun>(
            home_.path(), std::vector<std::string>{"--device", platform::audio::kWavFileDeviceName, file_.string()},
            app_test::ProgramRun::Input::kNone, "delaychain", std::string(), x_->display());
        ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
    }
    // "z" held for a fifth of a second, then `release` frames of its tail;
    // the frame the note began at.
    size_t PlayNote(size_t release)
    {
        Xdo({"windowfocus", "--sync", window_});
        const size_t start = RecordedFrames();
        Xdo({"keydown", "z"});
        Play(kRate / 5);
        Xdo({"keyup", "z"});
        Play(release);
        return start;
    }
    // The wheel over a bare place of the view, more notches than the view
    // can scroll, so it stands at its end whatever panel is shown.
    void ScrollAllTheWayDown()
    {
        MoveTo(600, 230);
        for (int i = 0; i < kScrollNotches; ++i) Xdo({"click", "5"});
    }
    void DragDialUp(int x, int y, int dy)
    {
        MoveTo(x, y);
        Xdo({"mousedown", "1"});
        for (int d = 2; d <= dy; d += 2) DragTo(x, y - d);
        Xdo({"mouseup", "1"});
    }
};

// The echo tail of the note played from `played`: its level 0.7 s to 2.7 s
// after its onset, in dB against its first 0.2 s. From the onset heard, not
// from the frame the key was sent at, which the key reaches some frames later.
double TailDb(const app_test::Recording& recording, size_t played)
{
    size_t start = played;
    while (start < recording.frames.size() && std::fabs(recording.frames[start]) < 0.01f) ++start;
    const auto energy = [&](double from, double to) {
        double sum = 1e-30;
        const size_t begin = start + size_t(from * recording.rate);
        const size_t end = std::min(recording.frames.size(), start + size_t(to * recording.rate));
        for (size_t i = begin; i < end; ++i) sum += double(recording.frames[i]) * recording.frames[i];
        return sum / ((to - from) * recording.rate);
    };
    return 10.0 * std::log10(energy(0.7, 2.7) / energy(0.0, 0.2));
}

TEST_F(DelayChainOnDisplay, TheDelaysFeedbackLengthensTheEchoesOneUndoTakesItBackBypassSilencesThemAndTheOrderIsHeard)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    TypeKeyboardSwitchWord();
    ClickAt(kInsertBarX, kInsertBarY);
    ScrollAllTheWayDown();
    // The slot's menu, its Delay submenu (a click opens it) and Legacy Delay.
    ClickAt(kSlotMenuX, kSlotMenuY);
    GlideTo(kSlotMenuX, kSlotMenuY, kDelayMenuX, kDelayMenuY);
    Xdo({"click", "1"});
    GlideTo(kDelayMenuX, kDelayMenuY, kLegacyDelayX, kDelayMenuY);
    Xdo({"click", "1"});
    ScrollAllTheWayDown();
    ExpectGolden("delay-chain-panel");

    const size_t echoed = PlayNote(4 * kRate);
    DragDialUp(kFeedbackX, kFeedbackY, 20);
    MoveTo(600, 300);
    ExpectGolden("delay-chain-feedback-up");
    const size_t longer = PlayNote(9 * kRate);
    ClickAt(kUndoX, kUndoY);
    MoveTo(600, 300);
    ExpectGolden("delay-chain-undone");
    const size_t undone = PlayNote(4 * kRate);
    ClickAt(kBypassX, kBypassY);
    const size_t bypassed = PlayNote(3 * kRate);
    // Back on, a distortion into the next slot from its menu's Stomps, its
    // drive turned up; then the delay dragged behind it.
    ClickAt(kBypassX, kBypassY);
    ClickAt(kSecondSlotMenuX, kSlotMenuY);
    GlideTo(kSecondSlotMenuX, kSlotMenuY, kStompsMenuX, kStompsMenuY);
    Xdo({"click", "1"});
    GlideTo(kStompsMenuX, kStompsMenuY, kStompsListX, kStompsMenuY);
    GlideTo(kStompsListX, kStompsMenuY, kStompsListX, kDistortionY);
    Xdo({"click", "1"});
    ScrollAllTheWayDown();
    DragDialUp(kDriveX, kDriveY, 100);
    // The echoes from before the bypass die away first: they would add to
    // the next note's tail by as much as the gestures took.
    Play(6 * kRate);
    const size_t delayFirst = PlayNote(4 * kRate);
    MoveTo(kFirstSlotX, kScrolledSlotY);
    Xdo({"mousedown", "1"});
    for (int x = kFirstSlotX + 6; x <= kBehindSecondSlotX; x += 6) DragTo(x, kScrolledSlotY);
    Xdo({"mouseup", "1"});
    MoveTo(600, 300);
    ExpectGolden("delay-chain-behind-distortion");
    Play(6 * kRate);
    const size_t delayLast = PlayNote(4 * kRate);

    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(app_test::WavOf(home_.path()));
    ASSERT_TRUE(recording.has_value());
    ASSERT_GE(recording->frames.size(), bypassed + 3 * recording->rate);
    const double before = TailDb(*recording, echoed);
    const double raised = TailDb(*recording, longer);
    EXPECT_GT(before, -40.0) << "the delay's echoes follow the note";
    EXPECT_GT(raised, before + 3.0) << before << " dB before the turn";
    EXPECT_NEAR(TailDb(*recording, undone), before, 1.0) << "one undo, the whole turn";
    EXPECT_LT(TailDb(*recording, bypassed), before - 30.0) << "bypassed, no echo";
    // Echoes that pass the distortion are driven up by it, nearer the note's
    // level than the echoes of a note distorted once.
    const double delayFirstTail = TailDb(*recording, delayFirst);
    const double delayLastTail = TailDb(*recording, delayLast);
    EXPECT_GT(delayFirstTail - delayLastTail, 0.8) << delayFirstTail << " dB with the delay first, " << delayLastTail
                                                  << " dB behind the distortion";
}

} // namespace delay_chain_on_display_tests

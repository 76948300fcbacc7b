// The output section's channel strips in the running program on a test X
// server: the level fader's knob where the level is, its value beside the
// pointer while it is dragged and gone after the release, and the level
// texts readable on their dark fields.

#include "app/tests/RackOnDisplayTest.h"

#include <gtest/gtest.h>

#include <string>

namespace output_strip_on_display_tests {

constexpr uint32_t kRate = 48000;

// Rack coordinates once F2 showed the section at the rack's bottom: the
// first strip's top left, its fader knob at 0 dB (fader 2 at 2,104 - 56,124
// of the strip), and the part of the first two strips from the last insert
// slot down past the fader, where the value hint shows above the knob.
constexpr int kStripLeft = 8;
constexpr int kStripTop = 318;
constexpr int kUnityKnobX = kStripLeft + 33;
constexpr int kFaderY = kStripTop + 114;
constexpr int kAreaLeft = kStripLeft - 4;
constexpr int kAreaTop = kStripTop + 62;
constexpr int kAreaWidth = 120;
constexpr int kAreaHeight = 72;
// The level texts (label 1 at 2,88 - 56,102 of a strip) of the first five strips.
constexpr int kLevelTextTop = kStripTop + 86;
constexpr int kLevelTextHeight = 18;
constexpr int kLevelTextsWidth = 5 * 58;
// Where the pointer waits between gestures: the section's empty right part.
constexpr int kRestX = 500;
constexpr int kRestY = kStripTop + 150;

class OutputStripOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        ProgramOnDisplayTest::SetUp();
        if (SetUpEnded())
            return;
        ASSERT_NO_FATAL_FAILURE(StartWith(ToneInstrument("Tone", kRate, 480.0), "tone.qzi", "outstrip"));
        Xdo({"windowfocus", "--sync", window_});
        Xdo({"key", "F2"});
        MoveTo(kRestX, kRestY);
    }
    void ExpectStripsMatch(const std::string& name)
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        app_test::ExpectWindowMatchesGolden(
            [&] {
                return testing_support::crop(WindowShot(), kRackLeft + kAreaLeft, kRackTop + kAreaTop, kAreaWidth,
                                             kAreaHeight);
            },
            name, std::string(test->test_suite_name()) + "." + test->name());
    }
};

// At 0 dB the knob stands at its place on the strip's short fader; dragged
// left, the level it gives shows above the knob, and after the release the
// hint is gone, the knob stays where it was let go and the level text says
// the same level.
TEST_F(OutputStripOnDisplay, TheFadersKnobShowsAtZeroDecibelsAndItsValueWhileDragged)
{
    ExpectStripsMatch("output-strip-fader-unity");
    MoveTo(kUnityKnobX, kFaderY);
    Xdo({"mousedown", "1"});
    for (int d = 2; d <= 10; d += 2) DragTo(kUnityKnobX - d, kFaderY);
    ExpectStripsMatch("output-strip-fader-dragging");
    Xdo({"mouseup", "1"});
    MoveTo(kRestX, kRestY);
    ExpectStripsMatch("output-strip-fader-dragged");
    // The moved level changed the multi: a quit would ask first.
    run_->Kill();
}

// Every strip's level text stands light on its dark field, as the section's
// other texts on dark do.
TEST_F(OutputStripOnDisplay, TheLevelTextsAreReadableOnTheirDarkFields)
{
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    app_test::ExpectWindowMatchesGolden(
        [&] {
            return testing_support::crop(WindowShot(), kRackLeft + kStripLeft, kRackTop + kLevelTextTop,
                                         kLevelTextsWidth, kLevelTextHeight);
        },
        "output-strip-level-texts", std::string(test->test_suite_name()) + "." + test->name());
}

} // namespace output_strip_on_display_tests

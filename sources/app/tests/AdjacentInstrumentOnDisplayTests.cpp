// The header's ">" arrow in the running program on a test X server, playing
// on the WAV-file device: the next instrument of the folder misses its
// sample, and the content-missing dialog's Cancel, which ends any other load,
// here lets the step go on, so the slot holds the next instrument without
// that sample rather than the one it held.

#include "app/tests/RackOnDisplayTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace adjacent_instrument_on_display_tests {

using app_test::ProgramRun;
using app_test::WaitFor;

constexpr uint32_t kRate = 48000;
constexpr double kPitch = 400.0;
// In rack coordinates, the first header's ">" arrow; in the content-missing
// dialog, its Cancel button.
constexpr int kNextArrowX = 326;
constexpr int kNextArrowY = 45;
constexpr int kCancelX = 360;
constexpr int kCancelY = 375;

class AdjacentInstrumentOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        if (!SetUpHeard())
            return;
        shotHeight_ = 110;
    }
};

// "Alpha" plays a tone; "Beta", after it in the folder, names a sample that
// is gone. After ">" and Cancel the header names Beta and "z" is silent.
TEST_F(AdjacentInstrumentOnDisplay, CancelInTheContentMissingDialogStillStepsToTheNextInstrument)
{
    InstrumentSpec beta = ToneInstrument("Beta", kRate, kPitch, "gone.wav");
    std::string error;
    ASSERT_TRUE(MakeSampleInstrument(home_.path() / "Beta.qzi", beta, error)) << error;
    std::filesystem::remove(home_.path() / "gone.wav");
    ASSERT_NO_FATAL_FAILURE(StartWith(ToneInstrument("Alpha", kRate, kPitch), "Alpha.qzi", "adjacent", {},
                                      {"HOME=" + home_.path().string()}));
    WaitUntilSettled();
    ClickAt(kNextArrowX, kNextArrowY);
    std::string dialog;
    ASSERT_TRUE(WaitFor([&] {
        dialog = testing_support::findWindowByTitle(*x_, "Content Missing");
        return !dialog.empty() || !run_->running();
    })) << run_->out() << run_->err();
    ASSERT_FALSE(dialog.empty()) << "no content-missing dialog";
    // Clicked once the dialog has drawn its bottom row.
    const auto drawn = [&] {
        const testing_support::PngImage shot = app_test::ReadXwd(x_->output({"xwd", "-id", dialog, "-silent"}));
        return shot.width > kCancelX && shot.height > kCancelY && (shot.at(kCancelX, kCancelY - 8) & 0xFFu) > 0x80u;
    };
    ASSERT_TRUE(WaitFor(drawn)) << run_->out() << run_->err();
    Xdo({"mousemove", "--sync", "--window", dialog, std::to_string(kCancelX), std::to_string(kCancelY - 3)});
    Xdo({"mousemove", "--sync", "--window", dialog, std::to_string(kCancelX), std::to_string(kCancelY), "click", "1"});
    ASSERT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, "Content Missing").empty(); }))
        << "Cancel did not end the dialog\n" << run_->out() << run_->err();
    ExpectGolden("rack-next-instrument-after-cancel");

    const std::optional<app_test::Recording> recording = RecordZHeld(kRate);
    ASSERT_TRUE(recording.has_value());
    EXPECT_TRUE(app_test::Sounds(recording->frames).empty()) << "Alpha still plays";
}

} // namespace adjacent_instrument_on_display_tests

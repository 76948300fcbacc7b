// The missing-samples dialog in the real program on a test X server: an
// instrument whose sample was moved into a subfolder of the user's home is
// opened with Ctrl+O and the load dialog, the dialog comes up, its desktop
// search finds the sample, and the instrument then plays it (heard on the
// WAV-file device, measured by sox). The sample's name holds spaces, letters
// beyond ASCII and "%", which the search's rows must carry unchanged.

#include "app/tests/RackOnDisplayTest.h"
#include "testing/SharedXvfbServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace missing_samples_on_display_tests {

using app_test::ProgramRun;
using app_test::WaitFor;

constexpr uint32_t kRate = 48000;
constexpr double kTonePitch = 440.0;
constexpr const char* kSampleName = "Flügel C4 50% trocken.wav";
// The dialog's "DesktopSearch" button, in its window.
constexpr int kDesktopSearchX = 140;
constexpr int kDesktopSearchY = 280;

class MissingSamplesOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        if (!SetUpHeard())
            return;
        InstrumentSpec instrument = ToneInstrument("Moved", kRate, kTonePitch);
        const std::filesystem::path before = home_.path() / "Kit" / kSampleName;
        std::filesystem::create_directories(before.parent_path());
        std::filesystem::rename(home_.path() / "tone.wav", before);
        instrument.zones.front().sample = before;
        std::string error;
        file_ = home_.path() / "moved.qzi";
        ASSERT_TRUE(MakeSampleInstrument(file_, instrument, error)) << error;
        moved_ = home_.path() / "Music" / "Neue Ordner 100%" / kSampleName;
        std::filesystem::create_directories(moved_.parent_path());
        std::filesystem::rename(before, moved_);
        std::filesystem::remove(before.parent_path());
        // The sample is read within the load, so that the first note after it finds it.
        ASSERT_TRUE(app_test::StoreProgramSettings(home_.path(), [](platform::SettingsStore& store, const std::string& key) {
            store.set(key, "loadSamplesInBackground", platform::SettingsValue::uint32(0));
        }));
        run_ = std::make_unique<ProgramRun>(
            home_.path(), std::vector<std::string>{"--device", platform::audio::kWavFileDeviceName},
            ProgramRun::Input::kNone, "missing", std::string(), x_->display(),
            std::vector<std::string>{"HOME=" + home_.path().string()});
        ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
    }

    std::filesystem::path moved_;
};

TEST_F(MissingSamplesOnDisplay, TheDesktopSearchFindsTheMovedSampleAndTheInstrumentPlaysIt)
{
    Xdo({"mousemove", "--sync", "--window", window_, "480", "60"});
    ASSERT_NO_FATAL_FAILURE(app_test::LoadThroughTheDialog(*x_, *run_, file_.string()));
    std::string dialog;
    ASSERT_TRUE(WaitFor([&] {
        dialog = testing_support::findWindowByTitle(*x_, "Content Missing");
        return !dialog.empty() || !run_->running();
    })) << run_->out() << run_->err();
    // The button shows, light on the dark form, once the dialog has drawn it
    // (it is there only while a home exists to search).
    const auto buttonDrawn = [&] {
        const testing_support::PngImage shot = app_test::ReadXwd(x_->output({"xwd", "-id", dialog, "-silent"}));
        return shot.width > kDesktopSearchX && shot.height > kDesktopSearchY &&
               (shot.at(kDesktopSearchX - 110, kDesktopSearchY) & 0xFFu) > 0x80u;
    };
    ASSERT_TRUE(WaitFor(buttonDrawn)) << run_->out() << run_->err();
    Xdo({"mousemove", "--sync", "--window", dialog, std::to_string(kDesktopSearchX), std::to_string(kDesktopSearchY - 3)});
    Xdo({"mousemove", "--sync", "--window", dialog, std::to_string(kDesktopSearchX), std::to_string(kDesktopSearchY),
         "click", "1"});
    ASSERT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, "Content Missing").empty(); }))
        << "the search did not end the dialog\n" << run_->out() << run_->err();
    ASSERT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, "Progress").empty(); }))
        << "the load did not end";

    const std::optional<app_test::Recording> recording = RecordZHeld(kRate);
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 1u) << run_->out() << run_->err();
    const auto [begin, end] = sounds.front();
    EXPECT_GE(end - begin, size_t(kRate / 2));
    EXPECT_NEAR(app_test::MeasureSine(*recording, begin + 480, begin + 9600).frequency, kTonePitch * 0.5, 1.5);
    EXPECT_EQ(run_->err().find("sample not found"), std::string::npos) << run_->err();
}

} // namespace missing_samples_on_display_tests

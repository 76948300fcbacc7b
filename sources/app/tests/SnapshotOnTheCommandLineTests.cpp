// A snapshot named on the command line of the running program on a test X
// server, playing on the WAV-file device: it brings its instrument into the
// rack and puts its values on it, as one opened from the window does.

#include "app/tests/RackOnDisplayTest.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "formats/files/BPath.h"
#include "formats/patch/SnapshotFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace snapshot_on_the_command_line_tests {

using app_test::ProgramRun;

constexpr uint32_t kRate = 48000;
constexpr double kPitch = 400.0;

class SnapshotOnTheCommandLine : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override { SetUpHeard(); }
};

// The snapshot tunes its instrument's group an octave up: "z" (key 48, an octave
// under the root) then plays the sample as recorded, not an octave down.
TEST_F(SnapshotOnTheCommandLine, TheSnapshotLoadsItsInstrumentAndTunesIt)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    const std::filesystem::path instrument = home_.path() / "Tone.qzi";
    std::string error;
    ASSERT_TRUE(MakeSampleInstrument(instrument, ToneInstrument("Tone", kRate, kPitch), error)) << error;
    const std::filesystem::path snapshot = home_.path() / "Octave up.qzsn";
    {
        BInstrument engine(nullptr);
        ASSERT_EQ(engine.LoadInstrument(0, 0, BPath::FromFileSystemPath(instrument), 1), 0);
        BGroup* group = engine.GetProgram(0)->GetGroup(0);
        ASSERT_NE(group, nullptr);
        group->tune *= 2.0f;
        ASSERT_EQ(SaveSnapshot(engine, BPath::FromFileSystemPath(snapshot), 0), 0);
    }
    run_ = std::make_unique<ProgramRun>(
        home_.path(), std::vector<std::string>{"--device", platform::audio::kWavFileDeviceName, snapshot.string()},
        ProgramRun::Input::kNone, "snapshot", std::string(), x_->display());
    ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
    WaitUntilSettled();
    const std::optional<app_test::Recording> recording = RecordZHeld(kRate);
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 1u) << run_->out() << run_->err();
    const size_t from = sounds.front().first + 2400;
    EXPECT_NEAR(app_test::MeasureSine(*recording, from, from + kRate / 4).frequency, kPitch, 1.5);
    EXPECT_NE(run_->out().find("loaded " + snapshot.string()), std::string::npos) << run_->out();
}

} // namespace snapshot_on_the_command_line_tests

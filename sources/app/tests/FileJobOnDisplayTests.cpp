// A load or save asked for while another one runs, as a test tool asks
// through the automation server: the program on the test X server loads an
// instrument whose sample is gone, and while that load waits in its
// "Content Missing" dialog a save and a second load come in on the server
// (its timer still runs in the dialog's loop). Both are refused and leave
// nothing behind; once the first load has ended the same save goes through.
// A quit while such a load waits ends the load and the program.

#include "app/InstrumentMaker.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProgramWindows.h"
#include "app/tests/SineBurstWav.h"
#include "platform/SettingsStore.h"
#include "platform/WavFileAudioDriver.h"
#include "testing/BesideProgram.h"
#include "testing/ChildProcess.h"
#include "testing/PrivateLoopback.h"
#include "testing/SharedXvfbServer.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace file_job_on_display_tests {

using app_test::ProgramRun;
using app_test::WaitFor;

constexpr uint32_t kRate = 48000;
constexpr const char* kAutomationSwitch = "a03e7b5c91d24f68e0b3c7a59d14e82f6c0a3b7d";

class FileJobOnDisplay : public app_test::ProgramOnDisplayTest {
protected:
    // One zone over the keyboard playing NAME.wav, written beside it.
    std::filesystem::path Instrument(const std::string& name)
    {
        home_.write(name + ".wav", app_test::SineBurstWav(kRate, kRate, 0, 440.0, 0.5));
        InstrumentSpec spec;
        spec.name = name;
        InstrumentZoneSpec& zone = spec.zones.emplace_back();
        zone.sample = home_.path() / (name + ".wav");
        zone.low = 0;
        zone.high = 127;
        const std::filesystem::path file = home_.path() / (name + ".qzi");
        std::string error;
        EXPECT_TRUE(MakeSampleInstrument(file, spec, error)) << error;
        return file;
    }

    // The automation client's command for `calls` (see automation_calls.py),
    // its answers going to `answers`.
    std::vector<std::string> Client(const std::string& name, const std::string& calls)
    {
        const std::filesystem::path input = home_.path() / (name + ".json");
        std::ofstream(input) << calls;
        return {"python3", testing_support::besideProgramText(TESSARO_APP_TEST_DATA) + "/automation_calls.py",
                input.string()};
    }
    std::string Answers(const std::string& name)
    {
        std::ifstream in(home_.path() / (name + "-answers.json"));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    int Ask(const std::string& name, const std::string& calls)
    {
        return testing_support::runToEnd(Client(name, calls),
                                         testing_support::environmentWith("PYTHONDONTWRITEBYTECODE", "1"),
                                         (home_.path() / (name + "-answers.json")).string());
    }
};

TEST_F(FileJobOnDisplay, ASaveOrLoadAskedForWhileALoadRunsIsRefusedAndTheSameSaveGoesThroughAfterIt)
{
    if (SetUpEnded())
        return;
    const std::filesystem::path kept = Instrument("Kept");
    const std::filesystem::path gone = Instrument("Gone");
    std::filesystem::remove(home_.path() / "Gone.wav");
    const std::filesystem::path other = Instrument("Other");
    const std::filesystem::path saved = home_.path() / "saved" / "Copy.qzi";
    std::filesystem::create_directories(saved.parent_path());
    ASSERT_TRUE(app_test::StoreProgramSettings(home_.path(), [](platform::SettingsStore& store, const std::string& key) {
        store.set(key, kAutomationSwitch, platform::SettingsValue::uint32(1));
    }));

    const std::string why = testing_support::runOnPrivateLoopback([&] {
        run_ = std::make_unique<ProgramRun>(
            home_.path(), std::vector<std::string>{"--device", platform::audio::kWavFileDeviceName, kept.string()},
            ProgramRun::Input::kNone, "jobs", std::string(), x_->display(),
            std::vector<std::string>{"HOME=" + home_.path().string()});
        ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));

        // The load into slot 2 answers only when its dialog has ended.
        int loading = testing_support::spawn(
            Client("load", R"([["run_keyword", "Tessaro Load Program", [256, ")" + gone.string() + R"("]]])"),
            testing_support::environmentWith("PYTHONDONTWRITEBYTECODE", "1"),
            (home_.path() / "load-answers.json").string());
        ASSERT_GT(loading, 0);
        std::string missing;
        ASSERT_TRUE(WaitFor([&] {
            missing = testing_support::findWindowByTitle(*x_, "Content Missing");
            return !missing.empty() || !run_->running();
        })) << run_->out() << run_->err();

        ASSERT_EQ(Ask("during", R"([["run_keyword", "Tessaro Save Program", [0, ")" + saved.string() + R"("]],
            ["run_keyword", "Tessaro Load Program", [128, ")" + other.string() + R"("]],
            ["run_keyword", "Tessaro Get Program Name", [128]]])"),
                  0)
            << run_->err();
        EXPECT_EQ(Answers("during"), R"([{"return": false, "status": "PASS"}, {"return": false, "status": "PASS"}, )"
                                     R"({"return": "", "status": "PASS"}])")
            << run_->err();
        EXPECT_FALSE(std::filesystem::exists(saved));
        EXPECT_FALSE(testing_support::findWindowByTitle(*x_, "Content Missing").empty()) << "the first load went on";

        // Cancel, left of Ignore this time in the dialog's bottom row.
        Xdo({"windowfocus", "--sync", missing});
        Xdo({"mousemove", "--sync", "--window", missing, "360", "375", "click", "1"});
        int status = -1;
        ASSERT_EQ(::waitpid(loading, &status, 0), loading);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(Answers("load"), R"([{"return": false, "status": "PASS"}])") << run_->err();

        ASSERT_EQ(Ask("after", R"([["run_keyword", "Tessaro Save Program", [0, ")" + saved.string() + R"("]]])"), 0)
            << run_->err();
        EXPECT_EQ(Answers("after"), R"([{"return": true, "status": "PASS"}])") << run_->err();
        EXPECT_TRUE(std::filesystem::exists(saved));
        EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->err();
    });
    if (!why.empty())
        GTEST_SKIP() << why;
}

// Ctrl-C (SIGTERM) while a load waits in its dialog: the dialog goes, the
// load ends unfinished, and the program quits as it always does.
TEST_F(FileJobOnDisplay, AQuitWhileALoadWaitsInItsDialogEndsTheLoadAndTheProgram)
{
    if (SetUpEnded())
        return;
    const std::filesystem::path gone = Instrument("Gone");
    std::filesystem::remove(home_.path() / "Gone.wav");
    run_ = std::make_unique<ProgramRun>(home_.path(),
                                        std::vector<std::string>{"--device", platform::audio::kWavFileDeviceName},
                                        ProgramRun::Input::kNone, "quit", std::string(), x_->display(),
                                        std::vector<std::string>{"HOME=" + home_.path().string()});
    ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
    Xdo({"mousemove", "--sync", "--window", window_, "480", "60"});
    ASSERT_NO_FATAL_FAILURE(app_test::LoadThroughTheDialog(*x_, *run_, gone.string()));
    ASSERT_FALSE(WaitForWindowTitled("Content Missing").empty()) << run_->out() << run_->err();

    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
    EXPECT_EQ(run_->out().find("loaded " + gone.string()), std::string::npos) << run_->out();
}

} // namespace file_job_on_display_tests

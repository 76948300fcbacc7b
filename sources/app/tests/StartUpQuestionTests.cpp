// When no audio device starts (no Jack server, no card, the null and
// WAV-file devices broken), the program asks whether to try again: no quits
// with nothing left running, yes tries every device again.

#include "abframework/InterfaceHAF.h"
#include "app/BApp.h"
#include "app/tests/AppTestEnvironment.h"
#include "gp/MessageBox.h"
#include "platform/SimulatedAudioDriver.h"
#include "platform/TerminalAnswer.h"
#include "testing/JackTestServer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

class StartUpQuestionTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {platform::audio::kNullDeviceName, platform::audio::kWavFileDeviceName}) {
            platform::audio::SimulatedDriverConfig broken = platform::audio::findSimulatedDevice(name)->config();
            broken.initFails = true;
            platform::audio::findSimulatedDevice(name)->setConfig(broken);
        }
    }
    void TearDown() override
    {
        OV::GP::setMessageBoxHandler(nullptr);
        platform::audio::resetSimulatedDevices();
    }

    // Answers `answers` in turn (then No), noting each question.
    void Answer(std::vector<int32_t> answers)
    {
        OV::GP::setMessageBoxHandler(
            [this, answers](std::string_view text, int32_t buttons, int32_t defaultButton, int32_t, const char*) {
                questions_.emplace_back(text);
                EXPECT_EQ(buttons, OV::GP::kButtonsYesNo);
                EXPECT_EQ(defaultButton, OV::GP::kButtonNo);
                const size_t asked = questions_.size() - 1;
                if (asked == 0 && repairOnFirstQuestion_)
                    platform::audio::resetSimulatedDevices();
                return asked < answers.size() ? answers[asked] : OV::GP::kButtonNo;
            });
    }

    std::vector<std::string> questions_;
    bool repairOnFirstQuestion_ = false;
    // No Jack server either, whatever other tests of the process started.
    testing_support::JackServerScope noJack_{"tessaro-no-such-server"};
};

TEST_F(StartUpQuestionTest, NoQuitsWithNothingLeftRunning)
{
    Answer({OV::GP::kButtonYes, OV::GP::kButtonNo});
    BApp app;
    EXPECT_FALSE(app.Start());
    ASSERT_EQ(questions_.size(), 2u);
    EXPECT_EQ(questions_[0],
              "You have to set at least a valid audio interface.\nTry again? (choosing no will quit Tessaro)");
    EXPECT_EQ(app.GetInterface(), nullptr);
}

// Ctrl-C while the question waits for an answer typed at the terminal:
// the question is declined at once and the start ends with nothing running.
TEST_F(StartUpQuestionTest, AQuitWhileTheQuestionWaitsDeclinesIt)
{
    int typing[2] = {-1, -1};
    ASSERT_EQ(pipe(typing), 0);
    std::FILE* terminal = fdopen(typing[0], "r");
    platform::TerminalAnswer answers(terminal);
    std::atomic<int> asked{0};
    platform::setConsoleMessageBoxAnswer([&](const platform::ConsoleMessageBoxRequest& request) {
        asked.fetch_add(1);
        return answers(request);
    });
    std::thread signal([&] {
        while (asked.load() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        answers.quit(); // what the program's signal watcher does
    });
    BApp app;
    EXPECT_FALSE(app.Start());
    signal.join();
    EXPECT_EQ(asked.load(), 1);
    EXPECT_EQ(app.GetInterface(), nullptr);
    platform::setConsoleMessageBoxAnswer({});
    ::close(typing[1]);
    std::fclose(terminal);
}

TEST_F(StartUpQuestionTest, YesTriesAgainAndPlaysOnceADeviceStarts)
{
    repairOnFirstQuestion_ = true;
    Answer({OV::GP::kButtonYes});
    BApp app;
    ASSERT_TRUE(app.Start());
    EXPECT_EQ(questions_.size(), 1u);
    EXPECT_TRUE(app.GetInterface()->isDeviceRunning());
    app.Stop();
}

} // namespace

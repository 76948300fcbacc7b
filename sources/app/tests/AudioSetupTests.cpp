// The audio setup's sample-rate check (the rack takes the device's rate, a
// change it cannot follow is announced, a stopped device changes nothing),
// a close asked for during the setup, and the edited-samples question.

#include "abframework/AudioDevice.h"
#include "abframework/InterfaceHAF.h"
#include "app/BApp.h"
#include "app/tests/AppTestEnvironment.h"
#include "engine/core/BInstrument.h"
#include "gp/MessageBox.h"
#include "platform/SimulatedAudioDriver.h"
#include "testing/JackTestServer.h"
#include "uia/Application.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace audio_setup_tests {

// The box text is compared whole, line breaks included, so a changed wording in the application
// has to be changed here too.
constexpr const char* kRateNotice = "Tessaro was not able to change to the new\nsamplerate configuration. Please close "
                                    "and re-open\nthe application for the new samplerate to become effective!";

class AudioSetup : public testing::Test {
protected:
    void SetUp() override
    {
        // Stands in for the real message box: the text is recorded, then onBox_ runs while the
        // caller still waits for its answer, then OK is returned. The lambda holds this fixture's
        // pointer, so it must not outlive the test.
        OV::GP::setMessageBoxHandler([this](std::string_view text, int32_t, int32_t, int32_t, const char*) {
            boxes_.emplace_back(text);
            if (onBox_)
                onBox_();
            return OV::GP::kButtonOK;
        });
    }
    void TearDown() override
    {
        // The handler goes first because it points into this fixture. The simulated devices are
        // shared by the tests of the process, so a rate changed by one test is undone here, after
        // the application has stopped using them.
        OV::GP::setMessageBoxHandler(nullptr);
        app_.Stop(false);
        platform::audio::resetSimulatedDevices();
    }

    BApp app_;
    std::vector<std::string> boxes_;
    // Lets a test act in the middle of the call that raised the box; empty means the box is just
    // answered.
    std::function<void()> onBox_;
    testing_support::JackServerScope noJack_{"tessaro-no-such-server"};
};

TEST_F(AudioSetup, TheRackTakesTheDevicesRateAnnouncingOnlyARateItDidNotHave)
{
    ASSERT_TRUE(app_.Start());
    const uint32_t deviceRate = app_.GetInterface()->getSampleRate();
    ASSERT_NE(deviceRate, 0u);
    struct Case {
        float rackRate;
        std::vector<std::string> boxes;
    };
    // With a device at 48000, the first case sets the rack to 48000 and expects no box. The second
    // sets it to 24000 and expects the notice once. In both the rack ends at 48000: the notice
    // does not keep the device's rate from being taken.
    for (const Case& test : {Case{float(deviceRate), {}}, Case{float(deviceRate) / 2, {kRateNotice}}}) {
        app_.GetRack()->Instrument().setSampleRate(uint32_t(test.rackRate));
        boxes_.clear();
        BApp::SyncSampleRate(&app_);
        EXPECT_EQ(boxes_, test.boxes) << test.rackRate;
        EXPECT_EQ(app_.GetRack()->Instrument().GetSampleRate(), float(deviceRate)) << test.rackRate;
    }
}

TEST_F(AudioSetup, ADeviceThatTellsNoRateLeavesTheRacksRate)
{
    // What a stopped device answers.
    for (const char* name : {platform::audio::kNullDeviceName, platform::audio::kWavFileDeviceName}) {
        platform::audio::SimulatedDriverConfig silent = platform::audio::findSimulatedDevice(name)->config();
        silent.rate = 0;
        platform::audio::findSimulatedDevice(name)->setConfig(silent);
    }
    // Chosen directly: whatever device another test saved stays out of it.
    ASSERT_TRUE(app_.Open());
    for (OV::HAF::AudioDevice* device : app_.GetInterface()->getAudioDevices())
        if (device->getName() == platform::audio::kWavFileDeviceName)
            app_.GetInterface()->chooseAudioDevice(device);
    // Running and yet without a rate: the zero alone must keep the rack's 48000 from being
    // overwritten.
    ASSERT_TRUE(app_.GetInterface()->isDeviceRunning());
    ASSERT_EQ(app_.GetInterface()->getSampleRate(), 0u);
    app_.GetRack()->Instrument().setSampleRate(48000);
    BApp::ShowAudioSetup(&app_);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(app_.GetRack()->Instrument().GetSampleRate(), 48000.0f);
    // Without an application there is nothing to apply a rate to.
    BApp::ShowAudioSetup(nullptr);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(AudioSetup, ACloseAskedForDuringTheSetupIsRefusedAndQuitsAfterIt)
{
    ASSERT_TRUE(app_.Start());
    // Half the device's rate makes the setup raise its notice, which is the moment onBox_ needs.
    app_.GetRack()->Instrument().setSampleRate(app_.GetInterface()->getSampleRate() / 2);
    OV::UIA::CloseQueryRecord query;
    // Starts as true so that the check below also fails when the box, and with it the hook, never
    // came.
    bool quitDuringSetup = true;
    onBox_ = [&] {
        EXPECT_TRUE(app_.IsAudioSetupActive());
        app_.onEvent(OV::UIA::kCloseQueryEvent, &query, 0);
        quitDuringSetup = app_.quitRequested();
    };
    BApp::ShowAudioSetup(&app_);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_FALSE(query.mayClose);
    EXPECT_FALSE(quitDuringSetup);
    EXPECT_FALSE(app_.IsAudioSetupActive());
    EXPECT_TRUE(app_.quitRequested());
}

TEST_F(AudioSetup, TheEditedSamplesQuestionComesOncePerRun)
{
    // Replaces the fixture's handler, since this question has to be answered with Yes.
    OV::GP::setMessageBoxHandler([this](std::string_view text, int32_t buttons, int32_t, int32_t, const char*) {
        boxes_.emplace_back(text);
        EXPECT_EQ(buttons, OV::GP::kButtonsYesNo);
        return OV::GP::kButtonYes;
    });
    // Both calls are static and use no application, so what was asked is remembered for the whole
    // process. A test asking earlier in the same process would leave none of these boxes.
    BApp::AskStoreEditedSamples();
    BApp::AskStoreEditedSamples();
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "Do you want to store your edited samples?\n\nChoosing 'No' will discard all edited samples "
                         "upon saving your session.\n\nNavigate to Preferences > Engine to change this at any time.");
    EXPECT_TRUE(BApp::StoresEditedSamples());
}

} // namespace audio_setup_tests

// The program's rack playing the example piano: a reset and a load while the
// host holds processing, and the interface's close, each go on at once
// instead of waiting for a block that does not come (none of the engine's
// waits for the audio thread runs out).

#include "ab/MidiEvent.h"
#include "abframework/InterfaceHAF.h"
#include "app/BApp.h"
#include "app/tests/AppTestEnvironment.h"
#include "app/tests/WavRecordingPath.h"
#include "engine/sync/BAudioTaskQueue.h"
#include "engine/core/BHostDeviceInfo.h"
#include "engine/core/BInstrument.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BPath.h"
#include "formats/patch/LoadPatch.h"
#include "platform/SimulatedAudioDriver.h"
#include "platform/WavFileAudioDriver.h"
#include "testing/JackTestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

class ProcessingHoldTest : public testing::Test {
protected:
    void SetUp() override
    {
        BAppSettings::Get().loadSamplesInBackground = false;
        app_ = std::make_unique<BApp>();
        ASSERT_TRUE(app_->Start());
        ASSERT_TRUE(app_->OpenFile(Piano()));
        card_ = platform::audio::findSimulatedDevice(app_->GetInterface()->getCurrentDevice().getDeviceName());
        ASSERT_NE(card_, nullptr);
        // A note sounds, so that a stop has voices to end.
        app_->GetInterface()->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
        Wait(8);
    }
    void TearDown() override
    {
        app_.reset();
        BAppSettings::Get().loadSamplesInBackground = savedBackground_;
    }

    static std::string Piano() { return (app_test::ExamplesFolder() / "piano" / "Piano.qzi").string(); }
    void Wait(int64_t buffers)
    {
        ASSERT_TRUE(card_->waitForSwitches(card_->switchCount() + buffers, std::chrono::seconds(10)));
    }
    BAudioTaskQueue& Queue() { return app_->GetRack()->Instrument().GetAudioTaskQueue(); }

    testing_support::TempFolder folder_;
    const app_test::WavRecordingPath recording_{folder_.file("render.wav")};
    // The program plays on the WAV-file device, not on a Jack server another
    // test of the process started.
    testing_support::JackServerScope noJack_{"tessaro-no-such-server"};
    std::unique_ptr<BApp> app_;
    std::shared_ptr<platform::audio::SimulatedDevice> card_;
    const bool savedBackground_ = BAppSettings::Get().loadSamplesInBackground;
};

TEST_F(ProcessingHoldTest, ResetAndLoadUnderTheHostsHoldWaitForNoBlock)
{
    OV::AB::InterfaceHAF& host = *app_->GetInterface();
    host.suspend(true);
    app_->GetRack()->Instrument().reset();
    const BPath piano = BPath::FromFileSystemPath(std::filesystem::path(Piano()));
    EXPECT_EQ(LoadPatch(&app_->GetRack()->Instrument(), -1, -1, piano, true, false, false, false, false, nullptr), kLoadOk);
    host.suspend(false);
    EXPECT_EQ(Queue().GetTimeoutCount(), 0u);

    // Processing resumes: the rack plays, and a reset while it plays is as quick.
    Wait(4);
    app_->GetRack()->Instrument().reset();
    EXPECT_EQ(Queue().GetTimeoutCount(), 0u);
}

// What the task queue is told of the device: its buffer and rate, and
// inactive while held or stopped.
TEST_F(ProcessingHoldTest, DeviceInfoFollowsTheHost)
{
    OV::AB::InterfaceHAF& host = *app_->GetInterface();
    BHostDeviceInfo info(host);
    EXPECT_EQ(info.GetBufferFrames(), host.getBlockSize());
    EXPECT_GT(info.GetBufferFrames(), 0u);
    EXPECT_EQ(info.GetSampleRate(), double(host.getSampleRate()));
    EXPECT_FALSE(info.IsProcessingInactive());
    host.suspend(true);
    EXPECT_TRUE(info.IsProcessingInactive());
    host.suspend(false);
    EXPECT_FALSE(info.IsProcessingInactive());
    host.getCurrentDevice().stop();
    EXPECT_TRUE(info.IsProcessingInactive());
}

TEST_F(ProcessingHoldTest, QuitWithTheInstrumentLoadedWaitsForNoBlock)
{
    const uint32_t before = BAudioTaskQueue::GetProcessTimeoutCount();
    app_->Stop();
    EXPECT_EQ(BAudioTaskQueue::GetProcessTimeoutCount(), before);
}

} // namespace

// MIDI from another program through a Jack server into the instrument, as
// the program opens its inputs: a sender plays into the program's own port,
// into a port of its own that the program opened, or into both at once.
// Each note comes once, in order, on the frame it was sent at.

#include "ab/tests/EventRecordingInstrument.h"
#include "abframework/JackAudioDevice.h"
#include "abframework/WinMidiDriver.h"
#include "app/BApp.h"
#include "app/tests/HostTestSupport.h"
#include "testing/JackTestClient.h"
#include "testing/JackTestServer.h"

#include <jack/jack.h>

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

namespace {

using ab_testing::EventRecordingInstrument;
using testing_support::JackTestClient;

class MidiEndToEndTest : public app_test::HostTest {
protected:
    void SetUp() override
    {
        TESSARO_REQUIRE_JACK();
        sender_ = std::make_unique<JackTestClient>("keys-sender");
        ASSERT_FALSE(sender_->addMidiOut("Keys").empty());
        ASSERT_TRUE(sender_->activate());
    }
    void TearDown() override
    {
        sender_.reset();
        HostTest::TearDown();
    }

    // The host playing on Jack with every MIDI input open, as the program
    // opens them.
    void StartHost()
    {
        recorder_ = OpenHost([](OV::AB::InterfaceHAF* host) { return new EventRecordingInstrument(host); });
        OV::HAF::AudioDevice* jack = nullptr;
        for (OV::HAF::AudioDevice* device : host_->getAudioDevices())
            if (device->getName() == OV::HAF::JackAudioDevice::kPlainName)
                jack = device;
        ASSERT_NE(jack, nullptr);
        host_->chooseAudioDevice(jack);
        ASSERT_TRUE(host_->isDeviceRunning());
        ASSERT_TRUE(PumpUntil([&] { return SlotRunning("keys-sender:Keys") || (BApp::OpenMidiInputs(*host_), false); }));
        ASSERT_TRUE(SlotRunning(OV::HAF::WinMidiDriver::kJackVirtualInputName));
    }

    bool SlotRunning(const std::string& name)
    {
        std::list<OV::AB::LockedMidiDevice*> slots;
        host_->getMidiDevices(slots);
        for (OV::AB::LockedMidiDevice* slot : slots)
            if (slot->getName() == name)
                return slot->isRunning();
        return false;
    }

    void ConnectToOwnPort()
    {
        const std::vector<std::string> own = sender_->ports("^Orvelle[^:]*:Tessaro$", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
        ASSERT_EQ(own.size(), 1u);
        ASSERT_TRUE(sender_->connect("keys-sender:Keys", own[0]));
    }

    // Note-ons of keys 60.. at the offsets, one a cycle; the instrument must
    // see each once, at the frames between them that they were sent at.
    void ExpectEachNoteOnceOnItsFrame(const std::vector<uint32_t>& offsets)
    {
        const size_t seenBefore = recorder_->seen.size();
        for (size_t i = 0; i < offsets.size(); ++i)
            sender_->sendAt(0, offsets[i], {0x90, uint8_t(60 + i), 100});
        ASSERT_TRUE(sender_->waitSent());
        const uint32_t period = host_->getBlockSize();
        const uint32_t buffers = recorder_->buffers;
        ASSERT_TRUE(PumpUntil([&] { return recorder_->buffers > buffers + 4; }));
        host_->getCurrentDevice().stop();
        const std::vector<JackTestClient::SentEvent> sent = sender_->sent();
        std::vector<std::pair<int, int64_t>> notes;
        for (size_t i = seenBefore; i < recorder_->seen.size(); ++i) {
            const EventRecordingInstrument::Seen& seen = recorder_->seen[i];
            EXPECT_EQ(seen.event.status(), 0x90);
            notes.emplace_back(seen.event.data1(), int64_t(seen.buffer) * period + seen.frame);
        }
        ASSERT_EQ(notes.size(), offsets.size()) << "each note once";
        for (size_t i = 0; i < notes.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(notes[i].first, 60 + int(i));
            EXPECT_EQ(notes[i].second % period, sent[i].offset);
            EXPECT_EQ(notes[i].second - notes[0].second, int64_t(sent[i].frame - sent[0].frame));
        }
    }

    std::unique_ptr<JackTestClient> sender_;
    EventRecordingInstrument* recorder_ = nullptr;
};

const std::vector<uint32_t> kOffsets = {0, 1, 17, 100, 255, 33, 441, 2};

TEST_F(MidiEndToEndTest, NotesIntoTheProgramsOwnPortArriveOnceOnTheirFrames)
{
    ASSERT_NO_FATAL_FAILURE(StartHost());
    ASSERT_NO_FATAL_FAILURE(ConnectToOwnPort());
    ExpectEachNoteOnceOnItsFrame(kOffsets);
}

TEST_F(MidiEndToEndTest, NotesIntoASendersPortTheHostOpenedArriveOnceOnTheirFrames)
{
    ASSERT_NO_FATAL_FAILURE(StartHost());
    ExpectEachNoteOnceOnItsFrame(kOffsets);
}

// A sender the user connected to the program's own port, which the program
// also opened as an input of its own: each note still plays once.
TEST_F(MidiEndToEndTest, ASenderOnTheOwnPortAndOpenedOnItsOwnPlaysEachNoteOnce)
{
    ASSERT_NO_FATAL_FAILURE(StartHost());
    ASSERT_NO_FATAL_FAILURE(ConnectToOwnPort());
    ExpectEachNoteOnceOnItsFrame(kOffsets);
}

} // namespace

// MIDI from another program through a Jack server into the instrument: a
// sender plays into the program's own port and into a port of its own that
// the program opens. Each note comes once, in order, spaced as it was sent
// (within one transport period); a stamp later than the buffer waits for
// its buffer; clock bytes stay with the clock.

#include "ab/tests/EventRecordingInstrument.h"
#include "abframework/WinMidiDriver.h"
#include "ab/HostTime.h"
#include "app/BApp.h"
#include "app/tests/HostTestSupport.h"
#include "testing/JackTestServer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <list>
#include <string>
#include <thread>
#include <vector>

namespace {

using ab_testing::EventRecordingInstrument;
using testing_support::JackMidiSender;

constexpr uint32_t kRate = 48000;
constexpr uint32_t kBlock = 256;
// The server's period and the device's buffer (both 256 frames at 48 kHz).
constexpr int64_t kTransportPeriod = 256;

class MidiEndToEndTest : public app_test::HostTest {
protected:
    void SetUp() override
    {
        TESSARO_REQUIRE_JACK();
        sender_ = std::make_unique<JackMidiSender>("keys-sender");
        ASSERT_TRUE(sender_->isOpen());
    }

    // The host playing on the null device with every MIDI input open; with
    // keysPort the sender's port "Keys" is there before the host scans, so
    // the host lists it as a port of the system.
    void StartHost(bool keysPort)
    {
        if (keysPort) {
            ASSERT_FALSE(sender_->addPort("Keys").empty());
        }
        recorder_ = OpenHost([](OV::AB::InterfaceHAF* host) { return new EventRecordingInstrument(host); });
        Play(platform::audio::kNullDeviceName);
        ASSERT_EQ(host_->getBlockSize(), kBlock);
        ASSERT_EQ(host_->getSampleRate(), kRate);
        BApp::OpenMidiInputs(*host_);
    }
    void TearDown() override
    {
        sender_.reset();
        HostTest::TearDown();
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

    // Sends note-ons of keys 60.. `spacing` apart, with timing clocks in
    // between, and returns the send moments (µs of the host clock).
    std::vector<uint64_t> SendNotes(const std::string& port, int count, std::chrono::milliseconds spacing)
    {
        std::vector<uint64_t> sent;
        for (int i = 0; i < count; ++i) {
            sent.push_back(OV::AB::currentTimeUs());
            sender_->send(port, {0x90, uint8_t(60 + i), 100});
            sender_->send(port, {0xF8});
            EXPECT_TRUE(sender_->waitSent());
            std::this_thread::sleep_for(spacing - std::chrono::microseconds(OV::AB::currentTimeUs() - sent.back()));
        }
        return sent;
    }

    // The notes the instrument saw, at frames counted from the first buffer,
    // read once the device has stopped; fails on anything but note-ons.
    std::vector<std::pair<int, int64_t>> StopAndCollectNotes()
    {
        host_->getCurrentDevice().stop();
        std::vector<std::pair<int, int64_t>> notes;
        for (const EventRecordingInstrument::Seen& seen : recorder_->seen) {
            EXPECT_EQ(seen.event.status(), 0x90) << "status " << int(seen.event.status());
            if (seen.event.status() == 0x90)
                notes.emplace_back(seen.event.data1(), int64_t(seen.buffer) * kBlock + seen.frame);
        }
        return notes;
    }

    // Every note lands where its send moment puts it, within one transport
    // period of the earliest-landing note's offset. A loaded machine may keep
    // the MIDI thread waiting and stamp a note late (never early): two such
    // notes are let pass. Each gap is held to half the spacing, which no
    // lost, doubled or misplaced note meets.
    void ExpectSpacedAsSent(const std::vector<std::pair<int, int64_t>>& notes, const std::vector<uint64_t>& sent)
    {
        ASSERT_EQ(notes.size(), sent.size());
        std::vector<int64_t> lateness;
        for (size_t i = 0; i < notes.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(notes[i].first, 60 + int(i));
            lateness.push_back(notes[i].second - int64_t(sent[i] - sent[0]) * kRate / 1000000);
            if (i == 0)
                continue;
            const int64_t sentGap = int64_t(sent[i] - sent[i - 1]) * kRate / 1000000;
            EXPECT_NEAR(double(notes[i].second - notes[i - 1].second), double(sentGap), double(sentGap) / 2);
        }
        const int64_t earliest = *std::min_element(lateness.begin(), lateness.end());
        const auto onTime = std::count_if(lateness.begin(), lateness.end(),
                                          [&](int64_t late) { return late - earliest <= kTransportPeriod; });
        EXPECT_GE(onTime, std::ptrdiff_t(notes.size()) - 2);
    }

    std::unique_ptr<JackMidiSender> sender_;
    EventRecordingInstrument* recorder_ = nullptr;
};

TEST_F(MidiEndToEndTest, NotesIntoTheProgramsOwnPortArriveOnceInOrderAsSpaced)
{
    ASSERT_NO_FATAL_FAILURE(StartHost(false));
    ASSERT_TRUE(SlotRunning(OV::HAF::WinMidiDriver::kVirtualInputName));
    const std::vector<std::string> ours = sender_->findPorts("^Tessaro[^:]*:Tessaro$", true);
    ASSERT_EQ(ours.size(), 1u);
    ASSERT_FALSE(sender_->addPort("out").empty());
    ASSERT_TRUE(sender_->connect("out", ours[0]));
    const std::vector<uint64_t> sent = SendNotes("out", 8, std::chrono::milliseconds(25));
    WaitForBuffers(platform::audio::kNullDeviceName, 8);
    ExpectSpacedAsSent(StopAndCollectNotes(), sent);
}

TEST_F(MidiEndToEndTest, NotesIntoASendersPortTheHostOpenedArriveOnceInOrderAsSpaced)
{
    ASSERT_NO_FATAL_FAILURE(StartHost(true));
    ASSERT_TRUE(SlotRunning("Keys"));
    const std::vector<uint64_t> sent = SendNotes("Keys", 8, std::chrono::milliseconds(25));
    WaitForBuffers(platform::audio::kNullDeviceName, 8);
    ExpectSpacedAsSent(StopAndCollectNotes(), sent);
}

TEST_F(MidiEndToEndTest, LateStampWaitsForItsBuffer)
{
    ASSERT_NO_FATAL_FAILURE(StartHost(false));
    // As an input does with each message: stamped, then handed over. The
    // second is stamped 50 ms on, as a device ahead of the card would. Both
    // lie ahead of the next buffer, so a busy machine that starts that buffer
    // late cannot pull the first one to its start and shorten the gap.
    const uint64_t now = OV::AB::currentTimeUs() + 20000;
    OV::AB::MidiEvent early = OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100);
    early.hostTime = now;
    OV::AB::MidiEvent late = OV::AB::MidiEvent::makeShort(0, 0, 0x90, 61, 100);
    late.hostTime = now + 50000;
    host_->midiEventReceived(nullptr, &early);
    host_->midiEventReceived(nullptr, &late);
    WaitForBuffers(platform::audio::kNullDeviceName, 30);
    const std::vector<std::pair<int, int64_t>> notes = StopAndCollectNotes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].first, 60);
    EXPECT_EQ(notes[1].first, 61);
    // Stamps made here carry no transport period: the gap is exact but for
    // the card clock's rounding and the jitter of the moments the buffers
    // start, which on a busy machine reaches a good fraction of a millisecond.
    EXPECT_NEAR(double(notes[1].second - notes[0].second), 50.0 * kRate / 1000, 64.0);
    EXPECT_GT(notes[1].second / kBlock, notes[0].second / kBlock + 8);
}

} // namespace

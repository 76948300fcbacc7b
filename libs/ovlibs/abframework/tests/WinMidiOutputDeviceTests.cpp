#include "abframework/WinMidiDriver.h"
#include "abframework/WinMidiPortOutputDevice.h"
#include "abframework/WinMidiStreamOutputDevice.h"

#include "ab/MidiSysExEvent.h"

#include "FakeMidiOutputs.h"
#include "MidiRecordingEngine.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <utility>

namespace {

using abframework_testing::Bytes;
using abframework_testing::EventBuffer;
using abframework_testing::FakeMidiOutputs;
using abframework_testing::RecordingStream;
using OV::HAF::WinMidiPortOutputDevice;
using OV::HAF::WinMidiStreamOutputDevice;
using platform::midi::StreamEvent;

constexpr uint64_t kNow = 5000000;

std::shared_ptr<OV::AB::MidiSysExEvent> sysEx(std::vector<uint8_t> id, const Bytes& data)
{
    std::shared_ptr<OV::AB::MidiSysExEvent> record = OV::AB::MidiSysExEvent::create(uint32_t(data.size()));
    id.resize(3, 0);
    std::copy(id.begin(), id.end(), record->manufacturerId);
    for (uint32_t i = 0; i < data.size(); ++i)
        record->setByte(i, data[i]);
    return record;
}

class StreamOutputDevice : public ::testing::Test {
protected:
    // Open and running, the stream at `position` when the host time is kNow.
    RecordingStream& start(uint32_t position = 0)
    {
        EXPECT_TRUE(device.open());
        EXPECT_TRUE(device.start());
        RecordingStream& stream = *outputs.lastStream;
        stream.positionMs = position;
        stream.nowUs = kNow;
        return stream;
    }
    std::vector<uint32_t> poolStates() const
    {
        std::vector<uint32_t> states;
        for (uint32_t i = 0; i < WinMidiStreamOutputDevice::kPoolBlocks; ++i)
            states.push_back(device.getPoolBlockState(i));
        return states;
    }
    void restart(RecordingStream& stream)
    {
        EXPECT_EQ(device.stop(), 0);
        EXPECT_TRUE(device.start());
        stream.handed.clear();
    }

    testing_support::MidiRecordingEngine engine;
    OV::HAF::WinMidiDriver driver{&engine};
    FakeMidiOutputs outputs;
    WinMidiStreamOutputDevice device{&driver, outputs, 3, "Synth", 1, "synth:Synth"};
    EventBuffer events;
};

const std::vector<uint32_t> kAllFree(WinMidiStreamOutputDevice::kPoolBlocks, WinMidiStreamOutputDevice::kFree);

TEST_F(StreamOutputDevice, APoolBlockCarries128EventsAndMoreFillFurtherPoolBlocks)
{
    RecordingStream& stream = start();
    EXPECT_EQ(device.getName(), "Synth #2");
    EXPECT_EQ(device.getUniqueId(), "WinMidi Output Synth #2");
    EXPECT_EQ(device.getType(), OV::HAF::MidiDevice::kOutput);

    EXPECT_TRUE(device.send(events.notes(128, kNow).list()));
    ASSERT_EQ(stream.handed.size(), 1u);
    EXPECT_EQ(stream.handed[0].buffer->bufferLength, 1536u);
    EXPECT_EQ(stream.handed[0].events().size(), 128u);
    EXPECT_EQ(poolStates(), (std::vector<uint32_t>{0x100, 0, 0, 0}));
    stream.handBackAll();
    EXPECT_EQ(poolStates(), kAllFree);

    // 129: the 129th goes in a second pool block, timed on from the first.
    events.clear();
    events.notes(128, kNow).shortMessage(kNow + 7000, 0x80, 1, 0);
    EXPECT_TRUE(device.send(events.list()));
    ASSERT_EQ(stream.handed.size(), 3u);
    EXPECT_EQ(stream.handed[1].events().size(), 128u);
    EXPECT_EQ(stream.handed[2].deltas(), std::vector<uint32_t>{7});
    EXPECT_EQ(stream.handed[2].events()[0].event, platform::midi::shortEvent(0x80, 1, 0));
    EXPECT_EQ(poolStates(), (std::vector<uint32_t>{0x100, 0x100, 0, 0}));
    EXPECT_EQ(device.getRefusedCount(), 0u);
}

TEST_F(StreamOutputDevice, WithFourBlocksInFlightMoreEventsAreRefusedAndCountedUntilOneComesBack)
{
    RecordingStream& stream = start();
    for (int i = 0; i < 4; ++i) {
        events.clear();
        EXPECT_TRUE(device.send(events.notes(1, kNow).list()));
    }
    ASSERT_EQ(stream.handed.size(), 4u);
    EXPECT_EQ(poolStates(), std::vector<uint32_t>(4, 0x100));
    events.clear();
    events.notes(3, kNow).parameterChange();
    EXPECT_TRUE(device.send(events.list()));
    EXPECT_EQ(stream.handed.size(), 4u);
    EXPECT_EQ(device.getRefusedCount(), 3u);

    platform::midi::StreamBuffer* third = stream.handed[2].buffer;
    stream.handBack(third);
    EXPECT_TRUE(device.send(events.list()));
    ASSERT_EQ(stream.handed.size(), 5u);
    EXPECT_EQ(stream.handed[4].buffer, third) << "the block that came back is used again";
    stream.handBackAll();

    // A burst beyond the whole pool: four full blocks, the rest refused.
    events.clear();
    EXPECT_TRUE(device.send(events.notes(600, kNow).list()));
    EXPECT_EQ(stream.handed.size(), 9u);
    EXPECT_EQ(device.getRefusedCount(), 3u + 600 - 4 * 128);
}

TEST_F(StreamOutputDevice, TimesRoundToTheNearestMillisecondAgainstTheStreamPosition)
{
    RecordingStream& stream = start(250);
    struct Case {
        int64_t leadUs;
        uint32_t delta;
    };
    const Case cases[] = {{-1, 250}, {-900000, 250}, {0, 250}, {499, 250}, {1400, 251}, {1500, 252}, {2499, 252}, {30000, 280}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leadUs);
        restart(stream);
        stream.positionMs = 250;
        events.clear();
        EXPECT_TRUE(device.send(events.shortMessage(uint64_t(int64_t(kNow) + c.leadUs), 0xB0, 7, 100).list()));
        ASSERT_EQ(stream.handed.size(), 1u);
        EXPECT_EQ(stream.handed[0].deltas(), std::vector<uint32_t>{c.delta});
    }

    // Without an answer from the stream the position counts as 0.
    restart(stream);
    stream.positionAnswers = false;
    stream.positionMs = 777;
    events.clear();
    EXPECT_TRUE(device.send(events.shortMessage(kNow + 5000, 0xB0, 7, 0).list()));
    ASSERT_EQ(stream.handed.size(), 1u);
    EXPECT_EQ(stream.handed[0].deltas(), std::vector<uint32_t>{5});
}

TEST_F(StreamOutputDevice, AnEarlierTargetGetsDeltaZeroAndTheLastScheduledTimeStays)
{
    RecordingStream& stream = start(100);
    events.shortMessage(kNow + 10000, 0x90, 60, 1).shortMessage(kNow + 3000, 0x90, 61, 1).shortMessage(kNow + 12000, 0x90, 62, 1);
    EXPECT_TRUE(device.send(events.list()));
    ASSERT_EQ(stream.handed.size(), 1u);
    EXPECT_EQ(stream.handed[0].deltas(), (std::vector<uint32_t>{110, 0, 2}));

    // The next buffer goes on from the last scheduled time, 112.
    stream.positionMs = 105;
    events.clear();
    EXPECT_TRUE(device.send(events.shortMessage(kNow + 9000, 0x80, 60, 0).list()));
    EXPECT_EQ(stream.handed[1].deltas(), std::vector<uint32_t>{2});
}

TEST_F(StreamOutputDevice, OnlyShortMessagesAreSentAndAListWithoutAnyTakesNoBlock)
{
    RecordingStream& stream = start();
    events.parameterChange().parameterChange();
    EXPECT_TRUE(device.send(events.list()));
    EXPECT_TRUE(stream.handed.empty());
    EXPECT_EQ(poolStates(), kAllFree);

    events.shortMessage(kNow, 0xC3, 0x85, 0).parameterChange().shortMessage(kNow, 0xF8);
    EXPECT_TRUE(device.send(events.list()));
    ASSERT_EQ(stream.handed.size(), 1u);
    const std::vector<StreamEvent> sent = stream.handed[0].events();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].event, 0x000005C3u) << "data bytes cut to 7 bits";
    EXPECT_EQ(sent[1].event, 0x000000F8u);
    EXPECT_EQ(sent[1].streamId, 0u);

    // A block the stream refuses comes back to the pool at once.
    stream.handBackAll();
    stream.refuseOut = true;
    EXPECT_TRUE(device.send(events.list()));
    EXPECT_EQ(poolStates(), kAllFree);
    EXPECT_EQ(device.getRefusedCount(), 2u);
}

TEST_F(StreamOutputDevice, SysExGoesInAHeapBlockAsOneLongEventAtTheStreamPosition)
{
    struct Case {
        std::vector<uint8_t> id;
        Bytes message;
    };
    const Case cases[] = {
        {{0x7D}, {0xF0, 0x7D, 0x01, 0x02, 0x03, 0xF7}},
        {{0x00, 0x21, 0x09}, {0xF0, 0x00, 0x21, 0x09, 0x01, 0x02, 0x03, 0xF7}},
    };
    RecordingStream& stream = start(40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.size());
        restart(stream);
        ASSERT_TRUE(device.sendSysEx(sysEx(c.id, {0x01, 0x02, 0x03})));
        ASSERT_EQ(stream.handed.size(), 1u);
        const Bytes& payload = stream.handed[0].payload;
        ASSERT_EQ(payload.size(), 12 + ((c.message.size() + 3) & ~size_t(3)));
        StreamEvent header;
        std::memcpy(&header, payload.data(), sizeof(header));
        EXPECT_EQ(header.delta, 40u);
        EXPECT_EQ(header.event, platform::midi::kLongEvent | uint32_t(c.message.size()));
        EXPECT_EQ(Bytes(payload.begin() + 12, payload.begin() + 12 + long(c.message.size())), c.message);
        EXPECT_EQ(poolStates(), kAllFree);
        // Back from the stream, the heap block is freed (the sanitizer sees a leak otherwise).
        stream.handBackAll();
    }
    EXPECT_EQ(WinMidiStreamOutputDevice::heapBlockBytes(1536 + 12), sizeof(WinMidiStreamOutputDevice::OutputBlock) + 12);
    EXPECT_EQ(WinMidiStreamOutputDevice::heapBlockBytes(20), sizeof(WinMidiStreamOutputDevice::OutputBlock));

    EXPECT_FALSE(device.sendSysEx(nullptr));
    EXPECT_FALSE(device.sendSysEx(sysEx({0x7D}, Bytes(platform::midi::kMaxMessageBytes - 2, 0x11))));
    EXPECT_EQ(device.getRefusedCount(), 1u);
    EXPECT_TRUE(device.sendSysEx(sysEx({0x7D}, Bytes(platform::midi::kMaxMessageBytes - 3, 0x11))));
    stream.refuseOut = true;
    EXPECT_FALSE(device.sendSysEx(sysEx({0x7D}, {0x01})));
    EXPECT_EQ(device.getRefusedCount(), 2u);
    stream.refuseOut = false;

    EXPECT_EQ(device.stop(), 0);
    EXPECT_FALSE(device.sendSysEx(sysEx({0x7D}, {0x01}))) << "open but not running";
}

TEST_F(StreamOutputDevice, SysExBehindEventsScheduledLaterKeepsTheStreamTime)
{
    RecordingStream& stream = start(0);
    EXPECT_TRUE(device.send(events.shortMessage(kNow + 10000, 0x90, 60, 1).list()));
    stream.positionMs = 4;
    ASSERT_TRUE(device.sendSysEx(sysEx({0x7D}, {0x01})));
    StreamEvent header;
    std::memcpy(&header, stream.handed[1].payload.data(), sizeof(header));
    EXPECT_EQ(header.delta, 0u);
    // Still 10 ms since start in the stream's count: 4 + 12 is 6 later.
    events.clear();
    EXPECT_TRUE(device.send(events.shortMessage(kNow + 12000, 0x80, 60, 0).list()));
    EXPECT_EQ(stream.handed[2].deltas(), std::vector<uint32_t>{6});
}

TEST_F(StreamOutputDevice, ASendThatFindsSysExHoldingTheDeviceRefusesAtOnce)
{
    RecordingStream& stream = start();
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    bool first = true;
    stream.whileHanding = [&] {
        if (!std::exchange(first, false))
            return;
        entered.set_value();
        released.wait();
    };
    std::thread sender([&] { EXPECT_TRUE(device.sendSysEx(sysEx({0x7D}, {0x01}))); });
    entered.get_future().wait();
    EXPECT_TRUE(device.send(events.notes(5, kNow).list()));
    EXPECT_EQ(device.getRefusedCount(), 5u);
    release.set_value();
    sender.join();
    EXPECT_EQ(stream.handed.size(), 1u);
    EXPECT_EQ(poolStates(), kAllFree);
}

TEST_F(StreamOutputDevice, FollowsTheOpenCloseStartStopRules)
{
    EXPECT_FALSE(device.start());
    EXPECT_EQ(device.stop(), 0);
    EXPECT_EQ(device.close(), 0);
    EXPECT_TRUE(device.send(events.notes(1, kNow).list()));
    outputs.refuseOpen = true;
    EXPECT_FALSE(device.open());
    EXPECT_FALSE(device.isOpen());
    outputs.refuseOpen = false;

    ASSERT_TRUE(device.open());
    EXPECT_FALSE(device.open());
    EXPECT_EQ(outputs.lastConnection->index, 3u);
    EXPECT_EQ(outputs.lastConnection->systemName, "synth:Synth");
    ASSERT_TRUE(device.start());
    EXPECT_FALSE(device.start());
    EXPECT_EQ(device.close(), 1);
    EXPECT_TRUE(device.isOpen());
    EXPECT_TRUE(device.isRunning());

    RecordingStream& stream = *outputs.lastStream;
    stream.nowUs = kNow;
    EXPECT_TRUE(device.send(events.list()));
    EXPECT_EQ(stream.inFlight.size(), 1u);
    EXPECT_EQ(device.stop(), 0);
    EXPECT_TRUE(stream.inFlight.empty()) << "stopping hands back what was queued";
    EXPECT_EQ(poolStates(), kAllFree);
    EXPECT_FALSE(device.isRunning());
    EXPECT_EQ(device.stop(), 0);
    ASSERT_TRUE(device.start());
    EXPECT_EQ(stream.restarts, 2);
    EXPECT_EQ(device.stop(), 0);
    EXPECT_EQ(device.close(), 0);
    EXPECT_FALSE(device.isOpen());
}

TEST_F(StreamOutputDevice, AMovedPortIsFollowedByTheOpenConnection)
{
    EXPECT_TRUE(device.moveTo(5, "synth:Synth"));
    EXPECT_EQ(device.getIndex(), 5u);
    EXPECT_TRUE(device.matchesId(5));
    ASSERT_TRUE(device.open());
    EXPECT_TRUE(device.moveTo(2, "synth:Synth"));
    EXPECT_EQ(outputs.lastConnection->reconnects, 0) << "the same port at another index";
    EXPECT_TRUE(device.moveTo(2, "synth-01:Synth"));
    EXPECT_EQ(outputs.lastConnection->reconnects, 1);
    EXPECT_EQ(outputs.lastConnection->index, 2u);
    EXPECT_EQ(outputs.lastConnection->systemName, "synth-01:Synth");
    EXPECT_EQ(device.getSystemName(), "synth-01:Synth");
}

class PortOutputDevice : public ::testing::Test {
protected:
    testing_support::MidiRecordingEngine engine;
    OV::HAF::WinMidiDriver driver{&engine};
    FakeMidiOutputs outputs;
    WinMidiPortOutputDevice device{&driver, outputs, 0, "Synth", 0, "synth:Synth"};
    EventBuffer events;
};

TEST_F(PortOutputDevice, SendsEveryMessageAtOnceAndTellsOfWhatItCouldNotSend)
{
    EXPECT_FALSE(device.send(events.notes(1, kNow).list())) << "not open";
    EXPECT_EQ(device.getUniqueId(), "WinMidi Output Synth");
    ASSERT_TRUE(device.open());
    events.clear();
    events.shortMessage(kNow + 900000, 0x90, 0x3C, 0x64).shortMessage(0, 0xC0, 0x05).shortMessage(0, 0xF8);
    EXPECT_TRUE(device.send(events.list())) << "open is enough";
    EXPECT_EQ(outputs.lastConnection->sent, (std::vector<Bytes>{{0x90, 0x3C, 0x64}, {0xC0, 0x05}, {0xF8}}));

    events.parameterChange().shortMessage(0, 0x80, 0x3C, 0);
    EXPECT_FALSE(device.send(events.list()));
    EXPECT_EQ(outputs.lastConnection->sent.size(), 7u) << "the others still go";
    outputs.lastConnection->refuse = true;
    events.clear();
    EXPECT_FALSE(device.send(events.notes(2, 0).list()));
    EXPECT_EQ(device.getRefusedCount(), 2u);
}

TEST_F(PortOutputDevice, SendsSysExWholeWhileRunningAndFollowsTheRules)
{
    EXPECT_FALSE(device.start());
    ASSERT_TRUE(device.open());
    EXPECT_FALSE(device.sendSysEx(sysEx({0x7D}, {0x01, 0x02, 0x03}))) << "open but not running";
    ASSERT_TRUE(device.start());
    EXPECT_FALSE(device.start());
    EXPECT_EQ(device.close(), 1);
    EXPECT_TRUE(device.sendSysEx(sysEx({0x00, 0x21, 0x09}, {0x01, 0x02, 0x03})));
    EXPECT_EQ(outputs.lastConnection->sent,
              (std::vector<Bytes>{{0xF0, 0x00, 0x21, 0x09, 0x01, 0x02, 0x03, 0xF7}}));
    EXPECT_FALSE(device.sendSysEx(nullptr));
    EXPECT_EQ(device.stop(), 1);
    EXPECT_EQ(device.stop(), 0);
    EXPECT_EQ(device.close(), 0);
    EXPECT_FALSE(device.isOpen());
}

} // namespace

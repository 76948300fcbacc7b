/*
 * Plays blocks of timed MIDI events through a threaded stream and checks what reaches the
 * connection, when, and which blocks come back. A test builds its events in a Block, hands the
 * buffer to the stream, and waits on DoneBlocks, which the stream calls when it is finished with a
 * buffer. RecordingConnection stands at the far end and keeps the messages with their times. Both
 * helpers are shared with the stream's thread, so they guard their lists with a mutex, and they
 * are declared before the stream so that they outlive it.
 */
#include "platform/MidiStream.h"

#include "platform/HostClock.h"
#include "platform/MidiOutputConnection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::midi::StreamBuffer;
using platform::midi::StreamEvent;
using platform::midi::ThreadedMidiStream;
using Bytes = std::vector<uint8_t>;

// A connection that keeps what it is sent, with the host time of sending.
class RecordingConnection : public platform::midi::OutputConnection {
public:
    struct Sent {
        Bytes bytes;
        uint64_t atUs;
    };

    bool sendMessage(const uint8_t* bytes, size_t count) override
    {
        std::lock_guard lock(mutex_);
        // Recorded before the answer is given, so a refused message is listed here too and also
        // counts as unsent in the stream.
        sent_.push_back({Bytes(bytes, bytes + count), platform::currentTimeUs()});
        changed_.notify_all();
        return !refuse;
    }
    bool reconnect(unsigned, const std::string&) override { return true; }

    // Hands out a copy made under the lock, so a test can walk it while the stream goes on
    // sending.
    std::vector<Sent> sent()
    {
        std::lock_guard lock(mutex_);
        return sent_;
    }

    // Set it before the stream is made: the test writes it without the lock that sendMessage holds
    // when reading it.
    bool refuse = false;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Sent> sent_;
};

// Blocks handed back, in order; the test waits for them.
class DoneBlocks {
public:
    // Static, because the stream takes a plain function and a context pointer; the context is the
    // DoneBlocks object.
    static void done(StreamBuffer* buffer, void* context)
    {
        auto* self = static_cast<DoneBlocks*>(context);
        std::lock_guard lock(self->mutex_);
        self->blocks_.push_back(buffer);
        self->changed_.notify_all();
    }
    // Returns what has arrived even when the time runs out, so callers must check the size. A
    // timeout of 0ms asks what is there already, without waiting.
    std::vector<StreamBuffer*> waitFor(size_t count, std::chrono::milliseconds timeout = 10s)
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return blocks_.size() >= count; });
        return blocks_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<StreamBuffer*> blocks_;
};

// A block built as the stream device builds one.
class Block {
public:
    Block& shortMessage(uint32_t delta, uint8_t status, uint8_t data1 = 0, uint8_t data2 = 0)
    {
        return event({delta, 0, platform::midi::shortEvent(status, data1, data2)});
    }
    // An event that sends no bytes but whose delta still moves the time of the events after it.
    Block& marker(uint32_t delta) { return event({delta, 0, 0x01000000u}); }
    Block& longMessage(uint32_t delta, const Bytes& bytes)
    {
        // The flag and the byte count share one word; the count is that of the message itself,
        // without the padding added below.
        event({delta, 0, platform::midi::kLongEvent | uint32_t(bytes.size())});
        payload_.insert(payload_.end(), bytes.begin(), bytes.end());
        // Events start on multiples of four bytes, so the message is padded with zeros: 18 bytes
        // in all become (18 + 3) & ~3 = 20.
        payload_.resize((payload_.size() + 3) & ~size_t(3), 0);
        return *this;
    }
    // Points into this block's own bytes, so call it after the last event is added and keep the
    // block alive until the stream hands it back. The address is the same on each call, which lets
    // tests compare returned buffers with it.
    StreamBuffer* buffer()
    {
        buffer_.data = payload_.data();
        buffer_.bufferLength = buffer_.bytesRecorded = uint32_t(payload_.size());
        return &buffer_;
    }

private:
    Block& event(const StreamEvent& timed)
    {
        const size_t at = payload_.size();
        payload_.resize(at + sizeof(timed));
        // Copied as bytes, because the vector's storage is handled as plain uint8_t and not as
        // StreamEvent objects.
        std::memcpy(payload_.data() + at, &timed, sizeof(timed));
        return *this;
    }
    Bytes payload_;
    StreamBuffer buffer_;
};

TEST(MidiStream, PlaysEachMessageWhole_InOrder_NeverBeforeItsMillisecond_AndHandsEachBlockBack)
{
    RecordingConnection port;
    DoneBlocks done;
    ThreadedMidiStream stream(port, &DoneBlocks::done, &done);
    Block first, second;
    first.shortMessage(0, 0x90, 60, 100)
        .shortMessage(5, 0xC0, 7)
        .marker(2)
        .longMessage(3, {0xF0, 0x7D, 0x01, 0x02, 0x03, 0xF7})
        .shortMessage(0, 0xF8);
    // Deltas go on from the last event of the block before.
    second.shortMessage(10, 0x80, 60, 0).shortMessage(0, 0xF2, 0x10, 0x20);

    // A refused block stays with the caller, so the same one can be handed in again after the
    // restart.
    EXPECT_FALSE(stream.out(first.buffer())) << "not running yet";
    uint32_t position = 99;
    EXPECT_FALSE(stream.position(&position));
    // Taken before the restart, so the stream's zero cannot lie earlier and the lower bounds below
    // hold however slow the machine is.
    const uint64_t before = platform::currentTimeUs();
    ASSERT_TRUE(stream.restart());
    ASSERT_TRUE(stream.out(first.buffer()));
    ASSERT_TRUE(stream.out(second.buffer()));

    EXPECT_EQ(done.waitFor(2), (std::vector<StreamBuffer*>{first.buffer(), second.buffer()}));
    const std::vector<RecordingConnection::Sent> sent = port.sent();
    // The status byte sets the length sent: 0xC0 takes one data byte, 0xF8 none and 0xF2 two. The
    // marker has no entry.
    const std::vector<Bytes> expected = {{0x90, 60, 100}, {0xC0, 7},     {0xF0, 0x7D, 0x01, 0x02, 0x03, 0xF7},
                                         {0xF8},          {0x80, 60, 0}, {0xF2, 0x10, 0x20}};
    // Running sums of the deltas: 0, then 5, the silent marker at 7, then 7 + 3 = 10 twice; the
    // second block goes on from there to 10 + 10 = 20, twice.
    const uint64_t dueMs[] = {0, 5, 10, 10, 20, 20};
    ASSERT_EQ(sent.size(), expected.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].bytes, expected[i]) << i;
        EXPECT_GE(sent[i].atUs, before + dueMs[i] * 1000) << i;
    }
    ASSERT_TRUE(stream.position(&position));
    EXPECT_GE(position, 20u);
    EXPECT_EQ(stream.unsentMessages(), 0u);
}

TEST(MidiStream, StopHandsBackWhatIsQueuedUnplayedAndRestartCountsFromZero)
{
    RecordingConnection port;
    DoneBlocks done;
    ThreadedMidiStream stream(port, &DoneBlocks::done, &done);
    Block now, muchLater;
    now.shortMessage(0, 0x90, 61, 90);
    // Ten minutes ahead, so it is still waiting when the test stops the stream.
    muchLater.shortMessage(600000, 0x90, 62, 90);
    ASSERT_TRUE(stream.restart());
    ASSERT_TRUE(stream.out(now.buffer()));
    ASSERT_TRUE(stream.out(muchLater.buffer()));
    ASSERT_EQ(done.waitFor(1).size(), 1u);

    ASSERT_TRUE(stream.stop());
    // No waiting: the unplayed block must be back by the time stop returns.
    EXPECT_EQ(done.waitFor(2, 0ms), (std::vector<StreamBuffer*>{now.buffer(), muchLater.buffer()}));
    EXPECT_EQ(port.sent().size(), 1u);
    uint32_t position = 0;
    EXPECT_FALSE(stream.position(&position));
    EXPECT_FALSE(stream.out(now.buffer()));

    // The deltas count from the restart, not from the block that never played.
    Block again;
    // Due 1 ms after the restart. Counted from the unplayed block it would be ten minutes away,
    // and the wait for the third block would run out.
    again.shortMessage(1, 0x80, 61, 0);
    ASSERT_TRUE(stream.restart());
    ASSERT_TRUE(stream.out(again.buffer()));
    ASSERT_EQ(done.waitFor(3).size(), 3u);
    ASSERT_EQ(port.sent().size(), 2u);
    EXPECT_EQ(port.sent()[1].bytes, (Bytes{0x80, 61, 0}));
}

TEST(MidiStream, RefusedAndMalformedMessagesAreCountedAndTheBlockStillComesBack)
{
    RecordingConnection port;
    port.refuse = true;
    DoneBlocks done;
    ThreadedMidiStream stream(port, &DoneBlocks::done, &done);
    Block refused, malformed;
    // Three failures for two reasons: the connection refuses the valid 0x90 message, while 0x3C is
    // a data byte without a status and 0xF0 cannot be sent as a short message. So one message
    // reaches the connection and three count as unsent.
    refused.shortMessage(0, 0x90, 60, 1).shortMessage(0, 0x3C).shortMessage(0, 0xF0);
    // A long event that claims more bytes than the block holds.
    malformed.longMessage(0, {0xF0, 0x01, 0xF7});
    ASSERT_TRUE(stream.restart());
    ASSERT_TRUE(stream.out(refused.buffer()));
    ASSERT_EQ(done.waitFor(1).size(), 1u);
    EXPECT_EQ(port.sent().size(), 1u) << "bytes that start no message are never sent";
    EXPECT_EQ(stream.unsentMessages(), 3u);

    StreamBuffer* buffer = malformed.buffer();
    StreamEvent header;
    std::memcpy(&header, buffer->data, sizeof(header));
    // The header now claims 400 bytes, while only the three message bytes and one of padding
    // follow it. The stream must notice this from the block's length and not read on.
    header.event = platform::midi::kLongEvent | 400;
    std::memcpy(buffer->data, &header, sizeof(header));
    ASSERT_TRUE(stream.out(buffer));
    EXPECT_EQ(done.waitFor(2).size(), 2u);
    EXPECT_EQ(port.sent().size(), 1u);
    // The damaged event adds one to the three from the first block.
    EXPECT_EQ(stream.unsentMessages(), 4u);
}

TEST(MidiStream, DestructionHandsBackEveryBlockStillQueued)
{
    RecordingConnection port;
    DoneBlocks done;
    Block later;
    later.shortMessage(600000, 0x90, 60, 1);
    {
        // The inner scope ends the stream while the port, the block and the list of returned
        // blocks still exist, as its destructor needs them.
        ThreadedMidiStream stream(port, &DoneBlocks::done, &done);
        ASSERT_TRUE(stream.restart());
        ASSERT_TRUE(stream.out(later.buffer()));
    }
    EXPECT_EQ(done.waitFor(1, 0ms), std::vector<StreamBuffer*>{later.buffer()});
    EXPECT_TRUE(port.sent().empty());
}

} // namespace

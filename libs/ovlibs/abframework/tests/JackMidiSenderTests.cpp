// The test MIDI sender that the driver tests and the polyphony bench play
// through: its process callback must never wait for the threads that queue.

#include "JackTestClient.h"
#include "JackTestServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using testing_support::JackMidiSender;
using testing_support::JackTestClient;

std::vector<JackTestClient::ReceivedEvent> waitForReceived(const JackTestClient& client, size_t count)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<JackTestClient::ReceivedEvent> received = client.received();
    while (received.size() < count && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        received = client.received();
    }
    return received;
}

std::vector<uint8_t> noteOn(uint8_t note) { return {0x90, note, 100}; }

// Messages queued from inside the callback stand for a thread that queues
// while a cycle runs: they go out in the next cycle, in order, after what
// was queued before them; a callback that held a lock the queueing side
// takes would never finish that cycle.
TEST(JackMidiSender, MessagesQueuedWhileACycleRunsGoOutInOrderInTheNextCycle)
{
    TESSARO_REQUIRE_JACK();
    JackTestClient receiver("sender-order-in");
    const std::string input = receiver.addMidiIn("in");
    ASSERT_FALSE(input.empty());
    ASSERT_TRUE(receiver.activate());
    // Before the sender: its callback reads it until the sender is closed.
    std::atomic<int> step{0};
    JackMidiSender sender("sender-order-out");
    ASSERT_TRUE(sender.isOpen());
    ASSERT_FALSE(sender.addPort("out").empty());
    ASSERT_TRUE(sender.connect("out", input));
    // Once one message arrives, the connection is in the cycles' graph.
    sender.send("out", noteOn(1));
    ASSERT_EQ(waitForReceived(receiver, 1).size(), 1u);

    sender.setAfterWrite([&] {
        switch (step.load()) {
        case 1:
            sender.send("out", noteOn(10));
            sender.send("out", noteOn(11));
            step = 2;
            break;
        case 2:
            sender.send("out", noteOn(12));
            sender.send("out", {0xF0, 0x7D, 0x01, 0x02, 0xF7});
            sender.send("out", noteOn(13));
            step = 3;
            break;
        default:
            break;
        }
    });
    step = 1;
    const std::vector<JackTestClient::ReceivedEvent> received = waitForReceived(receiver, 6);
    ASSERT_TRUE(sender.waitSent());
    ASSERT_EQ(received.size(), 6u);
    const std::vector<std::vector<uint8_t>> expected = {
        noteOn(1), noteOn(10), noteOn(11), noteOn(12), {0xF0, 0x7D, 0x01, 0x02, 0xF7}, noteOn(13)};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(received[i].bytes, expected[i]);
        EXPECT_EQ(received[i].offset, 0u);
    }
    // The first two in the cycle after the one that queued them, the other
    // three in the cycle after that.
    const uint32_t period = receiver.bufferSize();
    EXPECT_EQ(received[2].frame, received[1].frame);
    EXPECT_EQ(received[3].frame - received[1].frame, period);
    EXPECT_EQ(received[4].frame, received[3].frame);
    EXPECT_EQ(received[5].frame, received[3].frame);
}

} // namespace

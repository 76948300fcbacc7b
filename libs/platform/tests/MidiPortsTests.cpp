#include "platform/MidiPorts.h"

#include "JackTestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::midi::Api;
using platform::midi::InputPort;
using platform::midi::PortInfo;
using platform::midi::PortList;
using platform::midi::PortWatcher;
using testing_support::JackMidiSender;
using Bytes = std::vector<uint8_t>;

// What a receiver got, read by the test thread.
class ReceivedMessages {
public:
    InputPort::Receiver receiver()
    {
        return [this](const uint8_t* bytes, size_t count) {
            std::lock_guard lock(mutex_);
            messages_.emplace_back(bytes, bytes + count);
            arrived_.notify_all();
        };
    }
    // The messages once `count` have come (fewer after the timeout).
    std::vector<Bytes> waitFor(size_t count, std::chrono::milliseconds timeout = 10s)
    {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, timeout, [&] { return messages_.size() >= count; });
        return messages_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Bytes> messages_;
};

// The index of the port with this system name, or -1.
int indexOf(const std::vector<PortInfo>& ports, const std::string& systemName)
{
    for (size_t i = 0; i < ports.size(); ++i)
        if (ports[i].systemName == systemName)
            return int(i);
    return -1;
}

TEST(MidiPorts, StableNamesDropClientsAndAlsaNumbers)
{
    struct Case {
        Api api;
        const char* systemName;
        const char* stable;
    };
    const Case cases[] = {
        {Api::kAlsa, "Keystation 49:Keystation 49 MIDI 1 24:0", "Keystation 49 MIDI 1"},
        {Api::kAlsa, "Keystation 49:Keystation 49 MIDI 1 28:0", "Keystation 49 MIDI 1"},
        {Api::kAlsa, "Midi Through:Midi Through Port-0 14:0", "Midi Through Port-0"},
        {Api::kAlsa, "Synth:Port 2 130:1", "Port 2"},
        {Api::kAlsa, "Bare 20:0", "Bare"},
        {Api::kAlsa, "Client:Odd 1:x", "Odd 1:x"},
        {Api::kJack, "sender:Keys", "Keys"},
        {Api::kJack, "other-01:Keys", "Keys"},
        {Api::kJack, "sender:Clock 12:30", "Clock 12:30"},
        {Api::kJack, "a2j:Keystation [24] (capture): Keystation MIDI 1", "Keystation [24] (capture): Keystation MIDI 1"},
        {Api::kJack, "trailing:", "trailing:"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::midi::stablePortName(c.systemName, c.api), c.stable) << c.systemName;
}

TEST(MidiPorts, AlsaListsPortsWhereTheSequencerExists)
{
    PortList list(Api::kAlsa);
    if (!list.isAvailable())
        GTEST_SKIP() << "no ALSA sequencer here: " << list.error();
    for (const PortInfo& port : list.inputPorts()) {
        EXPECT_FALSE(port.name.empty());
        EXPECT_EQ(port.name, platform::midi::stablePortName(port.systemName, Api::kAlsa));
    }
}

TEST(MidiPorts, OpensAListedPortAndReceivesEveryByteUnfiltered)
{
    TESSARO_REQUIRE_JACK();
    JackMidiSender sender("ports-sender");
    ASSERT_TRUE(sender.isOpen());
    const std::string keys = sender.addPort("Keys");
    ASSERT_FALSE(keys.empty());

    PortList list(Api::kJack);
    ASSERT_TRUE(list.isAvailable()) << list.error();
    const std::vector<PortInfo> ports = list.inputPorts();
    const int index = indexOf(ports, keys);
    ASSERT_GE(index, 0);
    EXPECT_EQ(ports[size_t(index)].name, "Keys");

    // A stale list must not connect us to whatever port now has the index.
    InputPort wrong(Api::kJack);
    ReceivedMessages nothing;
    EXPECT_FALSE(wrong.open(unsigned(index), "ports-sender:Gone", nothing.receiver()));
    EXPECT_FALSE(wrong.isOpen());

    InputPort input(Api::kJack);
    ReceivedMessages received;
    ASSERT_TRUE(input.open(unsigned(index), keys, received.receiver())) << input.error();
    EXPECT_FALSE(input.open(unsigned(index), keys, received.receiver()));

    const std::vector<Bytes> sent = {
        {0x90, 0x3C, 0x64}, {0xFE}, {0xF8}, {0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7}, {0xE0, 0x00, 0x40}, {0xFF},
    };
    for (const Bytes& message : sent)
        sender.send("Keys", message);
    EXPECT_EQ(received.waitFor(sent.size()), sent);

    input.close();
    EXPECT_FALSE(input.isOpen());
    sender.send("Keys", {0x80, 0x3C, 0x00});
    ASSERT_TRUE(sender.waitSent());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(received.waitFor(sent.size(), 0ms).size(), sent.size());
}

TEST(MidiPorts, OurOwnPortReceivesFromASenderThatConnects)
{
    TESSARO_REQUIRE_JACK();
    InputPort input(Api::kJack);
    ReceivedMessages received;
    ASSERT_TRUE(input.openVirtual("Ports Test In", received.receiver())) << input.error();

    JackMidiSender sender("virtual-sender");
    ASSERT_FALSE(sender.addPort("out").empty());
    const std::vector<std::string> ours = sender.findPorts(":Ports Test In$", true);
    ASSERT_EQ(ours.size(), 1u);
    ASSERT_TRUE(sender.connect("out", ours[0]));
    sender.send("out", {0xB0, 0x07, 0x7F});
    EXPECT_EQ(received.waitFor(1), (std::vector<Bytes>{{0xB0, 0x07, 0x7F}}));

    // Our own input is no port to receive from.
    PortList list(Api::kJack);
    for (const PortInfo& port : list.inputPorts())
        EXPECT_NE(port.name, "Ports Test In");
}

TEST(MidiPorts, WatcherTellsOfPortsThatComeAndGo)
{
    TESSARO_REQUIRE_JACK();
    std::mutex mutex;
    std::condition_variable told;
    std::vector<bool> changes;
    JackMidiSender sender("watched-sender");
    PortWatcher watcher(
        [&](bool removed) {
            std::lock_guard lock(mutex);
            changes.push_back(removed);
            told.notify_all();
        },
        20ms, Api::kJack);
    auto waitForChanges = [&](size_t count) {
        std::unique_lock lock(mutex);
        told.wait_for(lock, 10s, [&] { return changes.size() >= count; });
        return changes;
    };
    ASSERT_FALSE(sender.addPort("Pads").empty());
    EXPECT_EQ(waitForChanges(1), std::vector<bool>{false});
    sender.removePort("Pads");
    EXPECT_EQ(waitForChanges(2), (std::vector<bool>{false, true}));
}

} // namespace

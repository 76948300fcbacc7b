#include "platform/MidiOutputPorts.h"

#include "JackTestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::midi::Api;
using platform::midi::OutputPort;
using platform::midi::OutputPortInfo;
using platform::midi::OutputPortList;
using testing_support::JackMidiReceiver;
using Bytes = std::vector<uint8_t>;

const OutputPortInfo* findPort(const std::vector<OutputPortInfo>& ports, const std::string& systemName)
{
    auto found = std::find_if(ports.begin(), ports.end(), [&](const OutputPortInfo& p) { return p.systemName == systemName; });
    return found != ports.end() ? &*found : nullptr;
}

std::vector<Bytes> bytesOf(const std::vector<JackMidiReceiver::Received>& received)
{
    std::vector<Bytes> bytes;
    for (const auto& r : received)
        bytes.push_back(r.bytes);
    return bytes;
}

TEST(MidiOutputPorts, OurOwnClientsPortsAreRecognisedByTheClientName)
{
    struct Case {
        Api api;
        const char* systemName;
        bool own;
    };
    const Case cases[] = {
        {Api::kAlsa, "Tessaro:Tessaro 129:0", true},
        {Api::kAlsa, "Tessaro:Tessaro Virtual Input 130:0", true},
        {Api::kAlsa, "Tessaro-01:Tessaro 131:0", false},
        {Api::kAlsa, "Midi Through:Midi Through Port-0 14:0", false},
        {Api::kJack, "Tessaro:Tessaro", true},
        {Api::kJack, "Tessaro-01:Tessaro", true},
        {Api::kJack, "Tessaro-x:Keys", false},
        {Api::kJack, "TessaroSynth:in", false},
        {Api::kJack, "synth:Tessaro", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::midi::isOwnPort(c.systemName, c.api), c.own) << c.systemName;
}

TEST(MidiOutputPorts, AlsaListsOutputsWhereTheSequencerExists)
{
    OutputPortList list(Api::kAlsa);
    if (!list.isAvailable())
        GTEST_SKIP() << "no ALSA sequencer here: " << list.error();
    for (const OutputPortInfo& port : list.outputPorts()) {
        EXPECT_FALSE(port.name.empty());
        EXPECT_EQ(port.name, platform::midi::stablePortName(port.systemName, Api::kAlsa));
        EXPECT_FALSE(platform::midi::isOwnPort(port.systemName, Api::kAlsa));
    }
}

TEST(MidiOutputPorts, OpensAListedPortAndDeliversEveryMessageWhole)
{
    TESSARO_REQUIRE_JACK();
    JackMidiReceiver receiver("ports-receiver");
    ASSERT_TRUE(receiver.isOpen());
    const std::string synth = receiver.addPort("Synth");
    ASSERT_FALSE(synth.empty());
    // Our own input port is nothing to send to.
    platform::midi::InputPort ownInput(Api::kJack);
    ASSERT_TRUE(ownInput.openVirtual("Loop In", [](const uint8_t*, size_t) {})) << ownInput.error();

    OutputPortList list(Api::kJack);
    ASSERT_TRUE(list.isAvailable()) << list.error();
    const std::vector<OutputPortInfo> ports = list.outputPorts();
    const OutputPortInfo* port = findPort(ports, synth);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->name, "Synth");
    for (const OutputPortInfo& listed : ports)
        EXPECT_NE(listed.name, "Loop In");

    // A stale list must not connect us to whatever port now has the index.
    OutputPort wrong(Api::kJack);
    EXPECT_FALSE(wrong.open(port->index, "ports-receiver:Gone"));
    EXPECT_FALSE(wrong.isOpen());

    OutputPort output(Api::kJack);
    ASSERT_TRUE(output.open(port->index, synth)) << output.error();
    EXPECT_FALSE(output.open(port->index, synth));
    const std::vector<Bytes> sent = {{0x90, 0x3C, 0x64}, {0xF8}, {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, {0xC0, 0x05}};
    for (const Bytes& message : sent)
        EXPECT_TRUE(output.sendMessage(message.data(), message.size()));
    Bytes tooLong(platform::midi::kMaxMessageBytes + 1, 0x11);
    tooLong.front() = 0xF0;
    tooLong.back() = 0xF7;
    EXPECT_FALSE(output.sendMessage(tooLong.data(), tooLong.size()));
    EXPECT_FALSE(output.sendMessage(tooLong.data(), 0));
    EXPECT_EQ(bytesOf(receiver.waitFor(sent.size())), sent);

    // Moved to another port, it sends there.
    const std::string pads = receiver.addPort("Pads");
    ASSERT_FALSE(pads.empty());
    const OutputPortInfo* padsPort = nullptr;
    std::vector<OutputPortInfo> again;
    again = list.outputPorts();
    padsPort = findPort(again, pads);
    ASSERT_NE(padsPort, nullptr);
    ASSERT_TRUE(output.reconnect(padsPort->index, pads)) << output.error();
    const Bytes note = {0x80, 0x3C, 0x00};
    EXPECT_TRUE(output.sendMessage(note.data(), note.size()));
    const std::vector<JackMidiReceiver::Received> received = receiver.waitFor(sent.size() + 1);
    ASSERT_EQ(received.size(), sent.size() + 1);
    EXPECT_EQ(received.back().port, "Pads");
    EXPECT_EQ(received.back().bytes, note);

    output.close();
    EXPECT_FALSE(output.isOpen());
    EXPECT_FALSE(output.sendMessage(note.data(), note.size()));
}

TEST(MidiOutputPorts, AStreamOverASystemPortDeliversItsBlocksInOrder)
{
    TESSARO_REQUIRE_JACK();
    JackMidiReceiver receiver("stream-receiver");
    const std::string synth = receiver.addPort("Synth");
    ASSERT_FALSE(synth.empty());
    platform::midi::SystemMidiOutputs outputs(Api::kJack);
    const std::vector<OutputPortInfo> ports = outputs.outputPorts();
    const OutputPortInfo* port = findPort(ports, synth);
    ASSERT_NE(port, nullptr);
    std::unique_ptr<platform::midi::OutputConnection> connection = outputs.openPort(port->index, port->systemName);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(outputs.openPort(port->index, "stream-receiver:Gone"), nullptr);

    std::mutex mutex;
    std::condition_variable done;
    int blocksBack = 0;
    struct Context {
        std::mutex* mutex;
        std::condition_variable* done;
        int* blocksBack;
    } context{&mutex, &done, &blocksBack};
    std::unique_ptr<platform::midi::MidiStream> stream = outputs.openStream(
        *connection,
        [](platform::midi::StreamBuffer*, void* c) {
            auto* ctx = static_cast<Context*>(c);
            std::lock_guard lock(*ctx->mutex);
            ++*ctx->blocksBack;
            ctx->done->notify_all();
        },
        &context);
    ASSERT_NE(stream, nullptr);
    platform::midi::StreamEvent events[] = {{0, 0, platform::midi::shortEvent(0x90, 60, 100)},
                                            {3, 0, platform::midi::shortEvent(0x90, 64, 100)},
                                            {3, 0, platform::midi::shortEvent(0x80, 60, 0)}};
    platform::midi::StreamBuffer block;
    block.data = reinterpret_cast<uint8_t*>(events);
    block.bufferLength = block.bytesRecorded = sizeof(events);
    ASSERT_TRUE(stream->restart());
    ASSERT_TRUE(stream->out(&block));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(done.wait_for(lock, 10s, [&] { return blocksBack == 1; }));
    }
    const std::vector<JackMidiReceiver::Received> received = receiver.waitFor(3);
    EXPECT_EQ(bytesOf(received), (std::vector<Bytes>{{0x90, 60, 100}, {0x90, 64, 100}, {0x80, 60, 0}}));
    stream.reset();
}

} // namespace

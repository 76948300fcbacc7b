/*
 * Tests the debugging client from its packed bytes up to a live link with a peer process. The
 * wire-form test needs no connection and compares hex strings. The fixture links the client to a
 * peer and ticks process on the test thread, while messages are pushed from that thread or from
 * others. What the peer received is read back as lines of a method name and hex, which are
 * compared directly or decoded again.
 */
#include "scrivointegration/ScrivoDebuggingClient.h"

#include "../../scrivo-common/ipc/tests/LinkTestSupport.h"

#include <gtest/gtest.h>
#include <fmt/format.h>
#include <msgpack.hpp>

#include <thread>

namespace {

using link_test::hex;
using link_test::unhex;

using namespace ov::scrivo;
using tessaro_debugging::Message;
using tessaro_debugging::MessageFixedSize;
using tessaro_debugging::Notification;

TEST(DebuggingWireForm, MessagesAndNotificationsGoOutInTheToolsForm)
{
    // Past the 31 bytes a fixstr can hold, so the header becomes d9 28, where 28 is 40 in hex.
    const std::string forty(40, 'w');
    // Expected strings start with 91, the parameter array of one item, and 99, the nine fields of
    // the message. A position with all bits set takes cf and eight ff bytes, while small ones such
    // as 3 and 12 take a single byte, 03 and 0c.
    const struct {
        Message message;
        std::string expected;
    } cases[] = {
        // No slot and no line: all bits set; times as bin 8, low byte first.
        {Message("Multi - Demo", tessaro_debugging::kNoPosition, tessaro_debugging::kNoPosition, 2, 0x0102030405060708,
                 -1, "hi", std::nullopt, std::nullopt),
         "9199" "ac4d756c7469202d2044656d6f" "cfffffffffffffffff" "cfffffffffffffffff" "02"
         "c4080807060504030201" "c408ffffffffffffffff" "a26869" "c0" "c0"},
        // A watch is type 0 whatever it was given, with its ids.
        {Message("", 3, 12, 3, 0, 0, "x", 7u, 2u), "9199" "a0" "03" "0c" "00" "c4080000000000000000"
                                                   "c4080000000000000000" "a178" "07" "02"},
        // Type 0 without a variable is a print; a 40-byte text is a str8.
        {Message("", 0, 0, 0, 0, 0, forty, std::nullopt, std::nullopt),
         "9199a0000001c4080000000000000000c4080000000000000000d928" + hex(forty) + "c0c0"},
        // The notice of the client itself keeps its type.
        {Message(4, "o"), "9199a0000004c4080000000000000000c4080000000000000000a16fc0c0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex(tessaro_debugging::packedParams(c.message)), c.expected) << c.message.text;
    // 92 opens the two fields, ff is -1 in one byte, and a2 announces the two bytes of text.
    EXPECT_EQ(hex(tessaro_debugging::packedParams(Notification{-1, "ab"})), "9192ffa26162");
    EXPECT_THROW(tessaro_debugging::RemoteAccess(nullptr), std::invalid_argument);
}

// Slot 130 is the one slot in use; any other non-negative slot makes messageSource return an empty
// string.
class Names : public DebuggingSources {
public:
    bool IsSlotUsed(int32_t slot) const override { return slot == 130; }
    std::string InstrumentName(int32_t slot) const override { return slot == 130 ? "Grand" : ""; }
    std::string MultiName() const override { return "Evening"; }
};

MessageFixedSize entry(int32_t slot, const std::string& text)
{
    MessageFixedSize message;
    message.slot = slot;
    // The order test expects this kind back as the type, which holds as long as no variable is
    // set.
    message.kind = 1;
    message.setText(text.c_str());
    return message;
}

// The peer's record of one "logMessage": its source, type and text.
struct Received {
    std::string source;
    int64_t type;
    std::string text;
};

std::vector<Received> logMessages(const std::vector<std::string>& lines)
{
    std::vector<Received> messages;
    for (const std::string& line : lines) {
        if (line.rfind("logMessage ", 0) != 0)
            continue;
        // The 11 characters of "logMessage " are cut off and the rest is hex. It decodes to the
        // message itself, without the parameter array around it: item 0 is the source, 3 the type
        // and 6 the text.
        const std::string bytes = unhex(line.substr(11));
        const msgpack::object_handle handle = msgpack::unpack(bytes.data(), bytes.size());
        const msgpack::object& m = handle.get();
        messages.push_back({m.via.array.ptr[0].as<std::string>(), m.via.array.ptr[3].as<int64_t>(),
                            m.via.array.ptr[6].as<std::string>()});
    }
    return messages;
}

class DebuggingClient : public ::testing::Test {
protected:
    void connect()
    {
        peer.serve(service.settings.endpoint.name, 5);
        client.startLink(service.settings);
        ASSERT_TRUE(until([&] { return client.isConnected(); }));
    }
    // Ticks as the UI thread does until `done` holds.
    template <class Done>
    bool until(Done done)
    {
        // The time limit turns a lost peer or message into a failed assertion instead of a hang.
        // The condition is tested before each tick, so one that already holds costs none.
        const auto limit = std::chrono::steady_clock::now() + testing_support::kHangGuard;
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            client.process();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    link_test::OwnService service{"debugging", {5, 0}};
    link_test::PeerProcess peer{TESSARO_LINK_PEER};
    Names names;
    // Declared last and so destroyed first: the client keeps a pointer to names and may still be
    // linked to the peer.
    ScrivoDebuggingClient client{&names};
};

TEST_F(DebuggingClient, MessagesOfTwoThreadsArriveWholeAndInTheirOrder)
{
    connect();
    // Together 6000 messages, fewer than the 10000 the ring holds according to the drop test, so
    // none is lost even if no tick drains in between.
    constexpr int kEach = 3000;
    std::thread first([&] {
        for (int i = 0; i < kEach; ++i)
            client.pushMessage(entry(-1, "first " + std::to_string(i)));
    });
    std::thread second([&] {
        for (int i = 0; i < kEach; ++i)
            client.pushMessage(entry(130, "second " + std::to_string(i)));
    });
    // The tick drains while they push.
    while (first.joinable() || second.joinable()) {
        // join waits for its thread to end, so this loop ticks once before each of the two joins.
        // What is left in the ring is drained by the wait below.
        client.process();
        if (first.joinable())
            first.join();
        else if (second.joinable())
            second.join();
    }
    ASSERT_TRUE(until([&] { return logMessages(peer.received()).size() >= 2u * kEach; }));
    // The two threads may interleave in any way, so each has its own counter: a lost, doubled or
    // swapped message breaks the sequence of its thread.
    int nextFirst = 0;
    int nextSecond = 0;
    for (const Received& m : logMessages(peer.received())) {
        if (m.text.rfind("first ", 0) == 0) {
            EXPECT_EQ(m.text, "first " + std::to_string(nextFirst++));
            EXPECT_EQ(m.source, "Multi - Evening");
        } else {
            EXPECT_EQ(m.text, "second " + std::to_string(nextSecond++));
            EXPECT_EQ(m.source, "Grand - Evening");
        }
        EXPECT_EQ(m.type, 1);
    }
    EXPECT_EQ(nextFirst, kEach);
    EXPECT_EQ(nextSecond, kEach);
}

TEST_F(DebuggingClient, AFullRingCountsItsDropsAndSaysHowMany)
{
    connect();
    // No tick runs during these pushes, so the ring fills: 10000 entries stay and 10006 - 10000 =
    // 6 are counted as dropped.
    for (int i = 0; i < 10006; ++i)
        client.pushMessage(entry(-1, fmt::format("m{}", i)));
    client.process();
    // One overflow notice and the 10000 entries that were kept.
    ASSERT_TRUE(until([&] { return logMessages(peer.received()).size() >= 10001u; }));
    const auto messages = logMessages(peer.received());
    // The notice comes first because sendQueued takes the drop count before it pops. The ring
    // keeps the oldest entries, m0 to m9999, and turns away the last six.
    EXPECT_EQ(messages[0].type, 4);
    EXPECT_EQ(messages[0].text, "Overflow in Tessaro message buffer (6 messages dropped)");
    EXPECT_EQ(messages[1].text, "m0");
    EXPECT_EQ(messages[10000].text, "m9999");
}

// A watch report, queued from a script thread or sent at once, reaches the
// tool as type 0 with the variable's id and, for an array, the element.
TEST_F(DebuggingClient, WatchReportsCarryTheVariableAndTheElement)
{
    connect();
    MessageFixedSize queued = entry(130, "notes[3]: 64");
    queued.kind = 1;  // any kind: a watch is type 0
    queued.script = 2;
    queued.line = 9;
    queued.hasVariable = true;
    queued.variable = 17;
    queued.hasElement = true;
    queued.element = 3;
    std::thread script([&] { client.pushMessage(queued); });
    // Joined before the direct send, so the entry is surely in the ring by then and the order
    // checked at the end is fixed.
    script.join();
    client.logMessage(Message("Grand - Evening", 2, 4, 3, 0, 0, "$level: 5", 18u, std::nullopt));
    client.process();
    ASSERT_TRUE(until([&] { return logMessages(peer.received()).size() >= 2u; }));
    std::vector<std::string> tails;
    for (const std::string& line : peer.received()) {
        // This test sends no notifications, so each line has the "logMessage " prefix that is cut
        // here.
        const std::string bytes = unhex(line.substr(11));
        const msgpack::object_handle handle = msgpack::unpack(bytes.data(), bytes.size());
        const msgpack::object& m = handle.get();
        ASSERT_EQ(m.via.array.size, 9u) << line;
        EXPECT_EQ(m.via.array.ptr[3].as<int64_t>(), 0) << line;
        // The last four hex digits are the last two fields, variable and element: 17 and 3 give
        // 1103, while 18 without an element gives 12c0.
        tails.push_back(m.via.array.ptr[6].as<std::string>() + " " + line.substr(line.size() - 4));
    }
    // Sent at once, it goes before the queued one the tick drains.
    EXPECT_EQ(tails, (std::vector<std::string>{"$level: 5 12c0", "notes[3]: 64 1103"}));
}

TEST_F(DebuggingClient, TextsOfThePanelsAndNotificationsCarryNoPosition)
{
    connect();
    client.logText(2, "Picture with name \"knob\" could not be found!", -1);
    client.logText(2, "   ", -1);  // blank: not sent
    // An empty text does not hold a notification back; the blank check applies to messages alone.
    client.notify(5, "");
    ASSERT_TRUE(until([&] { return peer.received().size() >= 2u; }));
    const auto lines = peer.received();
    ASSERT_EQ(lines.size(), 2u);
    // Script slot and line, both with all bits set, followed by the type 2.
    EXPECT_NE(lines[0].find("cfffffffffffffffffcfffffffffffffffff02"), std::string::npos) << lines[0];
    // Two fields: kind 5 and an empty string.
    EXPECT_EQ(lines[1], "notify 9205a0");
}

TEST_F(DebuggingClient, WhileTheToolIsGoneNothingIsSentAndTheLogSaysSoOnce)
{
    link_test::RecordedLog log;
    connect();
    peer.kill();
    // The client learns of the loss through its ticks, so the test waits for that before it sends;
    // the pushes below are then discarded by the drain.
    ASSERT_TRUE(until([&] { return !client.isConnected(); }));
    for (int i = 0; i < 100; ++i) {
        client.pushMessage(entry(-1, "lost"));
        client.logText(2, "lost", -1);
        client.notify(3, "lost");
        client.process();
    }
    size_t notConnected = 0;
    for (const std::string& line : log->messages())
        notConnected += line.find("Not connected to the debugging service") != std::string::npos;
    // The line is logged when the state changes, not per message, so 100 rounds of three sends add
    // nothing to it.
    EXPECT_EQ(notConnected, 1u);
    EXPECT_TRUE(peer.received().empty());
}

TEST_F(DebuggingClient, AnotherVersionOfTheToolSetsOneFlagAndIsNotConnected)
{
    const struct {
        int major;
        bool toolOutdated;
    } cases[] = {{4, true}, {6, false}};
    // Against the client's 5.0, major 4 makes the tool the older side and major 6 the sampler.
    for (const auto& c : cases) {
        // A service name of its own for each round keeps the two peers apart.
        link_test::OwnService own("version " + std::to_string(c.major), {5, 0});
        link_test::PeerProcess other{TESSARO_LINK_PEER};
        other.serve(own.settings.endpoint.name, c.major);
        // Starting the link clears both flags, so the tool flag set in the round with 4 cannot
        // carry over into the round with 6.
        client.startLink(own.settings);
        ASSERT_TRUE(until([&] { return client.isToolOutdated() || client.isSamplerOutdated(); }));
        EXPECT_EQ(client.isToolOutdated(), c.toolOutdated) << c.major;
        EXPECT_EQ(client.isSamplerOutdated(), !c.toolOutdated) << c.major;
        EXPECT_FALSE(client.isConnected());
        client.stopLink();
    }
}

} // namespace

// The multicast strategies: the endpoint's datagram as the tool writes and
// reads it, and an announcer heard by a discoverer and by a reader of its
// own over the loopback interface; datagrams that are not endpoints, or that
// come from elsewhere, are dropped.

#include "scrivo-common/ipc/DiscoveryFactory.h"
#include "scrivo-common/ipc/MulticastDatagram.h"
#include "scrivo-common/ipc/MulticastDiscoverer.h"
#include "scrivo-common/ipc/ServiceDiscoveryStrategy.h"

#include "LinkTestSupport.h"

#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>

#include <gtest/gtest.h>
#include <msgpack.hpp>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace {

using namespace ov::scrivo::ipc;
using link_test::hex;
using link_test::unhex;

TEST(MulticastDatagram, EndpointsAreReadInTheToolsForms)
{
    ServiceEndpoint example;
    example.version = {5, 0};
    example.name = "ab";
    example.computerId = {1, 2};
    example.port = 8080;
    // Read from the left: 96 opens an array of six, 920500 is version 5.0, a26162 the name "ab",
    // 920102 the computer id, cd1f90 the port 8080, and the two a0 are empty strings.
    EXPECT_EQ(hex(encodeServiceEndpoint(example)), "96920500a26162920102cd1f90a0a0");

    // Each 0x91 opens an array of one element and 0x90 is the empty array that ends the chain. It
    // is well-formed msgpack, but a reader that recursed without a limit could run out of stack.
    const std::string deep = std::string(100000, '\x91') + '\x90';
    const struct {
        const char* what;
        std::string bytes;
        // Nothing: dropped silently.
        std::optional<Version> messageVersion;
        // The version in the decoded endpoint. It differs from the message version for the empty
        // array alone, where the endpoint keeps its default 1.0 and the message version is 0.0.
        Version version;
        std::string name;
        uint16_t port;
    } cases[] = {
        {"the worked example", unhex("96920500a26162920102cd1f90a0a0"), Version{5, 0}, {5, 0}, "ab", 8080},
        {"an empty array", unhex("90"), Version{0, 0}, {1, 0}, "", 0},
        {"a version and a name", unhex("92920500a161"), Version{5, 0}, {5, 0}, "a", 0},
        {"seven elements", unhex("97920500a26162920102cd1f90a0a0a178"), Version{5, 0}, {5, 0}, "ab", 8080},
        {"a version of one element", unhex("919107"), Version{7, 0}, {7, 0}, "", 0},
        {"a name as bin", unhex("92920500c4026162"), Version{5, 0}, {5, 0}, "ab", 0},
        {"bytes after the value", unhex("91920102ffff"), Version{1, 2}, {1, 2}, "", 0},
        {"element 0 the number 5", unhex("9205a161"), std::nullopt, {}, "", 0},
        {"not an array", unhex("a161"), std::nullopt, {}, "", 0},
        {"truncated", unhex("96920500a2"), std::nullopt, {}, "", 0},
        {"an invalid type byte", unhex("c1"), std::nullopt, {}, "", 0},
        {"nested 100,000 deep", deep, std::nullopt, {}, "", 0},
    };
    // Elements left out keep their defaults, such as port 0 and an empty name, while a seventh
    // element and bytes after the value are ignored. Input that is cut short, is no array or does
    // not start with a version array gives no value rather than an exception.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto decoded = decodeDatagram(c.bytes);
        ASSERT_EQ(decoded.has_value(), c.messageVersion.has_value());
        if (!decoded)
            continue;
        EXPECT_EQ(decoded->messageVersion, *c.messageVersion);
        EXPECT_EQ(decoded->endpoint.version, c.version);
        EXPECT_EQ(decoded->endpoint.name, c.name);
        EXPECT_EQ(decoded->endpoint.port, c.port);
    }
    // Elements of the wrong type or range: the discoverer warns and drops.
    // A port of 70000, a name that is a number, a computer id below zero.
    for (const char* bad : {"94920500a090ce00011170", "9292050003", "93920500a091ff"})
        EXPECT_THROW(decodeDatagram(unhex(bad)), msgpack::type_error) << bad;
}

// A group port of the test's own: other helpers' runs on this machine may
// announce on the system's port.
ServiceDiscoverySettings multicastSettings(ServiceDiscoveryStrategy strategy)
{
    // Used just to fill in the settings. They are copied, because the service itself ends with
    // this function.
    link_test::OwnService service("multicast", {5, 0});
    ServiceDiscoverySettings settings = service.settings;
    settings.strategy = strategy;
    // Gives 20000 to 39999: process 45678 uses port 25678.
    settings.multicastPort = static_cast<uint16_t>(20000 + getpid() % 20000);
    // The length is given because the text has a zero byte inside, where a plain literal would end
    // after "Demo". The tests thereby show that the info is carried by length.
    settings.endpoint.instanceInfo = std::string("Demo\0Rack", 9);
    return settings;
}

TEST(MulticastDiscovery, AnAnnouncementIsHeardFromLoopbackOnly)
{
    for (const auto strategy :
         {ServiceDiscoveryStrategy::localSubnetworkMulticast, ServiceDiscoveryStrategy::administrativelyScopedMulticast}) {
        SCOPED_TRACE(toString(strategy));
        const ServiceDiscoverySettings settings = multicastSettings(strategy);
        boost::asio::io_context context;
        link_test::RecordedLog log;
        // Made after the log recorder, so that its messages are recorded, and before anything is
        // sent, so that it is there to hear the noise.
        auto discoverer = makeDiscoverer(context, settings);
        std::vector<DiscoveredServiceEndpoint> heard;
        // Keeps to this test's service name, since another sender could be using the same group
        // and port.
        discoverer->setDiscoveryHandler([&](DiscoveredServiceEndpoint found) {
            if (found.endpoint.name == settings.endpoint.name)
                heard.push_back(std::move(found));
        });

        // Noise first: the largest datagram there is, and one from elsewhere.
        boost::asio::ip::udp::socket noise(context, boost::asio::ip::udp::v4());
        // Sending through the loopback interface, with a hop limit of 0, keeps the noise on this
        // machine.
        noise.set_option(boost::asio::ip::multicast::outbound_interface(boost::asio::ip::address_v4::loopback()));
        noise.set_option(boost::asio::ip::multicast::hops(0));
        const boost::asio::ip::udp::endpoint group(sendAddress(strategy), settings.multicastPort);
        // 65507 is the most an IPv4 UDP datagram can carry: 65535 less 20 bytes of IP header and 8
        // of UDP header. The byte 0xc1 is one that msgpack never uses.
        noise.send_to(boost::asio::buffer(std::string(65507, '\xc1')), group);
        noise.send_to(boost::asio::buffer(std::string(1, '\xc1')), group);
        // Handed over directly, as the test cannot send from another machine. The datagram itself
        // is valid, so the address is the one reason to drop it; were it kept, it would be the
        // front entry checked below. The cast relies on the factory making a MulticastDiscoverer
        // for both strategies.
        static_cast<MulticastDiscoverer&>(*discoverer)
            .onMessage(boost::asio::ip::make_address("192.168.1.20"), encodeServiceEndpoint(settings.endpoint));

        auto announcer = makeAnnouncer(context, settings);
        announcer->start();
        ASSERT_TRUE(link_test::pollUntil(context, [&] { return !heard.empty(); }));
        EXPECT_EQ(heard.front().address, "127.0.0.1");
        EXPECT_EQ(heard.front().messageVersion, (Version{5, 0}));
        EXPECT_EQ(heard.front().endpoint.port, settings.endpoint.port);
        EXPECT_EQ(heard.front().endpoint.instanceInfo, std::string("Demo\0Rack", 9));
        // Two noise datagrams were sent, yet the message may appear once only. The count compares
        // whole messages, so a change of wording breaks it.
        EXPECT_EQ(log->count("Dropped multicast datagrams that hold no endpoint"), 1u) << "one line for the noise";

        // The next period's datagram carries the new instance info.
        announcer->setInstanceInfo("Evening");
        // The list is known not to be empty here, which back() needs. Datagrams with the old info
        // may still arrive first and are passed over.
        ASSERT_TRUE(link_test::pollUntil(context, [&] { return heard.back().endpoint.instanceInfo == "Evening"; }));
    }
}

TEST(MulticastDiscovery, AReaderOfItsOwnDecodesTheDatagram)
{
    const ServiceDiscoverySettings settings = multicastSettings(ServiceDiscoveryStrategy::localSubnetworkMulticast);
    const std::string folder = std::getenv("TEST_TMPDIR") != nullptr ? std::getenv("TEST_TMPDIR") : "/tmp";
    const std::string output = folder + "/multicast-reader-" + std::to_string(getpid()) + ".txt";
    // A separate Python program reads the datagram, so an error that the encoder and decoder here
    // have in common would still show. Its output goes to the file read below.
    int reader = testing_support::spawn({"/usr/bin/python3", testing_support::besideProgramText(TESSARO_MULTICAST_READER),
                                         "224.0.37.104", std::to_string(settings.multicastPort)},
                                        testing_support::environmentWith("PYTHONDONTWRITEBYTECODE", "1"), output);
    ASSERT_GT(reader, 0);
    boost::asio::io_context context;
    auto announcer = makeAnnouncer(context, settings);
    // Announcing every period until the reader, once joined, has read one and ended.
    announcer->start();
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the reader runs, so the announcer keeps getting its
    // turns. Once the reader has ended, the call returns its id and reaps it.
    ASSERT_TRUE(link_test::pollUntil(context, [&] { return waitpid(reader, &status, WNOHANG) == reader; }));
    announcer->stop();
    std::ifstream in(output);
    std::string line;
    std::getline(in, line);
    in.close();
    // Removed before the comparison, so that a failed expectation leaves no file behind.
    std::remove(output.c_str());
    // The line holds version, name, computer id as two halves of 16 hex digits, port, instance
    // info and sender address. The info is in hex so that its zero byte shows: 44656d6f005261636b.
    EXPECT_EQ(line, "5.0 " + settings.endpoint.name + " 001a2b3c4d5e0000:0000000500000003 40001 " +
                        hex(std::string("Demo\0Rack", 9)) + " 127.0.0.1");
}

} // namespace

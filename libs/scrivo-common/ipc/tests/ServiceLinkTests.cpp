/*
 * Tests both ends of the service link over real sockets and processes. The server tests run an
 * RpcServer in this process and talk to it through a blocking raw socket, so they choose every
 * byte that is sent, including bytes that form no valid call. The client tests start the peer
 * program under a service name of their own and poll the client's context until the expected
 * signal or state appears. The peer belongs to their fixture, which ends it even when an assertion
 * has stopped the test early.
 */
#include "LinkTestSupport.h"

#include "scrivo-common/ipc/ServiceClient.h"
#include "scrivo-common/ipc/ServiceServer.h"

#include "BesideProgram.h"
#include "ChildProcess.h"
#include "HangGuard.h"

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "platform/CloseOnExec.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include <csignal>
#include <fstream>
#include <sys/wait.h>

namespace {

using link_test::hex;

using namespace ov::scrivo::ipc;
using link_test::OwnService;
using link_test::RecordedLog;
using link_test::pollUntil;

// A blocking caller of a server in this process.
class RawCaller {
public:
    explicit RawCaller(uint16_t port) : socket_(context_)
    {
        socket_.connect({boost::asio::ip::address_v4::loopback(), port});
        // Sockets of this caller must not be inherited either, or the test that counts a child's
        // sockets would count this one.
        platform::setCloseOnExec(socket_.native_handle());
    }
    void send(const std::string& bytes) { boost::asio::write(socket_, boost::asio::buffer(bytes)); }
    // The next reply, or nothing when the server closed the connection.
    std::optional<RpcFrameView> reply()
    {
        // Asks the unpacker before reading, since an earlier read may have brought more than one
        // reply. Otherwise it reads until a whole value is there, however the bytes were split.
        // With the connection open and no reply coming, this blocks.
        while (!unpacker_.next(handle_)) {
            // Must precede buffer(), so that there is room for the 4096 bytes the read may write.
            unpacker_.reserve_buffer(4096);
            boost::system::error_code error;
            const size_t length = socket_.read_some(boost::asio::buffer(unpacker_.buffer(), 4096), error);
            // An orderly close and a reset both count as closed.
            if (error)
                return std::nullopt;
            unpacker_.buffer_consumed(length);
        }
        // The error and result in the view are msgpack objects whose contents can live in the
        // handle's zone. That is why the handle is a member, and why a reply should be used before
        // the next is asked for.
        return viewFrame(handle_.get());
    }

private:
    // Declared before the socket, which is built on it and has to be destroyed first.
    boost::asio::io_context context_;
    boost::asio::ip::tcp::socket socket_;
    msgpack::unpacker unpacker_;
    msgpack::object_handle handle_;
};

// Packs a decoded value again, so that values of any type can be compared byte for byte.
std::string packedOf(const msgpack::object& object)
{
    msgpack::sbuffer buffer;
    msgpack::pack(buffer, object);
    return std::string(buffer.data(), buffer.size());
}

TEST(RpcServer, ListensOnLoopbackAndChecksEveryCallBeforeTheMethod)
{
    RpcServer server(2);
    int calls = 0;
    // The 2 is the number of parameters a call must have. The count is raised before the
    // parameters are converted, so a call whose conversion fails is counted too.
    server.bind("add", 2, [&](const msgpack::object_array& params) {
        ++calls;
        return packed(params.ptr[0].as<int>() + params.ptr[1].as<int>());
    });
    // The value packed into the RpcError becomes the error of the reply, here the number 0 rather
    // than a text.
    server.bind("busy", 0, [](const msgpack::object_array&) -> std::string { throw RpcError("busy", packed(0u)); });
    server.start();
    ASSERT_NE(server.port(), 0);

    RawCaller caller(server.port());
    const struct {
        std::string method;
        std::string params;
        std::string error;   // packed
        std::string result;  // packed
    } cases[] = {
        {"add", packed(std::make_tuple(2, 3)), packed(msgpack::type::nil_t()), packed(5)},
        {"add", packed(std::make_tuple(2)), {}, packed(msgpack::type::nil_t())},
        {"add", packed(std::make_tuple(2, "x")), packed(std::string("std::bad_cast")), packed(msgpack::type::nil_t())},
        {"missing", packed(std::make_tuple()), {}, packed(msgpack::type::nil_t())},
        {"busy", packed(std::make_tuple()), packed(0u), packed(msgpack::type::nil_t())},
    };
    uint32_t id = 1;
    for (const auto& c : cases) {
        caller.send(requestFrame(id, c.method, c.params));
        const auto reply = caller.reply();
        ASSERT_TRUE(reply) << c.method;
        EXPECT_EQ(reply->id, id);
        // A case with no error bytes asks just for some text, leaving its wording open. The others
        // must match exactly, nil for success included; "std::bad_cast" is what msgpack's
        // type_error says of itself.
        if (!c.error.empty())
            EXPECT_EQ(hex(packedOf(reply->error)), hex(c.error)) << c.method;
        else
            EXPECT_EQ(reply->error.type, msgpack::type::STR) << c.method;
        EXPECT_EQ(hex(packedOf(reply->result)), hex(c.result)) << c.method;
        ++id;
    }
    // The sum and the call that failed decoding; a wrong count, an unknown
    // name or another method never reach it.
    EXPECT_EQ(calls, 2);
}

TEST(RpcServer, APeerSendingNoValidFrameLosesItsConnection)
{
    RecordedLog log;
    RpcServer server(1);
    server.bind("ping", 0, [](const msgpack::object_array&) { return packed(1); });
    server.start();
    // Complete and well-formed msgpack, so it is the depth that has to get it refused.
    std::string deep(100000, '\x91');
    deep += '\xc0';
    const std::string inputs[] = {
        deep,                                   // arrays nested 100,000 deep
        std::string(65536, '\xc1'),             // 64 KiB of a byte no frame has
        packed(std::make_tuple(0, -1, "ping", std::make_tuple())),  // a negative id
        packed(std::make_tuple(9, 1, "ping", std::make_tuple())),   // no such kind
        packed(std::string("ping")),
    };
    // Each input gets a connection of its own, because the server is expected to close it. An
    // empty reply means closed; a connection left open would block the test here.
    for (const std::string& input : inputs) {
        RawCaller caller(server.port());
        caller.send(input);
        EXPECT_FALSE(caller.reply());
    }
    RawCaller caller(server.port());
    caller.send(requestFrame(3, "ping", packed(std::make_tuple())));
    ASSERT_TRUE(caller.reply()) << "the server goes on serving others";
    size_t closed = 0;
    // rfind with position 0 matches at the start only, so whatever follows the prefix in the
    // message does not matter. One message is expected for each of the five inputs.
    for (const std::string& message : log->messages())
        closed += message.rfind("Closed a connection that sent no valid call", 0) == 0;
    EXPECT_EQ(closed, std::size(inputs));
}

TEST(RpcServer, AProgramStartedMeanwhileInheritsNoneOfItsSockets)
{
    RpcServer server(1);
    server.bind("ping", 0, [](const msgpack::object_array&) { return packed(1); });
    server.start();
    RawCaller caller(server.port());
    caller.send(requestFrame(1, "ping", packed(std::make_tuple())));
    // The reply proves that the server has accepted the connection, so its accepted socket exists
    // as well as the listening one when the child is started.
    ASSERT_TRUE(caller.reply());
    const int child = testing_support::spawn({"/bin/sleep", "600"}, testing_support::environmentWith("X", "1"));
    ASSERT_GT(child, 0);
    // Close-on-exec takes effect when the child becomes the new program. Looking at its
    // descriptors sooner could still find the sockets.
    while (platform::programPathOfProcess(child).find("sleep") == std::string::npos)
        std::this_thread::yield();
    int sockets = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(child) + "/fd")) {
        std::error_code error;
        // A socket's entry links to a text that starts with "socket:". With the error code
        // overload, an entry that cannot be read gives an empty path and counts as none.
        sockets += std::filesystem::read_symlink(entry.path(), error).string().rfind("socket:", 0) == 0;
    }
    // Ended and reaped before the expectation, so that no child sleeps on for 600 seconds.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(sockets, 0);
}

class LinkPeer : public ::testing::Test {
protected:
    link_test::PeerProcess peer{TESSARO_LINK_PEER};
};

TEST_F(LinkPeer, ThePeersServiceIsFoundConnectedAndLostOnceWhenItDies)
{
    OwnService service("debugging", {5, 0});
    boost::asio::io_context context;
    ServiceClient client(context, service.settings);
    std::vector<DiscoveredServiceEndpoint> added;
    int lost = 0;
    // Connects from inside the slot, as soon as the endpoint is reported. Every report is kept, so
    // that a second one for the same peer would show in the count.
    client.endpointAdded.connect([&](const DiscoveredServiceEndpoint& e) {
        added.push_back(e);
        client.connect(e);
    });
    client.endpointLost.connect([&](const DiscoveredServiceEndpoint&) { ++lost; });
    // Nothing is connected yet, so post has to throw rather than drop the call or keep it for
    // later.
    EXPECT_THROW(client.post("notify", std::make_tuple(5, "")), std::runtime_error);

    peer.serve(service.settings.endpoint.name, 5);
    ASSERT_TRUE(pollUntil(context, [&] { return client.isConnected(); }));
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].address, "127.0.0.1");
    EXPECT_NE(added[0].endpoint.port, 0);
    // The peer works out the id in its own process, and on the same machine both must get the same
    // one.
    EXPECT_EQ(added[0].endpoint.computerId, ComputerId::localComputerId());

    client.post("notify", std::make_tuple(3, "Restoring failed"));
    ASSERT_TRUE(pollUntil(context, [&] { return !peer.received().empty(); }));
    // The parameters in hex: 92 is an array of two, 03 the number, b0 a string of 16 bytes, and
    // the rest is "Restoring failed".
    EXPECT_EQ(peer.received()[0], "notify 9203b052657374"
                             "6f72696e67206661696c6564");

    // SIGKILL leaves the peer no chance to sign off, so the client has to notice the loss by
    // itself.
    peer.kill();
    ASSERT_TRUE(pollUntil(context, [&] { return lost == 1; }));
    EXPECT_FALSE(client.isConnected());
    // The element stays behind in the table, stale: nothing more is reported.
    context.run_for(std::chrono::milliseconds(700));
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(added.size(), 1u);
}

TEST_F(LinkPeer, AnotherMajorVersionIsIncompatibleAndNotConnected)
{
    OwnService service("incompatible", {5, 0});
    boost::asio::io_context context;
    ServiceClient client(context, service.settings);
    int added = 0;
    std::optional<Version> seen;
    client.endpointAdded.connect([&](const DiscoveredServiceEndpoint&) { ++added; });
    client.endpointIncompatible.connect([&](const DiscoveredServiceEndpoint& e) { seen = e.endpoint.version; });
    // The peer serves major version 6 while the client's settings ask for 5.0.
    peer.serve(service.settings.endpoint.name, 6);
    ASSERT_TRUE(pollUntil(context, [&] { return seen.has_value(); }));
    EXPECT_EQ(seen->major, 6);
    // Checked once the incompatible report has come, so the endpoint was certainly seen and still
    // not offered as one to connect to.
    EXPECT_EQ(added, 0);
    EXPECT_FALSE(client.isConnected());
}

} // namespace

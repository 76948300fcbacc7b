// The other end of the link in the tests: a separate program that serves or
// calls a service over the same tables and frames, as the authoring tool would.
//
//   link-peer serve NAME MAJOR OUTPUT   announce NAME, write each notification's
//                                       method and params (hex) to OUTPUT, one a line
//   link-peer call NAME MAJOR METHOD PARAMS_HEX
//                                       find NAME, call METHOD, print the reply's
//                                       error and result (hex), or "incompatible";
//                                       PARAMS_HEX "@FILE" reads them from FILE,
//                                       for parameters longer than an argument may be

#include "scrivo-common/ipc/DiscoveredEndpointTracker.h"
#include "scrivo-common/ipc/ServiceClient.h"
#include "scrivo-common/ipc/ServiceServer.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace ov::scrivo::ipc;

std::string hex(const char* data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

std::string unhex(const std::string& text)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return bytes;
}

std::string packedOf(const msgpack::object& object)
{
    msgpack::sbuffer buffer;
    msgpack::pack(buffer, object);
    return hex(buffer.data(), buffer.size());
}

int serve(const std::string& name, uint16_t major, const std::string& output)
{
    boost::asio::io_context context;
    ServiceServer server(context, developerServiceSettings(name, {major, 0}), 1);
    std::mutex fileMutex;
    std::ofstream out(output, std::ios::app);
    for (const char* method : {"logMessage", "notify"}) {
        server.rpc().bind(method, 1, [&, method](const msgpack::object_array& params) {
            std::lock_guard lock(fileMutex);
            out << method << ' ' << packedOf(params.ptr[0]) << std::endl;
            return std::string();
        });
    }
    server.startAnnouncing();
    std::cout << "serving " << server.settings().endpoint.port << std::endl;
    for (;;) {
        context.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int call(const std::string& name, uint16_t major, const std::string& method, const std::string& paramsHex)
{
    boost::asio::io_context context;
    ServiceClient client(context, developerServiceSettings(name, {major, 0}));
    std::optional<DiscoveredServiceEndpoint> found;
    bool incompatible = false;
    client.endpointAdded.connect([&](const DiscoveredServiceEndpoint& e) { found = e; });
    client.endpointIncompatible.connect([&](const DiscoveredServiceEndpoint&) { incompatible = true; });
    while (!found && !incompatible)
        context.run_one_for(std::chrono::milliseconds(50));
    if (!found) {
        std::cout << "incompatible" << std::endl;
        return 0;
    }
    boost::asio::ip::tcp::socket socket(context);
    socket.connect({boost::asio::ip::make_address(found->address), found->endpoint.port});
    boost::asio::write(socket, boost::asio::buffer(requestFrame(7, method, unhex(paramsHex))));
    msgpack::unpacker unpacker;
    msgpack::object_handle reply;
    while (!unpacker.next(reply)) {
        unpacker.reserve_buffer(65536);
        const size_t length = socket.read_some(boost::asio::buffer(unpacker.buffer(), 65536));
        unpacker.buffer_consumed(length);
    }
    const RpcFrameView frame = viewFrame(reply.get());
    std::cout << packedOf(frame.error) << ' ' << packedOf(frame.result) << std::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "serve")
        return serve(args[1], static_cast<uint16_t>(std::stoi(args[2])), args[3]);
    if (args.size() == 5 && args[0] == "call") {
        std::string params = args[4];
        if (params.rfind('@', 0) == 0) {
            std::ifstream in(params.substr(1));
            params.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return call(args[1], static_cast<uint16_t>(std::stoi(args[2])), args[3], params);
    }
    std::cerr << "link-peer serve NAME MAJOR OUTPUT | call NAME MAJOR METHOD PARAMS_HEX\n";
    return 2;
}

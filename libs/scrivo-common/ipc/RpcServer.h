#pragma once
// A remote-call server on 127.0.0.1 at a port the system picks, its calls
// run on worker threads of its own. Only loopback peers are served; a peer
// that sends something that is not a frame loses its connection.

#include "scrivo-common/ipc/RpcFrame.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ov::scrivo::ipc {

class RpcSession;

class RpcServer {
public:
    // Gets the call's parameters (an array of the declared count) and returns
    // the packed result; throws RpcError or std::exception for an error reply.
    using Method = std::function<std::string(const msgpack::object_array& params)>;

    // Throws boost::system::system_error when it cannot listen.
    explicit RpcServer(unsigned workers);
    ~RpcServer();
    RpcServer(const RpcServer&) = delete;
    RpcServer& operator=(const RpcServer&) = delete;

    // Before start(). A call with another count of parameters never reaches `method`.
    void bind(const std::string& name, size_t parameterCount, Method method);
    void start();
    uint16_t port() const { return port_; }

    // On a worker: the frame's answer, or empty for a notification.
    std::string answer(const RpcFrameView& frame) const;

private:
    void accept();

    struct Binding {
        size_t parameterCount;
        Method method;
    };
    boost::asio::io_context context_;
    boost::asio::ip::tcp::acceptor acceptor_;
    uint16_t port_ = 0;
    unsigned workerCount_;
    std::map<std::string, Binding> methods_;
    std::mutex sessionsMutex_;
    std::vector<std::weak_ptr<RpcSession>> sessions_;
    std::vector<std::thread> workers_;
};

} // namespace ov::scrivo::ipc

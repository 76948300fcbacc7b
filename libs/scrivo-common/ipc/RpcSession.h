#pragma once
// One peer's connection to a remote-call server: frames are read, answered
// in order and written back on the server's workers.

#include "scrivo-common/ipc/RpcFrame.h"

#include <boost/asio/ip/tcp.hpp>

#include <array>
#include <memory>

namespace ov::scrivo::ipc {

class RpcServer;

class RpcSession : public std::enable_shared_from_this<RpcSession> {
public:
    RpcSession(boost::asio::ip::tcp::socket socket, const RpcServer& server);
    void start();
    // Any thread: ends the connection.
    void close();

private:
    void read();
    bool answerFrames();

    boost::asio::ip::tcp::socket socket_;
    const RpcServer& server_;
    msgpack::unpacker unpacker_;
    std::array<char, 16384> chunk_{};
};

} // namespace ov::scrivo::ipc

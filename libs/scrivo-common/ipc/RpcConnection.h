#pragma once
// The client's end of a connection: connects and writes on the I/O context's
// thread, and reads only to notice the peer going away.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <string>

namespace ov::scrivo::ipc {

class RpcConnection : public std::enable_shared_from_this<RpcConnection> {
public:
    enum class State { initial, connected, disconnected };

    explicit RpcConnection(boost::asio::io_context& context);
    void start(const boost::asio::ip::tcp::endpoint& peer);
    State state() const { return state_.load(); }
    // Any thread; the bytes go out in the order sent.
    void send(std::string frame);
    void close();

private:
    void writeNext();
    void readUntilClosed();

    boost::asio::io_context& context_;
    boost::asio::ip::tcp::socket socket_;
    std::atomic<State> state_{State::initial};
    std::deque<std::string> queue_;
    std::array<char, 4096> discard_{};
};

} // namespace ov::scrivo::ipc

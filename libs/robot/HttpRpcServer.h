#pragma once
// A small single-threaded HTTP server for XML-RPC: POST requests on any path,
// their bodies handed to one handler, keep-alive connections. It works only
// inside work(), so it runs on whatever thread calls that.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ov::robot {

class HttpRpcServer {
public:
    using Handler = std::function<std::string(const std::string& body)>;
    // A request larger than this is refused and its connection closed.
    static constexpr size_t kMaxRequestBytes = 4u << 20;

    explicit HttpRpcServer(Handler handler);
    ~HttpRpcServer();
    HttpRpcServer(const HttpRpcServer&) = delete;
    HttpRpcServer& operator=(const HttpRpcServer&) = delete;

    // Listens on the loopback address only; port 0 takes a free one. False
    // when the port cannot be bound.
    bool bindAndListen(uint16_t port, int backlog = 5);
    uint16_t port() const;
    // Accepts, reads, answers for at most the given time.
    void work(int milliseconds);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace ov::robot

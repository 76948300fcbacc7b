/*
 * Accepts connections on the loopback address and answers POST requests by passing the body to one
 * handler and writing back the string it returns. Each connection loops through reading, parsing
 * and replying, and has one asynchronous operation pending at a time. Its completion callbacks
 * hold shared pointers to it, so it lives as long as something is pending. All callbacks run
 * inside work(), on the caller's thread, so the shared handler and the buffers need no locks.
 */
#include "robot/HttpRpcServer.h"

// Boost 1.81's awaitable.hpp uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>

namespace ov::robot {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The value of a header in the lower-cased head, or empty.
std::string headerValue(const std::string& head, const std::string& name)
{
    // The leading line break makes the name match only at the start of a header line, not inside a
    // value or a longer name.
    const std::string key = "\r\n" + name + ":";
    const size_t at = head.find(key);
    if (at == std::string::npos)
        return {};
    size_t begin = at + key.size();
    const size_t end = head.find("\r\n", begin);
    while (begin < end && (head[begin] == ' ' || head[begin] == '\t'))
        ++begin;
    std::string value = head.substr(begin, end - begin);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.pop_back();
    return value;
}

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, const HttpRpcServer::Handler& handler)
        : socket_(std::move(socket)), handler_(handler)
    {
    }

    void start() { read(); }

private:
    void read()
    {
        // The callback's copy keeps the connection alive until the read completes; nothing else
        // owns it.
        auto self = shared_from_this();
        socket_.async_read_some(asio::buffer(chunk_), [self](const boost::system::error_code& error, size_t count) {
            if (error)
                return; // the peer went: the connection ends with its last reference
            self->buffer_.append(self->chunk_.data(), count);
            self->parse();
        });
    }

    void parse()
    {
        const size_t headEnd = buffer_.find("\r\n\r\n");
        if (headEnd == std::string::npos) {
            // This limit covers a head whose closing blank line has not arrived; body size is
            // checked separately below.
            if (buffer_.size() > 64 * 1024)
                return reply(431, "Request Header Fields Too Large", {}, false);
            return read();
        }
        // Two of the four end bytes are kept, so the last header line still ends in a line break
        // and headerValue finds its end.
        const std::string head = lowered(buffer_.substr(0, headEnd + 2));
        const size_t lineEnd = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineEnd);
        const bool http10 = requestLine.size() >= 8 && requestLine.compare(requestLine.size() - 8, 8, "http/1.0") == 0;
        const std::string connection = headerValue(head, "connection");
        // HTTP/1.0 closes unless keep-alive is asked for; otherwise the connection stays open
        // unless the client sends close.
        const bool keepAlive = http10 ? connection == "keep-alive" : connection != "close";
        if (requestLine.rfind("post ", 0) != 0)
            return reply(405, "Method Not Allowed", {}, false);
        if (!headerValue(head, "transfer-encoding").empty())
            return reply(411, "Length Required", {}, false);
        const std::string lengthText = headerValue(head, "content-length");
        // At most nine digits means at most 999999999, which fits even a 32-bit unsigned long, so
        // std::stoul cannot throw here.
        if (lengthText.empty() || lengthText.size() > 9 ||
            !std::all_of(lengthText.begin(), lengthText.end(), [](unsigned char c) { return std::isdigit(c); }))
            return reply(411, "Length Required", {}, false);
        const size_t length = std::stoul(lengthText);
        if (length > HttpRpcServer::kMaxRequestBytes)
            return reply(413, "Payload Too Large", {}, false);
        const size_t bodyStart = headEnd + 4;
        // With headEnd 100 and length 50 the body starts at 104 and 154 bytes are needed. Until
        // then each read appends more and the head is parsed afresh.
        if (buffer_.size() < bodyStart + length)
            return read();
        const std::string body = buffer_.substr(bodyStart, length);
        // Removes just this request; bytes after it belong to the next one and are parsed once the
        // reply has been written.
        buffer_.erase(0, bodyStart + length);
        reply(200, "OK", handler_(body), keepAlive);
    }

    void reply(int status, const char* reason, std::string body, bool keepAlive)
    {
        auto self = shared_from_this();
        // The text lives in a member because async_write does not copy its buffer. It must stay
        // unchanged until the write completes, which holds because the next parse starts from the
        // completion callback.
        response_ = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
        if (status == 200)
            response_ += "Content-Type: text/xml\r\n";
        response_ += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        response_ += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        response_ += body;
        asio::async_write(socket_, asio::buffer(response_),
                          [self, keepAlive](const boost::system::error_code& error, size_t) {
                              if (error || !keepAlive) {
                                  boost::system::error_code ignored;
                                  self->socket_.shutdown(tcp::socket::shutdown_both, ignored);
                                  // No new operation is started, so the connection is destroyed
                                  // once this callback lets go of its reference.
                                  return;
                              }
                              self->parse(); // a pipelined request may be waiting
                          });
    }

    tcp::socket socket_;
    const HttpRpcServer::Handler& handler_;
    std::array<char, 8192> chunk_{};
    std::string buffer_;
    std::string response_;
};

} // namespace

struct HttpRpcServer::State {
    explicit State(Handler h) : handler(std::move(h)) {}
    // Declared before io so that it is destroyed after it: connections held by callbacks still
    // pending in io refer to this handler.
    Handler handler;
    asio::io_context io;
    tcp::acceptor acceptor{io};

    void accept()
    {
        acceptor.async_accept([this](const boost::system::error_code& error, tcp::socket socket) {
            if (!error)
                std::make_shared<Connection>(std::move(socket), handler)->start();
            // Each accept arms the next one, even after an error, and closing the acceptor ends
            // the chain.
            if (acceptor.is_open())
                accept();
        });
    }
};

HttpRpcServer::HttpRpcServer(Handler handler) : state_(std::make_unique<State>(std::move(handler))) {}

HttpRpcServer::~HttpRpcServer()
{
    boost::system::error_code ignored;
    state_->acceptor.close(ignored);
    // Pending handlers run once more with an error and release their connections.
    state_->io.stop();
}

bool HttpRpcServer::bindAndListen(uint16_t port, int backlog)
{
    boost::system::error_code error;
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
    tcp::acceptor& acceptor = state_->acceptor;
    acceptor.open(endpoint.protocol(), error);
    if (!error)
        acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error)
        acceptor.bind(endpoint, error);
    if (!error)
        acceptor.listen(backlog, error);
    if (error) {
        // Closing after a failed step lets a later call open the acceptor again.
        acceptor.close(error);
        return false;
    }
    state_->accept();
    return true;
}

uint16_t HttpRpcServer::port() const
{
    boost::system::error_code error;
    // Asks the socket itself, so the port picked for a request of port 0 is reported; without an
    // open acceptor the result is 0.
    const tcp::endpoint endpoint = state_->acceptor.local_endpoint(error);
    return error ? 0 : endpoint.port();
}

void HttpRpcServer::work(int milliseconds)
{
    // A context that has stopped makes run_for return at once until it is restarted. The time
    // limit does not interrupt a handler that is already running.
    if (state_->io.stopped())
        state_->io.restart();
    state_->io.run_for(std::chrono::milliseconds(milliseconds));
}

} // namespace ov::robot

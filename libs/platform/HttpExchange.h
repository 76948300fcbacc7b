/*
 * Splits a URL into what a connection needs and runs one request as a chain of asynchronous steps:
 * resolve, connect, handshake, write, read. The first step that fails, or the final read, calls
 * finish, which ends the chain. The calling thread drives the chain in short slices so that it can
 * notice a cancel or the deadline in between. The TLS module gets the same inputs, packed in a
 * Call, through the function pointer in TlsModule.
 */
#pragma once
// One HTTP/1.1 exchange on a Beast stream, shared by the plain transport and
// the TLS module: the URL split, the request, and the run of the handlers
// with its time-out and cancellation. Not for callers outside the platform.

#include "platform/HttpRequest.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <optional>

namespace platform::http_exchange {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct UrlParts {
    std::string scheme;
    std::string host;
    std::string port;
    std::string target;
};

inline std::optional<UrlParts> splitUrl(const std::string& url)
{
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos)
        return std::nullopt;
    UrlParts parts;
    parts.scheme = url.substr(0, schemeEnd);
    for (char& c : parts.scheme)
        c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (parts.scheme != "http" && parts.scheme != "https")
        return std::nullopt;
    const size_t hostStart = schemeEnd + 3;
    // The host may end at a query or fragment with no path before it, hence three end characters
    // and not just the slash.
    const size_t pathStart = url.find_first_of("/?#", hostStart);
    const std::string authority = url.substr(hostStart, pathStart == std::string::npos ? std::string::npos
                                                                                         : pathStart - hostStart);
    const size_t colon = authority.rfind(':');
    parts.host = colon == std::string::npos ? authority : authority.substr(0, colon);
    parts.port = colon == std::string::npos ? (parts.scheme == "https" ? "443" : "80") : authority.substr(colon + 1);
    // An '@' means user info before the host, which is refused here instead of reaching the
    // resolver as part of the name.
    if (parts.host.empty() || parts.port.empty() || authority.find('@') != std::string::npos)
        return std::nullopt;
    parts.target = pathStart == std::string::npos ? "/" : url.substr(pathStart);
    if (parts.target.front() != '/')
        parts.target.insert(0, "/");
    const size_t fragment = parts.target.find('#');
    if (fragment != std::string::npos)
        parts.target.erase(fragment);
    return parts;
}

// What the TLS module is handed; the texts are the caller's and outlive the call.
struct Call {
    const std::string* method;
    const UrlParts* url;
    const std::string* body;
    const std::string* contentType;
    int timeoutMs;
    // May be null, which means the call cannot be cancelled.
    const std::atomic<bool>* cancel;
};

// Resolves, connects, runs `handshake(next)` (which calls `next` with its
// error code), writes the request and reads the answer, all within the call's
// time-out. `Stream` is a tcp_stream or a layer over one.
template <class Stream, class Handshake>
HttpResponse exchange(asio::io_context& context, Stream& stream, const Call& call, Handshake handshake)
{
    HttpResponse response;
    // The time-out, cancel and shutdown belong to the TCP layer, so they are reached the same way
    // with or without TLS on top.
    beast::tcp_stream& connection = beast::get_lowest_layer(stream);
    tcp::resolver resolver(context);
    beast::flat_buffer buffer;
    // 11 is how Beast writes HTTP/1.1.
    http::request<http::string_body> request{http::string_to_verb(*call.method), call.url->target, 11};
    request.set(http::field::host, call.url->host);
    request.set(http::field::connection, "close");
    if (!call.contentType->empty())
        request.set(http::field::content_type, *call.contentType);
    request.body() = *call.body;
    // Sets Content-Length from the body, so it has to come after the body is assigned.
    request.prepare_payload();
    http::response<http::string_body> answer;
    beast::error_code failure;
    bool done = false;

    const auto finish = [&](beast::error_code code) {
        failure = code;
        done = true;
    };
    const auto send = [&] {
        http::async_write(stream, request, [&](beast::error_code written, size_t) {
            if (written)
                return finish(written);
            http::async_read(stream, buffer, answer, [&](beast::error_code read, size_t) { finish(read); });
        });
    };
    // Set once and not renewed per step, so connect, handshake, write and read share this one
    // span. It does not cover name resolution, which the deadline below bounds.
    connection.expires_after(std::chrono::milliseconds(call.timeoutMs));
    resolver.async_resolve(call.url->host, call.url->port,
                           [&](beast::error_code code, tcp::resolver::results_type found) {
                               if (code)
                                   return finish(code);
                               connection.async_connect(found, [&](beast::error_code connected, const tcp::endpoint&) {
                                   if (connected)
                                       return finish(connected);
                                   handshake([&](beast::error_code shaken) {
                                       if (shaken)
                                           return finish(shaken);
                                       send();
                                   });
                               });
                           });

    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(call.timeoutMs);
    bool stopped = false;
    // The handlers hold references to locals of this function, so the loop may end only after
    // finish has run; leaving right after a cancel would let them write to a dead frame.
    while (!done) {
        // The slice bounds how late a cancel or the deadline is noticed: about 20 ms while the
        // handlers themselves are quick.
        context.run_for(std::chrono::milliseconds(20));
        const bool cancelNow = call.cancel != nullptr && call.cancel->load();
        if (!done && !stopped && (cancelNow || std::chrono::steady_clock::now() >= giveUp)) {
            // The handlers still run, with operation_aborted.
            stopped = true;
            // When the cancel flag and the deadline are met in the same pass, the call counts as
            // cancelled.
            response.cancelled = cancelNow;
            resolver.cancel();
            connection.cancel();
        }
        // A context that ran out of work stays stopped, and run_for would then return at once
        // without running anything until it is restarted.
        if (context.stopped() && !done)
            context.restart();
    }
    if (failure) {
        // Either time limit may strike first. The stream's own reports beast::error::timeout,
        // while the loop's cancel shows up as an aborted operation, so stopped is needed to give
        // both the same text.
        response.error = failure == beast::error::timeout || (stopped && !response.cancelled) ? "Timeout expired"
                                                                                               : failure.message();
        return response;
    }
    response.received = true;
    response.status = int(answer.result_int());
    response.body = std::move(answer.body());
    // The answer is already complete, and the server may have closed first, as "Connection: close"
    // asks; an error here changes nothing for the caller.
    beast::error_code ignored;
    connection.socket().shutdown(tcp::socket::shutdown_both, ignored);
    return response;
}

// The TLS module's one entry, found by name after it is loaded.
struct TlsModule {
    HttpResponse (*request)(const Call& call);
};
inline constexpr const char* kTlsModuleEntry = "tessaroTlsModule";
inline constexpr const char* kTlsModuleFile = "libtessaro-tls.so";

} // namespace platform::http_exchange

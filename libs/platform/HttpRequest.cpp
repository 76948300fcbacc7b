#include "platform/HttpRequest.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <optional>

namespace platform {

namespace {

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

std::optional<UrlParts> splitUrl(const std::string& url)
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
    const size_t pathStart = url.find_first_of("/?#", hostStart);
    const std::string authority = url.substr(hostStart, pathStart == std::string::npos ? std::string::npos
                                                                                         : pathStart - hostStart);
    const size_t colon = authority.rfind(':');
    parts.host = colon == std::string::npos ? authority : authority.substr(0, colon);
    parts.port = colon == std::string::npos ? (parts.scheme == "https" ? "443" : "80") : authority.substr(colon + 1);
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

} // namespace

bool isHttpUrl(const std::string& url)
{
    return splitUrl(url).has_value();
}

HttpResponse httpRequest(const std::string& method, const std::string& url, const std::string& body,
                         const std::string& contentType, int timeoutMs, const std::atomic<bool>* cancel)
{
    HttpResponse response;
    const std::optional<UrlParts> parts = splitUrl(url);
    if (!parts) {
        response.error = "invalid URL";
        return response;
    }
    if (parts->scheme == "https") {
        response.error = "https is not available";
        return response;
    }

    asio::io_context context;
    tcp::resolver resolver(context);
    beast::tcp_stream stream(context);
    beast::flat_buffer buffer;
    http::request<http::string_body> request{http::string_to_verb(method), parts->target, 11};
    request.set(http::field::host, parts->host);
    request.set(http::field::connection, "close");
    if (!contentType.empty())
        request.set(http::field::content_type, contentType);
    request.body() = body;
    request.prepare_payload();
    http::response<http::string_body> answer;
    beast::error_code failure;
    bool done = false;

    const auto finish = [&](beast::error_code code) {
        failure = code;
        done = true;
    };
    stream.expires_after(std::chrono::milliseconds(timeoutMs));
    resolver.async_resolve(parts->host, parts->port, [&](beast::error_code code, tcp::resolver::results_type found) {
        if (code)
            return finish(code);
        stream.async_connect(found, [&](beast::error_code connected, const tcp::endpoint&) {
            if (connected)
                return finish(connected);
            http::async_write(stream, request, [&](beast::error_code written, size_t) {
                if (written)
                    return finish(written);
                http::async_read(stream, buffer, answer, [&](beast::error_code read, size_t) { finish(read); });
            });
        });
    });

    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool stopped = false;
    while (!done) {
        context.run_for(std::chrono::milliseconds(20));
        const bool cancelNow = cancel != nullptr && cancel->load();
        if (!done && !stopped && (cancelNow || std::chrono::steady_clock::now() >= giveUp)) {
            // The handlers still run, with operation_aborted.
            stopped = true;
            response.cancelled = cancelNow;
            resolver.cancel();
            stream.cancel();
        }
        if (context.stopped() && !done)
            context.restart();
    }
    if (failure) {
        response.error = failure == beast::error::timeout || (stopped && !response.cancelled) ? "Timeout expired"
                                                                                               : failure.message();
        return response;
    }
    response.received = true;
    response.status = int(answer.result_int());
    response.body = std::move(answer.body());
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    return response;
}

} // namespace platform

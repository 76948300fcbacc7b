#pragma once
// One HTTP/1.1 exchange, blocking its caller: the method, an absolute
// "http[s]://host[:port]/path" URL, a body with its content type. Any thread;
// each call has its own connection.

#include <atomic>
#include <string>

namespace platform {

struct HttpResponse {
    // A status line and the whole body arrived.
    bool received = false;
    bool cancelled = false;
    int status = 0;
    std::string body;
    // The transport's error text when nothing was received.
    std::string error;
};

// True for an http or https URL with a host.
bool isHttpUrl(const std::string& url);

// Gives up after `timeoutMs`, or soon after `*cancel` turns true (null: never).
// https verifies the server's certificate against the system's store (or
// the file SSL_CERT_FILE names) and its host name; a refused certificate is a
// transport error. The TLS libraries are loaded with the first https call.
HttpResponse httpRequest(const std::string& method, const std::string& url, const std::string& body,
                         const std::string& contentType, int timeoutMs, const std::atomic<bool>* cancel);

} // namespace platform

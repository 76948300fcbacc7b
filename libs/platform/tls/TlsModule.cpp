// The https exchange, in a module of its own: it alone links the TLS
// libraries, and the platform loads it with the first https request.

#include "platform/HttpExchange.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>

#include <openssl/ssl.h>

namespace {

using namespace platform::http_exchange;
namespace ssl = asio::ssl;

platform::HttpResponse httpsRequest(const Call& call)
{
    ssl::context tls(ssl::context::tls_client);
    beast::error_code failure;
    // The system's store, or the file or folder SSL_CERT_FILE and SSL_CERT_DIR name.
    tls.set_default_verify_paths(failure);
    tls.set_verify_mode(ssl::verify_peer, failure);
    asio::io_context context;
    beast::ssl_stream<beast::tcp_stream> stream(context, tls);
    const std::string& host = call.url->host;
    stream.set_verify_callback(ssl::host_name_verification(host), failure);
    boost::system::error_code notAddress;
    asio::ip::make_address(host, notAddress);
    // Servers with several names pick the certificate by the name asked for.
    if (notAddress && SSL_set_tlsext_host_name(stream.native_handle(), host.c_str()) != 1) {
        platform::HttpResponse refused;
        refused.error = "the host name cannot be sent";
        return refused;
    }
    return exchange(context, stream, call, [&](auto next) { stream.async_handshake(ssl::stream_base::client, next); });
}

const TlsModule kModule{&httpsRequest};

} // namespace

extern "C" __attribute__((visibility("default"))) const TlsModule* tessaroTlsModule()
{
    return &kModule;
}

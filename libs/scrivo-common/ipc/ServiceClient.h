#pragma once
// Watches for one named service on this computer, keeps its live endpoints
// and holds a connection to one of them, through which notifications go out.
// Discovery, the signals and the socket run on the thread that polls the
// I/O context; post may be called from any thread.

#include "scrivo-common/ipc/DiscoveredEndpointTracker.h"
#include "scrivo-common/ipc/DiscoveryRoles.h"
#include "scrivo-common/ipc/RpcFrame.h"

#include <boost/asio/io_context.hpp>

#include <memory>
#include <mutex>
#include <string>

namespace ov::scrivo::ipc {

class RpcConnection;

class ServiceClient : public EndpointSignals {
public:
    // Throws interprocess_exception when the discovery table cannot be opened.
    ServiceClient(boost::asio::io_context& context, ServiceDiscoverySettings settings);
    ~ServiceClient();
    ServiceClient(const ServiceClient&) = delete;
    ServiceClient& operator=(const ServiceClient&) = delete;

    void connect(const DiscoveredServiceEndpoint& endpoint);
    void connect(const std::string& host, uint16_t port);
    bool isConnected() const;
    // Throws std::runtime_error "client is not in connected state".
    void postPacked(const std::string& method, const std::string& packedParams);
    template <class... Arguments>
    void post(const std::string& method, const Arguments&... arguments)
    {
        postPacked(method, packed(std::make_tuple(arguments...)));
    }
    void reset();

    // Logs the current exception of a failed remote call.
    static void defaultExceptionHandler(std::exception_ptr failure);

    // The sighting filter: this computer's endpoints of the wanted name.
    void considerSighting(DiscoveredServiceEndpoint sighting);

private:
    boost::asio::io_context& context_;
    ServiceDiscoverySettings settings_;
    DiscoveredEndpointTracker tracker_;
    std::unique_ptr<DiscovererBase> discoverer_;
    mutable std::mutex mutex_;
    std::shared_ptr<RpcConnection> connection_;
    std::string host_;
    uint16_t port_ = 0;
};

} // namespace ov::scrivo::ipc

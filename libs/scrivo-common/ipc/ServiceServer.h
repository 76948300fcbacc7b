#pragma once
// A remote-call server with the announcer that makes it findable. Methods are
// bound before startAnnouncing; announcing runs on the thread that polls the
// service's I/O context, the calls on the server's own workers.

#include "scrivo-common/ipc/DiscoveryRoles.h"
#include "scrivo-common/ipc/RpcServer.h"

#include <boost/asio/io_context.hpp>

#include <memory>

namespace ov::scrivo::ipc {

class ServiceServer {
public:
    ServiceServer(boost::asio::io_context& context, ServiceDiscoverySettings settings, unsigned workers);
    // Sessions closed and workers ended before the endpoint is withdrawn.
    ~ServiceServer();

    RpcServer& rpc() { return server_; }
    void startAnnouncing();
    void setInstanceInfo(std::string info);
    const ServiceDiscoverySettings& settings() const { return settings_; }

private:
    boost::asio::io_context& context_;
    std::unique_ptr<AnnouncerBase> announcer_;
    RpcServer server_;
    ServiceDiscoverySettings settings_;
};

} // namespace ov::scrivo::ipc

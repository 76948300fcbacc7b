/*
 * Starts the call server before building the announcer, because the announcement carries the
 * server's port.
 */
#include "scrivo-common/ipc/ServiceServer.h"

#include "scrivo-common/ipc/DiscoveryFactory.h"

namespace ov::scrivo::ipc {

ServiceServer::ServiceServer(boost::asio::io_context& context, ServiceDiscoverySettings settings, unsigned workers)
    : context_(context), server_(workers), settings_(std::move(settings))
{
}

ServiceServer::~ServiceServer() = default;

void ServiceServer::startAnnouncing()
{
    // An existing announcer marks the server as started, so a repeated call replaces the announcer
    // alone.
    if (!announcer_)
        server_.start();
    settings_.endpoint.port = server_.port();
    announcer_ = makeAnnouncer(context_, settings_);
    announcer_->start();
}

void ServiceServer::setInstanceInfo(std::string info)
{
    if (announcer_)
        announcer_->setInstanceInfo(info);
    // Kept in the settings too, so that an announcer built later starts with it.
    settings_.endpoint.instanceInfo = std::move(info);
}

} // namespace ov::scrivo::ipc

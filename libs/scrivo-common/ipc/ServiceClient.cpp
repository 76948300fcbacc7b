/*
 * Joins discovery to a single connection. Sightings from the discoverer pass a filter into the
 * tracker, whose loss signal drops the connection if it led to the lost endpoint. Finding an
 * endpoint does not connect by itself: connect has to be called. The mutex guards the connection
 * pointer with its host and port, and connections are closed after it is released.
 */
#include "scrivo-common/ipc/ServiceClient.h"

#include "scrivo-common/ipc/DiscoveryFactory.h"
#include "scrivo-common/ipc/LinkLog.h"
#include "scrivo-common/ipc/RpcConnection.h"

#include <stdexcept>

namespace ov::scrivo::ipc {

ServiceClient::ServiceClient(boost::asio::io_context& context, ServiceDiscoverySettings settings)
    : context_(context), settings_(settings), tracker_(context, settings, *this)
{
    // The handler feeds tracker_, which is declared earlier and so already exists here.
    discoverer_ = makeDiscoverer(context, settings_);
    discoverer_->setDiscoveryHandler([this](DiscoveredServiceEndpoint e) { considerSighting(std::move(e)); });
    tracker_.start();
    endpointLost.connect([this](const DiscoveredServiceEndpoint& lost) {
        std::unique_lock lock(mutex_);
        const bool ours = connection_ && connection_->state() == RpcConnection::State::connected &&
                          host_ == lost.address && port_ == lost.endpoint.port;
        lock.unlock();
        if (ours)
            reset();
    });
}

ServiceClient::~ServiceClient()
{
    // The source of sightings goes first, so that none reaches a stopped tracker.
    discoverer_.reset();
    tracker_.stop();
    reset();
}

void ServiceClient::considerSighting(DiscoveredServiceEndpoint sighting)
{
    if (sighting.endpoint.computerId != ComputerId::localComputerId() ||
        sighting.endpoint.name != settings_.endpoint.name)
        return;
    tracker_.update(std::move(sighting));
}

void ServiceClient::connect(const DiscoveredServiceEndpoint& endpoint) { connect(endpoint.address, endpoint.endpoint.port); }

void ServiceClient::connect(const std::string& host, uint16_t port)
{
    boost::system::error_code error;
    // Parses numeric addresses without a name lookup, so "localhost" is refused. A refusal leaves
    // the present connection as it is.
    const auto address = boost::asio::ip::make_address(host, error);
    // Discovery yields loopback only; anything else is not ours to reach.
    if (error || !address.is_loopback()) {
        SCRIVO_LINK_LOG(spdlog::level::info, "Can not connect to server \"{}:{}\": {}", host, port,
                        error ? error.message() : "not a loopback address");
        return;
    }
    auto connection = std::make_shared<RpcConnection>(context_);
    connection->start(boost::asio::ip::tcp::endpoint(address, port));
    std::shared_ptr<RpcConnection> previous;
    {
        std::lock_guard lock(mutex_);
        // The new connection replaces the old one before it is established, so isConnected may
        // stay false for a while after connect returns.
        previous = std::exchange(connection_, connection);
        host_ = host;
        port_ = port;
    }
    if (previous)
        previous->close();
}

bool ServiceClient::isConnected() const
{
    std::lock_guard lock(mutex_);
    return connection_ && connection_->state() == RpcConnection::State::connected;
}

void ServiceClient::postPacked(const std::string& method, const std::string& packedParams)
{
    // The copied pointer keeps the connection alive if another thread calls reset meanwhile, and
    // lets send run outside the lock.
    std::shared_ptr<RpcConnection> connection;
    {
        std::lock_guard lock(mutex_);
        if (connection_ && connection_->state() == RpcConnection::State::connected)
            connection = connection_;
    }
    if (!connection)
        throw std::runtime_error("client is not in connected state");
    connection->send(notificationFrame(method, packedParams));
}

void ServiceClient::reset()
{
    std::shared_ptr<RpcConnection> previous;
    {
        std::lock_guard lock(mutex_);
        previous = std::move(connection_);
        host_.clear();
        port_ = 0;
    }
    if (previous)
        previous->close();
}

void ServiceClient::defaultExceptionHandler(std::exception_ptr failure)
{
    try {
        // Rethrowing recovers the exception's type, so failure must not be null. type_error
        // derives from std::exception and has to be caught first; exceptions of unrelated types
        // pass on to the caller.
        std::rethrow_exception(failure);
    } catch (const msgpack::type_error& error) {
        SCRIVO_LINK_LOG(spdlog::level::err, "Error while unpacking: {}", error.what());
    } catch (const std::exception& error) {
        SCRIVO_LINK_LOG(spdlog::level::err, "Unexpected error: {}", error.what());
    }
}

} // namespace ov::scrivo::ipc

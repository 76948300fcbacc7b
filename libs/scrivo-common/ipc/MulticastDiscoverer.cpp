#include "scrivo-common/ipc/MulticastDiscoverer.h"

#include "scrivo-common/ipc/LinkLog.h"
#include "scrivo-common/ipc/MulticastDatagram.h"
#include "scrivo-common/ipc/ServiceDiscoveryStrategy.h"

#include <boost/asio/ip/multicast.hpp>

#include <msgpack.hpp>

namespace ov::scrivo::ipc {

namespace {

// The largest UDP payload over IPv4: every datagram fits.
constexpr std::size_t kLargestDatagram = 65507;

} // namespace

MulticastDiscoverer::MulticastDiscoverer(boost::asio::io_context& context, const ServiceDiscoverySettings& settings,
                                         const LinkClock& clock)
    : socket_(context), buffer_(kLargestDatagram), clock_(clock)
{
    const boost::asio::ip::address_v4 group = sendAddress(settings.strategy);
    socket_.open(boost::asio::ip::udp::v4());
    socket_.set_option(boost::asio::socket_base::reuse_address(true));
    // Bound to the group itself, not to every address: nothing else is read.
    socket_.bind(boost::asio::ip::udp::endpoint(group, settings.multicastPort));
    socket_.set_option(boost::asio::ip::multicast::join_group(group, boost::asio::ip::address_v4::loopback()));
    socket_.set_option(boost::asio::ip::multicast::enable_loopback(true));
    scheduleReceive();
}

MulticastDiscoverer::~MulticastDiscoverer()
{
    boost::system::error_code ignored;
    socket_.close(ignored);
}

void MulticastDiscoverer::scheduleReceive()
{
    socket_.async_receive_from(
        boost::asio::buffer(buffer_), sender_,
        [this, alive = std::weak_ptr<int>(alive_)](const boost::system::error_code& error, std::size_t length) {
            if (alive.expired() || error == boost::asio::error::operation_aborted)
                return;
            if (error)
                SCRIVO_LINK_LOG(spdlog::level::err, "Multicast receive failed: {}", error.message());
            else if (length > 0)
                onMessage(sender_.address(), std::string(buffer_.data(), length));
            scheduleReceive();
        });
}

void MulticastDiscoverer::onMessage(const boost::asio::ip::address& address, const std::string& payload)
{
    // Only this machine announces to us.
    if (!address.is_loopback())
        return;
    std::optional<DecodedDatagram> decoded;
    try {
        decoded = decodeDatagram(payload);
    } catch (const msgpack::type_error& error) {
        SCRIVO_LINK_LOG(spdlog::level::warn, "Received bad ServiceEndpoint packet: {}", error.what());
        return;
    }
    if (!decoded) {
        // A peer that keeps sending noise gets one line, not one per datagram.
        if (!reportedMalformed_)
            SCRIVO_LINK_LOG(spdlog::level::warn, "Dropped multicast datagrams that hold no endpoint");
        reportedMalformed_ = true;
        return;
    }
    notifyDiscovered({decoded->messageVersion, std::move(decoded->endpoint), address.to_string(),
                      clock_.systemTicks()});
}

} // namespace ov::scrivo::ipc

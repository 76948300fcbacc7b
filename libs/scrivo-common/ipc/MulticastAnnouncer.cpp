#include "scrivo-common/ipc/MulticastAnnouncer.h"

#include "scrivo-common/ipc/LinkLog.h"
#include "scrivo-common/ipc/MulticastDatagram.h"
#include "scrivo-common/ipc/ServiceDiscoveryStrategy.h"

#include <boost/asio/ip/multicast.hpp>

namespace ov::scrivo::ipc {

MulticastAnnouncer::MulticastAnnouncer(boost::asio::io_context& context, ServiceDiscoverySettings settings)
    : settings_(std::move(settings)),
      socket_(context),
      destination_(sendAddress(settings_.strategy), settings_.multicastPort),
      timer_(context, std::chrono::milliseconds(settings_.announceIntervalMs), [this] {
          send();
          timer_.schedule();
      })
{
    socket_.open(boost::asio::ip::udp::v4());
    socket_.set_option(boost::asio::ip::multicast::outbound_interface(boost::asio::ip::address_v4::loopback()));
    socket_.set_option(boost::asio::ip::multicast::hops(0));
    socket_.set_option(boost::asio::ip::multicast::enable_loopback(true));
}

MulticastAnnouncer::~MulticastAnnouncer() { stop(); }

void MulticastAnnouncer::start()
{
    running_ = true;
    send();
    timer_.schedule();
}

void MulticastAnnouncer::stop()
{
    running_ = false;
    timer_.cancel();
}

void MulticastAnnouncer::setInstanceInfo(std::string info) { settings_.endpoint.instanceInfo = std::move(info); }

void MulticastAnnouncer::send()
{
    if (!running_)
        return;
    boost::system::error_code error;
    socket_.send_to(boost::asio::buffer(encodeServiceEndpoint(settings_.endpoint)), destination_, 0, error);
    // The schedule goes on: the next period tries again.
    if (error)
        SCRIVO_LINK_LOG(spdlog::level::err, "Multicast send failed: {}", error.message());
}

} // namespace ov::scrivo::ipc

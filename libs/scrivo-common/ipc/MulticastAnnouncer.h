#pragma once
// Sends a service's endpoint to the multicast group of a multicast strategy
// at once on start and then every period. Nothing leaves the machine: the
// datagrams go out on the loopback interface with a time-to-live of 0. On
// its owner's polling thread only.

#include "scrivo-common/ipc/DiscoveryRoles.h"
#include "scrivo-common/ipc/LinkTimer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

namespace ov::scrivo::ipc {

class MulticastAnnouncer final : public AnnouncerBase {
public:
    // Throws boost::system::system_error when the socket cannot be set up and
    // std::runtime_error for a strategy without a group.
    MulticastAnnouncer(boost::asio::io_context& context, ServiceDiscoverySettings settings);
    ~MulticastAnnouncer() override;

    void start() override;
    void stop() override;
    // Goes out with the next period's datagram.
    void setInstanceInfo(std::string info) override;

    // One datagram; the timer sends it every period.
    void send();

private:
    ServiceDiscoverySettings settings_;
    boost::asio::ip::udp::socket socket_;
    boost::asio::ip::udp::endpoint destination_;
    LinkTimer timer_;
    bool running_ = false;
};

} // namespace ov::scrivo::ipc

#pragma once
// Listens on the multicast group of a multicast strategy and reports every
// endpoint a datagram carries. Only this machine is heard: the group is
// joined on the loopback interface and a datagram from any other address is
// dropped. On its owner's polling thread only.

#include "scrivo-common/ipc/DiscoveryRoles.h"
#include "scrivo-common/ipc/LinkClock.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <memory>
#include <vector>

namespace ov::scrivo::ipc {

class MulticastDiscoverer final : public DiscovererBase {
public:
    // Throws boost::system::system_error when the socket cannot be set up and
    // std::runtime_error for a strategy without a group.
    MulticastDiscoverer(boost::asio::io_context& context, const ServiceDiscoverySettings& settings,
                        const LinkClock& clock = systemLinkClock());
    ~MulticastDiscoverer() override;

    // One datagram from `address`: reported, or dropped (logged when its
    // elements are of the wrong types).
    void onMessage(const boost::asio::ip::address& address, const std::string& payload);

private:
    void scheduleReceive();

    boost::asio::ip::udp::socket socket_;
    std::vector<char> buffer_;
    boost::asio::ip::udp::endpoint sender_;
    const LinkClock& clock_;
    bool reportedMalformed_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace ov::scrivo::ipc

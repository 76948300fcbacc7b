#pragma once
// Names and multicast addresses of the discovery strategies.

#include "scrivo-common/ipc/ServiceEndpoint.h"

#include <boost/asio/ip/address_v4.hpp>

#include <string>

namespace ov::scrivo::ipc {

std::string toString(ServiceDiscoveryStrategy strategy);
// Both throw std::runtime_error for the shared-memory strategy and unknown values.
boost::asio::ip::address_v4 listenAddress(ServiceDiscoveryStrategy strategy);
boost::asio::ip::address_v4 sendAddress(ServiceDiscoveryStrategy strategy);

} // namespace ov::scrivo::ipc

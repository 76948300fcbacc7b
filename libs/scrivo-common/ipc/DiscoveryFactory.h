#pragma once
// The announcer and discoverer of the settings' strategy.

#include "scrivo-common/ipc/DiscoveryRoles.h"

#include <boost/asio/io_context.hpp>

#include <memory>

namespace ov::scrivo::ipc {

// Fills in the local computer id when the endpoint has none.
std::unique_ptr<AnnouncerBase> makeAnnouncer(boost::asio::io_context& context, ServiceDiscoverySettings settings);
std::unique_ptr<DiscovererBase> makeDiscoverer(boost::asio::io_context& context, ServiceDiscoverySettings settings);

} // namespace ov::scrivo::ipc

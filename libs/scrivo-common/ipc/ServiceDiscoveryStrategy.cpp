/*
 * Maps a discovery strategy to its text and, for the two multicast ones, to the addresses for
 * listening and sending. The address functions throw for other values, naming the strategy in the
 * message.
 */
#include "scrivo-common/ipc/ServiceDiscoveryStrategy.h"

#include <fmt/format.h>

#include <stdexcept>

namespace ov::scrivo::ipc {

namespace {

bool isMulticast(ServiceDiscoveryStrategy strategy)
{
    return strategy == ServiceDiscoveryStrategy::localSubnetworkMulticast ||
           strategy == ServiceDiscoveryStrategy::administrativelyScopedMulticast;
}

std::runtime_error missingAddress(ServiceDiscoveryStrategy strategy, const char* which)
{
    return std::runtime_error(
        fmt::format("ServiceDiscoveryStrategy \"{}\" does not have a {} address.", toString(strategy), which));
}

} // namespace

std::string toString(ServiceDiscoveryStrategy strategy)
{
    switch (strategy) {
    case ServiceDiscoveryStrategy::localSharedMemory: return "local shared memory";
    case ServiceDiscoveryStrategy::localSubnetworkMulticast: return "local subnetwork multicast";
    case ServiceDiscoveryStrategy::administrativelyScopedMulticast: return "administratively scoped multicast";
    }
    // Reached for a value outside the enumeration, which missingAddress may also have to print.
    return "unkown";
}

boost::asio::ip::address_v4 listenAddress(ServiceDiscoveryStrategy strategy)
{
    if (!isMulticast(strategy))
        throw missingAddress(strategy, "listen");
    return boost::asio::ip::address_v4::any();
}

boost::asio::ip::address_v4 sendAddress(ServiceDiscoveryStrategy strategy)
{
    if (!isMulticast(strategy))
        throw missingAddress(strategy, "send");
    // The check above leaves two values, so the second branch stands for the administratively
    // scoped one. A further strategy admitted by isMulticast would get that address too.
    return boost::asio::ip::make_address_v4(
        strategy == ServiceDiscoveryStrategy::localSubnetworkMulticast ? "224.0.37.104" : "239.0.37.104");
}

} // namespace ov::scrivo::ipc

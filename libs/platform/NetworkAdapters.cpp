#include "platform/NetworkAdapters.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <sys/socket.h>

namespace platform {

NetworkAdapterList listNetworkAdapters()
{
    NetworkAdapterList list;
    ifaddrs* first = nullptr;
    if (getifaddrs(&first) != 0) {
        list.error = std::strerror(errno);
        return list;
    }
    for (const ifaddrs* entry = first; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET)
            continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        NetworkAdapter adapter;
        adapter.name = entry->ifa_name != nullptr ? entry->ifa_name : "";
        adapter.ethernet = link->sll_hatype == ARPHRD_ETHER;
        const size_t length = std::min<size_t>(link->sll_halen, sizeof link->sll_addr);
        adapter.hardwareAddress.assign(link->sll_addr, link->sll_addr + length);
        list.adapters.push_back(std::move(adapter));
    }
    freeifaddrs(first);
    std::sort(list.adapters.begin(), list.adapters.end(),
              [](const NetworkAdapter& a, const NetworkAdapter& b) { return a.name < b.name; });
    return list;
}

} // namespace platform

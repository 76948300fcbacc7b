#pragma once
// The machine's network adapters as the kernel lists their link layers.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct NetworkAdapter {
    std::string name;
    bool ethernet = false;                 // an Ethernet-type link layer
    std::vector<uint8_t> hardwareAddress;  // as long as the link layer's address
};

// Sorted by name; an error when the list cannot be read. Any thread.
struct NetworkAdapterList {
    std::vector<NetworkAdapter> adapters;
    std::string error;
};
NetworkAdapterList listNetworkAdapters();

} // namespace platform

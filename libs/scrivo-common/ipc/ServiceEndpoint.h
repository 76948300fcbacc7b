#pragma once
// The records the link announces, discovers and is configured with.

#include <cstdint>
#include <string>

namespace ov::scrivo::ipc {

struct Version {
    uint16_t major = 0;
    uint16_t minor = 0;
    bool operator==(const Version&) const = default;
};

struct ComputerId {
    uint64_t adapterPart = 0;
    uint64_t processorPart = 0;
    bool operator==(const ComputerId&) const = default;
    bool isSet() const { return adapterPart != 0 || processorPart != 0; }

    // This machine's id, computed once per process (also when it is {0,0});
    // any thread, never throws.
    static ComputerId localComputerId();
};

// The texts hold arbitrary bytes, zero bytes included.
struct ServiceEndpoint {
    Version version;
    std::string name;
    ComputerId computerId;
    uint16_t port = 0;
    std::string extraInfo;
    std::string instanceInfo;
    bool operator==(const ServiceEndpoint&) const = default;
};

struct DiscoveredServiceEndpoint {
    Version messageVersion;
    ServiceEndpoint endpoint;
    std::string address;
    int64_t timestamp = 0;  // 100-ns ticks since 1970 UTC, when it was seen
};

enum class ServiceDiscoveryStrategy : uint8_t {
    localSharedMemory = 0,
    localSubnetworkMulticast = 1,
    administrativelyScopedMulticast = 2,
};

struct ServiceDiscoverySettings {
    Version protocolVersion{4, 0};
    ServiceDiscoveryStrategy strategy = ServiceDiscoveryStrategy::localSharedMemory;
    uint16_t multicastPort = 37103;
    int64_t maxAgeMs = 2500;
    int64_t announceIntervalMs = 600;
    ServiceEndpoint endpoint;
};

// The settings of a developer service of the given name and version, with
// the system's shared values.
ServiceDiscoverySettings developerServiceSettings(std::string name, Version version);

} // namespace ov::scrivo::ipc

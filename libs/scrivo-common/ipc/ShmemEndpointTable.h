#pragma once
// The endpoint table as it lies in shared memory, shared with the authoring
// tool: its layout is that of these Boost headers, so both sides build with
// the same Boost version.

#include "scrivo-common/ipc/ServiceEndpoint.h"

#include <boost/container/string.hpp>
#include <boost/container/vector.hpp>
#include <boost/interprocess/allocators/allocator.hpp>
#include <boost/interprocess/managed_shared_memory.hpp>

#include <cstdint>
#include <string>

namespace ov::scrivo::ipc {

using ShmemSegmentManager = boost::interprocess::managed_shared_memory::segment_manager;
template <class T>
using ShmemAllocator = boost::interprocess::allocator<T, ShmemSegmentManager>;
using ShmemString = boost::container::basic_string<char, std::char_traits<char>, ShmemAllocator<char>>;

template <class String>
struct StampedServiceEndpoint {
    Version version;
    String name;
    ComputerId computerId;
    uint16_t port = 0;
    String extraInfo;
    String instanceInfo;
    uint64_t stamp = 0;

    template <class Allocator>
    StampedServiceEndpoint(const ServiceEndpoint& endpoint, const Allocator& allocator)
        : version(endpoint.version),
          name(endpoint.name.data(), endpoint.name.size(), allocator),
          computerId(endpoint.computerId),
          port(endpoint.port),
          extraInfo(endpoint.extraInfo.data(), endpoint.extraInfo.size(), allocator),
          instanceInfo(endpoint.instanceInfo.data(), endpoint.instanceInfo.size(), allocator)
    {
    }
    bool sameKey(const StampedServiceEndpoint& other) const
    {
        return port == other.port && computerId == other.computerId;
    }
};

using ShmemEndpoint = StampedServiceEndpoint<ShmemString>;
using ShmemEndpointTable = boost::container::vector<ShmemEndpoint, ShmemAllocator<ShmemEndpoint>>;

static_assert(sizeof(ShmemString) == 32, "the tool reads 32-byte strings");
static_assert(sizeof(ShmemEndpoint) == 136, "the tool reads 136-byte elements");

// FNV-1a-64 of the name in decimal, then the protocol version as "4-0".
std::string shmemNameStem(const ServiceDiscoverySettings& settings);

} // namespace ov::scrivo::ipc

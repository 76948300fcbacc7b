#include "scrivo-common/ipc/MulticastDatagram.h"

#include <msgpack.hpp>

#include <limits>

namespace ov::scrivo::ipc {

namespace {

// An endpoint nests two levels; a datagram is at most 64 KiB.
const msgpack::unpack_limit kDatagramLimits(64, 0, 65536, 65536, 0, 3);

uint64_t datagramUnsigned(const msgpack::object& object, uint64_t maximum)
{
    if (object.type != msgpack::type::POSITIVE_INTEGER || object.via.u64 > maximum)
        throw msgpack::type_error();
    return object.via.u64;
}

std::string datagramText(const msgpack::object& object)
{
    if (object.type != msgpack::type::STR && object.type != msgpack::type::BIN)
        throw msgpack::type_error();
    return object.type == msgpack::type::STR ? std::string(object.via.str.ptr, object.via.str.size)
                                             : std::string(object.via.bin.ptr, object.via.bin.size);
}

// Missing elements keep the defaults.
Version datagramVersion(const msgpack::object& object)
{
    if (object.type != msgpack::type::ARRAY)
        throw msgpack::type_error();
    Version version{1, 0};
    const msgpack::object_array& items = object.via.array;
    if (items.size > 0)
        version.major = static_cast<uint16_t>(datagramUnsigned(items.ptr[0], 65535));
    if (items.size > 1)
        version.minor = static_cast<uint16_t>(datagramUnsigned(items.ptr[1], 65535));
    return version;
}

ComputerId datagramComputerId(const msgpack::object& object)
{
    if (object.type != msgpack::type::ARRAY)
        throw msgpack::type_error();
    ComputerId id;
    const msgpack::object_array& items = object.via.array;
    const uint64_t any = std::numeric_limits<uint64_t>::max();
    if (items.size > 0)
        id.adapterPart = datagramUnsigned(items.ptr[0], any);
    if (items.size > 1)
        id.processorPart = datagramUnsigned(items.ptr[1], any);
    return id;
}

} // namespace

std::string encodeServiceEndpoint(const ServiceEndpoint& endpoint)
{
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> packer(buffer);
    packer.pack_array(6);
    packer.pack_array(2);
    packer.pack(endpoint.version.major);
    packer.pack(endpoint.version.minor);
    packer.pack(endpoint.name);
    packer.pack_array(2);
    packer.pack(endpoint.computerId.adapterPart);
    packer.pack(endpoint.computerId.processorPart);
    packer.pack(endpoint.port);
    packer.pack(endpoint.extraInfo);
    packer.pack(endpoint.instanceInfo);
    return std::string(buffer.data(), buffer.size());
}

std::optional<DecodedDatagram> decodeDatagram(const std::string& bytes)
{
    msgpack::object_handle handle;
    try {
        std::size_t offset = 0;
        handle = msgpack::unpack(bytes.data(), bytes.size(), offset, nullptr, nullptr, kDatagramLimits);
    } catch (const std::exception&) {
        return std::nullopt;  // truncated, malformed or nested too deep
    }
    const msgpack::object& value = handle.get();
    if (value.type != msgpack::type::ARRAY)
        return std::nullopt;
    const msgpack::object_array& items = value.via.array;
    DecodedDatagram decoded;
    if (items.size > 0) {
        try {
            decoded.messageVersion = datagramVersion(items.ptr[0]);
        } catch (const msgpack::type_error&) {
            return std::nullopt;
        }
    }
    ServiceEndpoint& endpoint = decoded.endpoint;
    endpoint.version = {1, 0};
    if (items.size > 0)
        endpoint.version = decoded.messageVersion;
    if (items.size > 1)
        endpoint.name = datagramText(items.ptr[1]);
    if (items.size > 2)
        endpoint.computerId = datagramComputerId(items.ptr[2]);
    if (items.size > 3)
        endpoint.port = static_cast<uint16_t>(datagramUnsigned(items.ptr[3], 65535));
    if (items.size > 4)
        endpoint.extraInfo = datagramText(items.ptr[4]);
    if (items.size > 5)
        endpoint.instanceInfo = datagramText(items.ptr[5]);
    return decoded;
}

} // namespace ov::scrivo::ipc

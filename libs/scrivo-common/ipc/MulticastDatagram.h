#pragma once
// One endpoint as one UDP datagram of the multicast strategies: a MessagePack
// array of version [major, minor], name, computer id [adapter, processor],
// port, extra info and instance info.

#include "scrivo-common/ipc/ServiceEndpoint.h"

#include <optional>
#include <string>

namespace ov::scrivo::ipc {

std::string encodeServiceEndpoint(const ServiceEndpoint& endpoint);

struct DecodedDatagram {
    Version messageVersion;  // 0.0 for an empty array
    ServiceEndpoint endpoint;
};

// Nothing for bytes that are no array with a version pair first (dropped
// silently); throws msgpack::type_error for an element of the wrong type or
// range. Bytes after the first value are ignored; nesting deeper than an
// endpoint's is refused unread.
std::optional<DecodedDatagram> decodeDatagram(const std::string& bytes);

} // namespace ov::scrivo::ipc

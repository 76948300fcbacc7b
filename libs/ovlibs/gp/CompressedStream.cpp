#include "gp/CompressedStream.h"

#include <bit>

namespace OV::GP {

// The stream's order 1 is the platform's; the document's order 1 is little-endian.
static_assert(std::endian::native == std::endian::little);

CompressedStream::CompressedStream() : Stream(&compressed_) {}

CompressedStream::~CompressedStream() = default;

bool CompressedStream::open(std::string_view kind, uint32_t version, IStorage* underlying)
{
    const bool usable = compressed_.attachDocument(kind, version, underlying);
    setByteOrder(compressed_.byteOrder());
    return usable;
}

void CompressedStream::setFileByteOrder(int32_t order)
{
    compressed_.setByteOrder(order);
    setByteOrder(compressed_.byteOrder());
}

} // namespace OV::GP

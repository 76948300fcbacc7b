#pragma once
// Typed values over a compressed document (see CompressedStorage): the stream's
// byte order follows the document's.

#include "gp/CompressedStorage.h"
#include "gp/Stream.h"

#include <cstdint>
#include <string_view>

namespace OV::GP {

class CompressedStream : public Stream {
public:
    CompressedStream();
    ~CompressedStream() override;

    // Attaches the document over `underlying` (not owned); for reading, the
    // stream takes the byte order found in the file. True when usable.
    bool open(std::string_view kind, uint32_t version, IStorage* underlying);
    // 1 little-endian, 2 big-endian, for the document and the values alike;
    // before the first write.
    void setFileByteOrder(int32_t order);

    CompressedStorage& compressedStorage() { return compressed_; }

protected:
    CompressedStorage compressed_;
};

} // namespace OV::GP

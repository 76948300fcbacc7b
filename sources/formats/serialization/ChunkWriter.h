#pragma once
// The stack of chunks a writer has open. A chunk's length is not known until
// its body is written, so the length field is written as 0 and patched when
// the chunk is closed.

#include <cstddef>
#include <cstdint>
#include <deque>

namespace OV::GP {
class Stream;
}

namespace SER {

class ChunkWriter {
public:
    struct Entry {
        uint16_t id;
        int64_t lengthPosition;  // where the u32 length field starts
    };

    // Writes the id and a length placeholder, and pushes the chunk. Throws
    // BStreamBadWrite when the stream cannot tell its position (the length
    // could never be patched).
    void BeginChunk(OV::GP::Stream& stream, uint16_t id);
    // Patches the innermost chunk's length with the bytes written after its
    // length field and pops it. Throws BStreamBadWrite when the stream has
    // failed or the chunk outgrew the u32 length; std::logic_error when no
    // chunk is open.
    void EndChunk(OV::GP::Stream& stream, uint16_t id);

    bool IsEmpty() const { return open_.empty(); }
    size_t GetDepth() const { return open_.size(); }
    const std::deque<Entry>& GetOpenChunks() const { return open_; }

private:
    std::deque<Entry> open_;
};

} // namespace SER

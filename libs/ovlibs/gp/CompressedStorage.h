#pragma once
// A compressed document as one storage: an optional 60-byte document header
// naming the document's kind and version, then chunks (24-byte header, payload),
// each payload stored or one zlib stream of its own. The logical stream is the
// chunks' uncompressed bytes end to end. Writes between two seeks, reads or the
// close form one chunk; seeks walk the chunk headers and skip whole payloads.
//
// Used from one thread at a time. Failures set state 3; a read that runs past
// the last chunk delivers what there was and sets state 2, the end of data. An
// absolute seek that succeeds makes the storage usable again.

#include "gp/IStorage.h"
#include "gp/RangeLimitingStorage.h"
#include "gp/ZLibStorage.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

namespace OV::GP {

// Four characters, the first in the most significant byte.
constexpr uint32_t fourCharCode(const char (&text)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8 | static_cast<uint8_t>(text[3]);
}

class CompressedStorage : public IStorage {
public:
    static constexpr uint32_t kMethodNone = fourCharCode("none");
    static constexpr uint32_t kMethodZlib = fourCharCode("zlib");
    static constexpr uint32_t kKindGeneric = fourCharCode("gnrc");
    static constexpr uint32_t kChunkTag = fourCharCode("data");
    static constexpr uint32_t kDocumentTag = fourCharCode("-ov-");
    static constexpr uint32_t kOldChunkTag = fourCharCode("-OV-");
    static constexpr int32_t kLittleEndian = 1;
    static constexpr int32_t kBigEndian = 2;
    static constexpr size_t kDocumentHeaderSize = 60;
    static constexpr size_t kChunkHeaderSize = 24;
    static constexpr size_t kKindSize = 32;
    static constexpr char kMarker[] = "#OV#CS#Document#";
    static constexpr size_t kMarkerSize = sizeof(kMarker) - 1;
    // Chunk sizes are 32-bit in the file: a longer write is split into chunks of
    // at most this many bytes, whose payload always fits too.
    static constexpr uint64_t kMaxChunkBytes = uint64_t{1} << 31;

    CompressedStorage();
    ~CompressedStorage() override;

    // Prepares the document header (kind cut to 32 characters, version), selects
    // zlib and takes mode and state from the underlying storage, which is not
    // owned. For reading, the first chunk (and the header before it) is read and
    // its byte order taken. True when the storage is usable.
    bool attachDocument(std::string_view kind, uint32_t version, IStorage* underlying);
    // Finishes an open chunk and lets go of the underlying storage.
    void close();

    // 1 valid; 0 a header of version 1; -1 no first chunk or a foreign marker;
    // -2 another header version; -3 another kind (all 32 bytes); -4 a version above
    // the one given to attachDocument. A document without a header passes.
    int32_t checkDocumentHeader(uint32_t& version);
    // The current chunk's kind and uncompressed length; 'none' and 0 without one.
    // A read-only storage between two chunks reads the next chunk's header.
    uint32_t chunkKind();
    uint32_t chunkLength();
    // 1 little-endian, 2 big-endian: detected when reading, chosen for writing.
    int32_t byteOrder();
    // Only before the first write.
    void setByteOrder(int32_t order) { byteOrder_ = order == kBigEndian ? kBigEndian : kLittleEndian; }
    void setMethod(uint32_t method) { writeMethod_ = method == kMethodZlib ? kMethodZlib : kMethodNone; }
    // The kind (a four-character tag) of the chunks started from now on.
    void setChunkKind(uint32_t kind) { writeKind_ = kind; }
    void setCompressionLevel(int32_t level) { level_ = level < 0 ? 0 : (level > 9 ? 9 : level); }
    // Small reads come from a buffer of this size, allocated here and refilled
    // from the current chunk only; 0 = none.
    void setReadAheadSize(uint32_t bytes);

    // Writes the header of the chunk being written; true when none is open.
    bool finishBlock();
    // Moves past the current or next chunk without decompressing it. Only when
    // the underlying storage reads.
    void skipBlock();

    uint64_t read(void* destination, uint64_t length) override;
    uint64_t write(const void* source, uint64_t length) override;
    int64_t tellImpl() override;
    // Origin 2 is not supported and does nothing.
    void seekImpl(int64_t offset, int32_t origin) override;

private:
    struct Chunk {
        uint32_t kind = 0;
        uint32_t method = 0;
        uint32_t compressedSize = 0;
        uint32_t uncompressedSize = 0;
    };
    struct DocumentHeader {
        uint32_t version = 2;
        std::array<char, kMarkerSize> marker{};
        std::array<char, kKindSize> kind{};
        uint32_t documentVersion = 0;
    };
    enum class Load { kLoaded, kNoMore, kFailed };

    Load readBlockHeader();
    bool readRecordHeader(uint32_t& tag, uint32_t& version);
    bool readValue(uint32_t& value);
    bool readBytes(void* destination, uint64_t length);
    uint64_t chunkEnd() const { return chunkLogicalStart_ + chunk_.uncompressedSize; }
    uint64_t payloadLength() const;
    bool openBlock();
    void releasePayload();
    bool leaveChunk();
    bool seekInChunk(uint64_t target);
    uint64_t readPayload(uint8_t* destination, uint64_t length);
    bool startChunk();
    bool writeDocumentHeader();
    void fail() { setErrorState(); }

    RangeLimitingStorage window_; // over the current payload
    ZLibStorage zlib_;
    IStorage* underlying_ = nullptr;
    IStorage* payload_ = nullptr; // the window, or zlib_ over it
    bool chunkOpenForWriting_ = false;
    bool chunkLoaded_ = false;
    bool firstChunkRead_ = false;
    int64_t payloadStart_ = 0; // underlying position of the payload
    int64_t chunkStart_ = 0;   // underlying position of the chunk header being written
    uint64_t chunkLogicalStart_ = 0;
    Chunk chunk_;
    uint32_t writeMethod_ = kMethodNone;
    uint32_t writeKind_ = kKindGeneric;
    int32_t level_ = 9;
    uint64_t bytesInChunk_ = 0;
    uint64_t position_ = 0;
    DocumentHeader header_;
    bool headerDone_ = false; // written, or read from the file
    int32_t byteOrder_ = kLittleEndian;
    std::array<char, kKindSize> expectedKind_{};
    uint32_t highestVersion_ = 0;
    uint32_t readAheadSize_ = 0;
    std::unique_ptr<uint8_t[]> readAhead_;
    uint32_t readAheadFill_ = 0;
    uint32_t readAheadCursor_ = 0;
};

} // namespace OV::GP

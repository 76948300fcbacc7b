#pragma once
// The one interface through which patches, samples, containers and caches are
// read and written, whatever holds the bytes: a disk file, a memory buffer or a
// zlib stream over either. Sizes and positions are 64-bit. Failures are result
// codes or short counts, never exceptions.

#include <cstdint>

class BPath;

// Result codes of the file classes.
enum BFileResult : int32_t {
    kFileOK = 0,
    kFileNotPlain = 1,       // not a plain file-system path; out of memory (memory files)
    kFileItemNotFound = 2,   // item not found inside its monolith or container
    kFileNotAllocated = 3,
    kFileSeekFailed = 4,     // refused, or (memory files) clamped
    kFileAlreadyOpen = 7,    // already open; a mapping already exists
    kFileNotSupported = 9,   // e.g. write access to an item inside a container
    kFileSystemFailure = 11, // the system refused; nothing to close; streams failed
};

enum BFileSeekOrigin : uint8_t { kFileSeekBegin = 0, kFileSeekCurrent = 1, kFileSeekEnd = 2 };

constexpr uint32_t MakeFourCC(const char (&code)[5])
{
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

class BFileBase {
public:
    static constexpr uint64_t kInvalidPosition = UINT64_MAX;
    // The type code of callers that do not care about the file's type.
    static constexpr uint32_t kAnyType = MakeFourCC("XXXX");

    BFileBase() = default;
    BFileBase(const BFileBase&) = delete;
    BFileBase& operator=(const BFileBase&) = delete;
    virtual ~BFileBase() = default;

    // outSize receives the file's or item's size, outSize2 the second size that
    // only sample items of a monolith have (0 otherwise); both may be null.
    virtual int32_t Open(const BPath& path, bool write, bool create, uint32_t typeCode, uint64_t* outSize,
                         uint64_t* outSize2) = 0;
    virtual bool IsOpen() const = 0;
    // kInvalidPosition when closed or when the position cannot be had.
    virtual uint64_t Tell() = 0;
    // 0, or 4 when refused.
    virtual int32_t Seek(int64_t distance, uint8_t origin) = 0;
    // 0 when closed or unknown.
    virtual uint64_t GetSize() = 0;
    // 0, or 11 when nothing was open or the bytes could not be written out.
    virtual int32_t Close() = 0;
    // Also true when the position or the size cannot be had.
    virtual bool IsEOF() = 0;
    // Bytes transferred; 0 when closed or on failure.
    virtual uint64_t Read(void* buffer, uint64_t count) = 0;
    virtual uint64_t Write(const void* buffer, uint64_t count) = 0;

    // A chunk of a RIFF or IFF file. Ids and form types are four characters in
    // file order, read as a big-endian number ("RIFF" is 0x52494646).
    struct ChunkQuery {
        uint32_t id = 0;
        uint32_t formType = 0;
        int32_t size = 0;     // in: the parent's data size (FindChunk); out: the chunk's
        int32_t position = 0; // in: the parent's data position (FindChunk); out: the chunk's data
    };
    // From the current position: the top-level chunk with the query's id and form
    // type; sizes byte-reversed with `swap`, skips rounded up to the alignment.
    bool FindFormChunk(ChunkQuery& query, bool swap, int32_t alignment);
    // Within the parent the query names: the sub-chunk with its id (and form
    // type, with `form`); a first pass pads odd sizes, a second, for files
    // written without pad bytes, does not.
    bool FindChunk(ChunkQuery& query, bool swap, bool form, int32_t alignment);
};

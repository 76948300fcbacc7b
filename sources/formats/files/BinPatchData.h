#pragma once
// Readers over the native patch files, one interface for the loader, and the
// writer of the older generation: a binary patch header followed by the
// FastLZ-compressed chunk stream.

#include "formats/files/BFile.h"
#include "formats/files/BinPatchHeader.h"
#include "gp/MemoryStream.h"

#include <cstddef>
#include <cstdint>

class BPath;

namespace OV::SOUND {
class SoundInfo;
}

namespace SER {

enum BinPatchStatus : int32_t {
    kPatchReadable = 0,
    kPatchUnreadable = 2,   // cannot be read, or the format constant is wrong
    kPatchInconsistent = 3, // header or data do not agree
    kPatchShort = 5,        // short header or empty body
    kPatchNeedsNewerApp = 8,
    kPatchNotOpened = 11,
};

class BinPatchData {
public:
    BinPatchData() = default;
    BinPatchData(const BinPatchData&) = delete;
    BinPatchData& operator=(const BinPatchData&) = delete;
    virtual ~BinPatchData() = default;

    virtual bool IsOpen() const = 0;
    virtual int32_t GetStatus() const { return status_; }
    // Positioned at the first chunk; null when nothing can be read.
    virtual OV::GP::Stream* GetStream() = 0;
    virtual const BinPatchHeader& GetHeader() const { return header_; }
    // Only container files carry these.
    virtual const void* GetControllerPages() const { return nullptr; }
    virtual const uint8_t* GetIdentifier() const { return nullptr; }

protected:
    int32_t status_ = kPatchNotOpened;
    BinPatchHeader header_;
};

// The older generation: the whole body is decompressed into memory on open.
class Ts42BinPatchData : public BinPatchData {
public:
    Ts42BinPatchData() = default;
    // Opens the file and reads header and body; status 2 when it does not open.
    explicit Ts42BinPatchData(const BPath& path);

    bool IsOpen() const override { return status_ == kPatchReadable; }
    OV::GP::Stream* GetStream() override { return IsOpen() ? &stream_ : nullptr; }

private:
    BFile file_;
    OV::GP::MemoryStream stream_;
};

// The newer generation: the header sits in a sound container's header item and
// the chunk stream, uncompressed, in its preset-chunk item. The reader is opened
// from the two items' contents and keeps its own copy of the chunk stream.
class Ts43BinPatchData : public BinPatchData {
public:
    Ts43BinPatchData() = default;

    // Checks the header item against the preset-chunk data and, when it passes,
    // takes the data as the stream (rewound, in the header's byte order).
    // Returns the status.
    int32_t Open(const uint8_t* headerItem, size_t headerLength, const void* presetChunkData, size_t n);
    // The header check alone; the header is kept in this machine's byte order.
    // Short header item or empty data 5, wrong format constant 2, digest or data
    // CRC-32 not matching 3, a newer application needed 8, else 0.
    int32_t CheckHeader(const uint8_t* headerItem, size_t headerLength, const void* presetChunkData, size_t n);

    bool IsOpen() const override { return status_ == kPatchReadable && hasStream_; }
    OV::GP::Stream* GetStream() override { return IsOpen() ? &stream_ : nullptr; }

private:
    OV::GP::MemoryStream stream_;
    bool hasStream_ = false;
    bool swapped_ = false;
};

// The container half of completing a written header: the required version, the
// CRC-32 of the preset-chunk data (left as it is when there is no such item,
// `presetChunkData` null) and the digest. Copying the header and the sound
// information into the container's items is the container's part.
bool CompleteContainerHeader(BinPatchHeader& header, const void* presetChunkData, size_t n);

// Reads the 222-byte header and the compressed body at the file's position,
// checks both and decompresses the body into the stream, rewound and set to the
// file's byte order. Returns a BinPatchStatus.
int32_t ReadPatchBody(BFileBase& file, BinPatchHeader& header, OV::GP::MemoryStream& stream);

// Writes header and compressed body of a finished chunk stream of n bytes; the
// header's lengths, required version, body CRC and digest are filled in here.
// Sound information with content follows as a block (formats/files/SoundInfoBlock.h).
bool WritePlainPatch(BFileBase& file, BinPatchHeader& header, const void* data, size_t n,
                     const OV::SOUND::SoundInfo* soundInfo = nullptr);

// The application version a written patch requires: 6.6.0.0.
inline constexpr uint32_t kPatchRequiredVersion = 0x06060000;

} // namespace SER

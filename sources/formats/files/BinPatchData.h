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

// Reads the 222-byte header and the compressed body at the file's position,
// checks both and decompresses the body into the stream, rewound and set to the
// file's byte order. Returns a BinPatchStatus.
int32_t ReadPatchBody(BFileBase& file, BinPatchHeader& header, OV::GP::MemoryStream& stream);

// Writes header and compressed body of a finished chunk stream of n bytes; the
// header's lengths, required version, body CRC and digest are filled in here.
bool WritePlainPatch(BFileBase& file, BinPatchHeader& header, const void* data, size_t n);

// The application version a written patch requires: 6.6.0.0.
inline constexpr uint32_t kPatchRequiredVersion = 0x06060000;

// The standard CRC-32 (reflected polynomial 0xEDB88320) that the header keeps of the body.
uint32_t PatchBodyCrc32(const void* data, size_t n);

} // namespace SER

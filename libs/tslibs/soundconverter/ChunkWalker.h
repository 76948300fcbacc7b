#pragma once
// Walks an old sound-pack file, a chunk document whose chunks carry
// four-character tags. The first chunk opens the walk; for eight opening tags
// the same letters in capitals close it, and an opening tag met inside nests.
// Every chunk in between goes to a handler.

#include "gp/CompressedFileStream.h"

#include <cstdint>

namespace OV::GP {
class FilePath;
}

namespace OV::SND {

class ChunkWalker;

// What a handler knows of the walker running it; walks may nest, each walk
// restoring the previous walker when it ends.
class ReaderWriterBase {
public:
    virtual ~ReaderWriterBase() = default;
    ChunkWalker* walker() const { return walker_; }

private:
    friend class ChunkWalker;
    ChunkWalker* walker_ = nullptr;
};

class ISoundFileReader : public virtual ReaderWriterBase {
public:
    enum Verdict : int32_t { kGoOn = 1, kSkipChunk = 2, kStop = 3 };

    // Accepts or refuses the opening chunk. A handler that accepts reads the
    // opening chunk unless it is the "info" chunk itself.
    virtual bool begin(uint32_t tag, GP::Stream& stream, int32_t documentVersion) = 0;
    virtual void enter(int32_t documentVersion) = 0;
    // A verdict; any other value ends the walk as failed.
    virtual int32_t chunk(uint32_t tag, GP::Stream& stream, uint32_t size) = 0;
    virtual void end(bool success) = 0;
};

class ChunkWalker {
public:
    static constexpr const char* kSoundPackDocumentType = "#OV#Quoz#SoundPack#";
    static constexpr int32_t kSoundPackHighestVersion = 325;

    enum OpenResult : int32_t { kOpened = 0, kCannotOpen = 1, kVersionTooHigh = 2, kBadHeader = 3 };
    enum WalkResult : int32_t { kWalked = 0, kNoInfoChunk = 3, kWalkFailed = 4 };

    // Opens the stream for reading as a document of that type and reads its
    // header; the stream then reads values in the document's byte order.
    int32_t open(const GP::FilePath& path, const char* documentType, int32_t highestVersion,
                 GP::CompressedFileStream& stream);
    // Right after a successful open.
    int32_t walk(GP::CompressedStream& stream, ISoundFileReader& handler);

    int32_t documentVersion() const { return documentVersion_; }
    // Set while a walk runs.
    GP::CompressedStream* stream() const { return stream_; }

private:
    int32_t documentVersion_ = 0;
    GP::CompressedStorage* chunks_ = nullptr;
    GP::CompressedStream* stream_ = nullptr;
    int32_t walkDepth_ = 0;
};

// Four characters, the first in the most significant byte.
constexpr uint32_t chunkTag(const char (&text)[5]) { return GP::fourCharCode(text); }
// The tag that closes a walk opened by the tag; 0 when it has none.
uint32_t closingTagOf(uint32_t openingTag);
// A u32 that follows a tag; true when all four bytes were read.
bool readTag(uint32_t& value, GP::Stream& stream);

} // namespace OV::SND

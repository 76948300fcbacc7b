/*
 * Opens a tagged chunk document, checks its header, and feeds its chunks one by one to a handler.
 * open() has to succeed first, since walk() takes the document version it stored and starts at the
 * opening chunk. A walk runs begin(), enter(), then chunk() per chunk, then end(), and the
 * handler's verdict decides whether to go on, skip, stop or fail. The walker itself makes sure the
 * position advances, so a handler may leave part of a chunk unread.
 */
#include "tslibs/soundconverter/ChunkWalker.h"

#include "gp/FilePath.h"
#include "gp/FileStream.h"

namespace OV::SND {

namespace {

constexpr uint32_t kInfoTag = chunkTag("info");
// What the chunk reader answers when no chunk follows.
constexpr uint32_t kNoChunk = GP::CompressedStorage::kMethodNone;

constexpr uint32_t kTagPairs[][2] = {
    {chunkTag("chan"), chunkTag("CHAN")}, {chunkTag("clbd"), chunkTag("CLBD")}, {chunkTag("zifx"), chunkTag("ZIFX")},
    {chunkTag("zmid"), chunkTag("ZMID")}, {chunkTag("zsnd"), chunkTag("ZSND")}, {chunkTag("zsp "), chunkTag("ZSP ")},
    {chunkTag("slot"), chunkTag("SLOT")}, {chunkTag("ssnd"), chunkTag("SSND")},
};

} // namespace

uint32_t closingTagOf(uint32_t openingTag)
{
    // Matches lower-case opening tags alone: "slot" gives "SLOT", while "SLOT" or "info" gives 0,
    // and walk() then looks for no closing tag.
    for (const auto& pair : kTagPairs)
        if (pair[0] == openingTag) return pair[1];
    return 0;
}

bool readTag(uint32_t& value, GP::Stream& stream)
{
    // At a document's end the storage stays usable (end of data): only four bytes read make a tag.
    const int64_t before = stream.storage() != nullptr ? stream.storage()->tell() : -1;
    value = stream.readUInt32();
    // With the position at 40 before the read, it must be 44 after it. Without storage, before is
    // -1 and the test stops short of using the pointer.
    return stream.isGood() && before >= 0 && stream.storage()->tell() == before + 4;
}

int32_t ChunkWalker::open(const GP::FilePath& path, const char* documentType, int32_t highestVersion,
                          GP::CompressedFileStream& stream)
{
    // Reset first, so a failed open doesn't leave the previous document's version behind.
    documentVersion_ = 0;
    // Clamped because a cast alone would turn -1 into 4294967295 and admit nearly every version.
    const uint32_t highest = highestVersion < 0 ? 0 : uint32_t(highestVersion);
    if (!stream.open(path, GP::kModeRead, documentType, highest)) {
        // A file that opens but whose first chunk does not read is no chunk document.
        GP::FileStream plain;
        const bool readable = path.subPath().empty() && plain.open(path, GP::kModeRead);
        return readable ? kBadHeader : kCannotOpen;
    }
    uint32_t version = 0;
    const int32_t header = stream.compressedStorage().checkDocumentHeader(version);
    // Stored before the header verdict is judged, so the version can still be read after
    // kVersionTooHigh.
    documentVersion_ = int32_t(version);
    if (header == -4) return kVersionTooHigh;
    if (header != 1) return kBadHeader;
    if (stream.isGood()) stream.setByteOrder(stream.compressedStorage().byteOrder());
    return kOpened;
}

int32_t ChunkWalker::walk(GP::CompressedStream& stream, ISoundFileReader& handler)
{
    stream_ = &stream;
    chunks_ = &stream.compressedStorage();
    ++walkDepth_;
    ChunkWalker* const previousWalker = handler.walker_;
    handler.walker_ = this;

    int32_t result = kWalked;
    // Taken before begin(), which may read past the opening chunk; the closing tag is derived from
    // it later.
    const uint32_t opening = chunks_->chunkKind();
    if (!handler.begin(opening, stream, documentVersion_)) {
        result = kWalkFailed;
    } else if (chunks_->chunkKind() != kInfoTag) {
        // Whatever chunk opened the walk, "info" must be current once begin() accepts. Neither
        // enter() nor end() is called on this path.
        result = kNoInfoChunk;
    } else {
        const uint32_t closing = closingTagOf(opening);
        handler.enter(documentVersion_);
        int32_t nesting = 1;
        for (;;) {
            // A chunk header cut short fails the stream: the walk ends there.
            const uint32_t tag = chunks_->chunkKind();
            if (!stream.isGood() || tag == kNoChunk) break;
            if (closing != 0) {
                if (tag == closing) {
                    // Nesting starts at 1 for the opening chunk. After a "slot" opening, an inner
                    // "slot" makes it 2, its "SLOT" brings it back to 1 and still goes to the
                    // handler; the next "SLOT" reaches 0, is skipped and ends the walk.
                    if (--nesting == 0) {
                        chunks_->skipBlock();
                        break;
                    }
                } else if (tag == opening) {
                    ++nesting;
                }
            }
            const uint32_t size = chunks_->chunkLength();
            const int64_t start = chunks_->tell();
            const int32_t verdict = handler.chunk(tag, stream, size);
            if (verdict == ISoundFileReader::kGoOn) {
                // A handler that left some of its chunk unread would be handed
                // the same chunk again, forever when it reads nothing.
                if (stream.isGood() && chunks_->tell() < start + int64_t(size)) chunks_->skipBlock();
                else if (stream.isGood() && size == 0 && chunks_->chunkKind() == tag && chunks_->tell() == start)
                    chunks_->skipBlock();
            } else if (verdict == ISoundFileReader::kSkipChunk) {
                chunks_->skipBlock();
                if (!stream.isGood()) {
                    result = kWalkFailed;
                    break;
                }
            } else if (verdict == ISoundFileReader::kStop) {
                break;
            } else {
                result = kWalkFailed;
                break;
            }
        }
        // Reached only after enter(), so the two calls pair up; kStop and running out of chunks
        // both count as success.
        handler.end(result == kWalked);
    }

    handler.walker_ = previousWalker;
    // A nested walk leaves the pointers set; the outermost one clears them.
    if (--walkDepth_ == 0) {
        stream_ = nullptr;
        chunks_ = nullptr;
    }
    return result;
}

} // namespace OV::SND

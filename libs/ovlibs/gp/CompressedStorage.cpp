/*
 * Reads and writes a document as a row of chunks, each with its own header and a payload that is
 * stored as is or zlib-compressed. Callers see one continuous run of uncompressed bytes: position_
 * counts those, while payloadStart_ and chunkStart_ are offsets in the underlying storage. Bytes
 * pass through payload_, which is either window_ on the current payload or zlib_ on top of
 * window_. A chunk is loaded for reading or open for writing, not both, and reads and seeks first
 * finish one being written. attachDocument() comes first, and close() completes the last chunk.
 */
#include "gp/CompressedStorage.h"

#include "gp/ByteOrder.h"

#include <algorithm>
#include <cstring>

namespace OV::GP {

namespace {

void putInOrder(uint8_t* p, uint32_t value, int32_t order)
{
    if (order == CompressedStorage::kBigEndian) {
        for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    } else {
        storeLE32(p, value);
    }
}

uint32_t takeInOrder(const uint8_t* p, int32_t order)
{
    return order == CompressedStorage::kBigEndian ? loadBE32(p) : loadLE32(p);
}

// The tag's four bytes as they stand in the file: natural spelling = big-endian.
bool tagMatches(const uint8_t* bytes, uint32_t tag, int32_t order)
{
    uint8_t expected[4];
    putInOrder(expected, tag, order);
    return std::memcmp(bytes, expected, 4) == 0;
}

} // namespace

CompressedStorage::CompressedStorage() = default;

CompressedStorage::~CompressedStorage()
{
    close();
}

void CompressedStorage::setReadAheadSize(uint32_t bytes)
{
    // Bytes still buffered are read again from the payload.
    if (readAheadCursor_ != readAheadFill_ && !seekInChunk(position_)) fail();
    readAheadFill_ = readAheadCursor_ = 0;
    readAheadSize_ = bytes;
    readAhead_.reset();
    if (bytes != 0) readAhead_ = std::make_unique<uint8_t[]>(bytes);
}

bool CompressedStorage::attachDocument(std::string_view kind, uint32_t version, IStorage* underlying)
{
    close();
    if (underlying == nullptr) return false;
    underlying_ = underlying;
    header_ = DocumentHeader{};
    std::memcpy(header_.marker.data(), kMarker, kMarkerSize);
    // A kind longer than the field is cut to kKindSize; expectedKind_ takes the same cut form, so
    // the later comparison holds.
    std::memcpy(header_.kind.data(), kind.data(), std::min(kind.size(), kKindSize));
    header_.documentVersion = version;
    // Kept apart because reading a document header overwrites header_, and checkDocumentHeader()
    // compares the two.
    expectedKind_ = header_.kind;
    highestVersion_ = version;
    headerDone_ = false;
    writeMethod_ = kMethodZlib;
    mode_ = underlying->mode();
    state_ = underlying->state();
    if ((mode_ & kModeRead) != 0 && isUsable()) {
        switch (readBlockHeader()) {
        case Load::kLoaded:
            // An empty chunk has no payload worth opening; read() steps over it.
            if (chunk_.uncompressedSize != 0 && !openBlock()) fail();
            break;
        case Load::kNoMore: break; // an empty document
        case Load::kFailed: fail(); break;
        }
    }
    return isUsable();
}

void CompressedStorage::close()
{
    // The open chunk's header is still a placeholder, so it must be completed while underlying_ is
    // set.
    if (state_ != kStateClosed && chunkOpenForWriting_) finishBlock();
    releasePayload();
    underlying_ = nullptr;
    chunkOpenForWriting_ = false;
    chunkLoaded_ = false;
    firstChunkRead_ = false;
    payloadStart_ = chunkStart_ = 0;
    chunkLogicalStart_ = 0;
    chunk_ = Chunk{};
    writeMethod_ = kMethodNone;
    bytesInChunk_ = 0;
    position_ = 0;
    headerDone_ = false;
    byteOrder_ = kLittleEndian;
    mode_ = kModeNone;
    state_ = kStateClosed;
}

// --- reading chunk headers

bool CompressedStorage::readBytes(void* destination, uint64_t length)
{
    // Never ask for more than is left: a short read would spoil the underlying state.
    const int64_t left = underlying_->remaining();
    if (left >= 0 && static_cast<uint64_t>(left) < length) return false;
    return underlying_->read(destination, length) == length;
}

bool CompressedStorage::readValue(uint32_t& value)
{
    uint8_t bytes[4];
    if (!readBytes(bytes, 4)) return false;
    value = takeInOrder(bytes, byteOrder_);
    return true;
}

bool CompressedStorage::readRecordHeader(uint32_t& tag, uint32_t& version)
{
    uint8_t bytes[4];
    if (!readBytes(bytes, 4)) return false;
    // Each known tag is tried in both byte orders, and the order that matches becomes byteOrder_
    // for the numbers that follow.
    for (const uint32_t candidate : {kOldChunkTag, kDocumentTag, kChunkTag}) {
        for (const int32_t order : {kBigEndian, kLittleEndian}) {
            if (!tagMatches(bytes, candidate, order)) continue;
            byteOrder_ = order;
            tag = candidate;
            if (candidate != kOldChunkTag) return readValue(version);
            uint8_t old[4];
            if (!readBytes(old, 4)) return false;
            // An old chunk's version is its first byte alone; the other three are read only to get
            // past them.
            version = old[0];
            return true;
        }
    }
    return false;
}

uint64_t CompressedStorage::payloadLength() const
{
    // A stored chunk may leave its compressed size 0: the payload is the bytes themselves.
    return chunk_.compressedSize != 0 || chunk_.method != kMethodNone ? chunk_.compressedSize
                                                                       : chunk_.uncompressedSize;
}

CompressedStorage::Load CompressedStorage::readBlockHeader()
{
    chunkLogicalStart_ = position_;
    if (underlying_->remaining() == 0) return Load::kNoMore;
    const int64_t recordStart = underlying_->tellImpl();
    uint32_t tag = 0;
    uint32_t version = 0;
    if (!readRecordHeader(tag, version)) return Load::kFailed;
    if (tag == kDocumentTag) {
        // Only the document's first bytes may name it.
        if (recordStart != 0) return Load::kFailed;
        uint8_t rest[kDocumentHeaderSize - 8];
        if (!readBytes(rest, sizeof rest)) return Load::kFailed;
        header_.version = version;
        std::memcpy(header_.marker.data(), rest, kMarkerSize);
        std::memcpy(header_.kind.data(), rest + kMarkerSize, kKindSize);
        header_.documentVersion = takeInOrder(rest + kMarkerSize + kKindSize, byteOrder_);
        headerDone_ = true;
        // A document header with no chunk after it is an empty document.
        if (underlying_->remaining() == 0) return Load::kNoMore;
        if (!readRecordHeader(tag, version) || tag == kDocumentTag) return Load::kFailed;
    }
    Chunk chunk;
    if (version == 1) {
        // Version 1 keeps the method in the first of four bytes, 0 for stored and 1 for zlib, and
        // has no kind of its own.
        uint8_t body[4];
        if (!readBytes(body, 4)) return Load::kFailed;
        if (body[0] > 1) return Load::kFailed;
        chunk.kind = kKindGeneric;
        chunk.method = body[0] == 0 ? kMethodNone : kMethodZlib;
    } else if (version == 2) {
        if (!readValue(chunk.kind) || !readValue(chunk.method)) return Load::kFailed;
        if (chunk.method != kMethodNone && chunk.method != kMethodZlib) return Load::kFailed;
    } else {
        return Load::kFailed;
    }
    if (!readValue(chunk.compressedSize) || !readValue(chunk.uncompressedSize)) return Load::kFailed;
    // Set before the checks because payloadLength() reads the member; chunkLoaded_ stays false
    // until they pass.
    chunk_ = chunk;
    // A zlib stream is never empty, and a payload never runs past the file.
    if (chunk.method == kMethodZlib && chunk.compressedSize == 0 && chunk.uncompressedSize != 0) return Load::kFailed;
    const int64_t left = underlying_->remaining();
    if (left >= 0 && payloadLength() > static_cast<uint64_t>(left)) return Load::kFailed;
    payloadStart_ = underlying_->tellImpl();
    if (payloadStart_ < 0) return Load::kFailed;
    chunkLoaded_ = true;
    firstChunkRead_ = true;
    return Load::kLoaded;
}

// --- payloads

bool CompressedStorage::openBlock()
{
    // The window spans just this payload; zlib_ reads through it, so both stay open together.
    if (!window_.open(static_cast<uint64_t>(payloadStart_), payloadLength(), underlying_, false)) return false;
    if (chunk_.method == kMethodNone) {
        payload_ = &window_;
    } else {
        if (!zlib_.open(&window_, kModeRead, level_, chunk_.uncompressedSize)) {
            window_.close();
            return false;
        }
        payload_ = &zlib_;
    }
    readAheadFill_ = readAheadCursor_ = 0;
    return true;
}

void CompressedStorage::releasePayload()
{
    // zlib_ works on window_, so it is let go before the window closes.
    zlib_.release();
    window_.close();
    payload_ = nullptr;
    readAheadFill_ = readAheadCursor_ = 0;
}

bool CompressedStorage::leaveChunk()
{
    // The next header follows the payload, wherever reading the payload stopped.
    releasePayload();
    chunkLoaded_ = false;
    underlying_->seekImpl(payloadStart_ + static_cast<int64_t>(payloadLength()), kSeekBegin);
    // The two offsets move by different amounts: a payload of 100 bytes that unpacks to 300 moves
    // the underlying storage to payloadStart_ + 100 and position_ to 300 past the chunk's start.
    position_ = chunkEnd();
    chunkLogicalStart_ = position_;
    return underlying_->isUsable();
}

// The target must lie inside the current chunk. The payload is opened here if only the header was
// read so far, and buffered bytes are dropped because they belong to the old place.
bool CompressedStorage::seekInChunk(uint64_t target)
{
    if (payload_ == nullptr && !openBlock()) return false;
    readAheadFill_ = readAheadCursor_ = 0;
    payload_->seekImpl(static_cast<int64_t>(target - chunkLogicalStart_), kSeekBegin);
    if (!payload_->isUsable()) return false;
    position_ = target;
    return true;
}

// A short return means the payload gave out early, which read() treats as a failure. With a
// 64-byte buffer, a 100-byte chunk is pulled as 64 and then 36.
uint64_t CompressedStorage::readPayload(uint8_t* destination, uint64_t length)
{
    if (!readAhead_) return payload_->read(destination, length);
    uint64_t done = 0;
    while (done < length) {
        if (readAheadCursor_ == readAheadFill_) {
            // Never past the chunk's end.
            const int64_t pulled = payload_->tellImpl();
            if (pulled < 0) break;
            const uint64_t left = chunk_.uncompressedSize - static_cast<uint64_t>(pulled);
            const auto want = static_cast<uint32_t>(std::min<uint64_t>(readAheadSize_, left));
            readAheadCursor_ = 0;
            readAheadFill_ = want == 0 ? 0 : static_cast<uint32_t>(payload_->read(readAhead_.get(), want));
            if (readAheadFill_ == 0) break;
        }
        const uint64_t piece = std::min<uint64_t>(readAheadFill_ - readAheadCursor_, length - done);
        std::memcpy(destination + done, readAhead_.get() + readAheadCursor_, piece);
        readAheadCursor_ += static_cast<uint32_t>(piece);
        done += piece;
    }
    return done;
}

uint64_t CompressedStorage::read(void* destination, uint64_t length)
{
    if (!isUsable() || underlying_ == nullptr) return 0;
    // A chunk still being written gets its header before the underlying storage is used for
    // reading.
    if (!finishBlock()) return 0;
    auto* out = static_cast<uint8_t*>(destination);
    uint64_t done = 0;
    while (done < length) {
        if (!chunkLoaded_) {
            const Load load = readBlockHeader();
            if (load == Load::kNoMore) {
                // The document ends here: a reader asking for more is told so, not told of damage.
                state_ = kStateEnd;
                return done;
            }
            if (load == Load::kFailed) {
                fail();
                return done;
            }
        }
        // Stops at the chunk's end; the loop then goes on in the next one. Reading 15 bytes from
        // chunks of 10 and 20 takes 10, then 5.
        const uint64_t take = std::min(chunkEnd() - position_, length - done);
        if (take != 0) {
            if (payload_ == nullptr && !openBlock()) {
                fail();
                return done;
            }
            const uint64_t got = readPayload(out + done, take);
            done += got;
            position_ += got;
            if (got < take) {
                fail();
                return done;
            }
        }
        // A used-up chunk is left at once, also an empty one where take was 0, so the underlying
        // storage then stands at the next header.
        if (position_ == chunkEnd() && !leaveChunk()) {
            fail();
            return done;
        }
    }
    // The end is reported together with the last byte, without waiting for a further read.
    state_ = !chunkLoaded_ && underlying_->remaining() == 0 ? kStateEnd : kStateGood;
    return done;
}

// --- writing

bool CompressedStorage::writeDocumentHeader()
{
    uint8_t bytes[kDocumentHeaderSize];
    putInOrder(bytes, kDocumentTag, byteOrder_);
    putInOrder(bytes + 4, header_.version, byteOrder_);
    std::memcpy(bytes + 8, header_.marker.data(), kMarkerSize);
    std::memcpy(bytes + 8 + kMarkerSize, header_.kind.data(), kKindSize);
    putInOrder(bytes + 8 + kMarkerSize + kKindSize, header_.documentVersion, byteOrder_);
    if (underlying_->write(bytes, sizeof bytes) != sizeof bytes) return false;
    headerDone_ = true;
    return true;
}

bool CompressedStorage::startChunk()
{
    if (!headerDone_ && !writeDocumentHeader()) return false;
    chunkStart_ = underlying_->tellImpl();
    if (chunkStart_ < 0) return false;
    chunkLogicalStart_ = position_;
    // The sizes are known only after the payload, so zeros hold the place until finishBlock()
    // writes the real header over them; the underlying storage must therefore be able to seek
    // back.
    const uint8_t placeholder[kChunkHeaderSize] = {};
    if (underlying_->write(placeholder, sizeof placeholder) != sizeof placeholder) return false;
    payloadStart_ = chunkStart_ + static_cast<int64_t>(kChunkHeaderSize);
    if (!window_.open(static_cast<uint64_t>(payloadStart_), 0, underlying_, false)) return false;
    payload_ = &window_;
    if (writeMethod_ == kMethodZlib) {
        if (!zlib_.open(&window_, kModeWrite, level_)) {
            releasePayload();
            return false;
        }
        payload_ = &zlib_;
    }
    chunk_ = Chunk{writeKind_, writeMethod_, 0, 0};
    chunkOpenForWriting_ = true;
    bytesInChunk_ = 0;
    return true;
}

// Splits the bytes into chunks of at most kMaxChunkBytes. On failure it returns 0 even when
// earlier pieces were already written and position_ has moved.
uint64_t CompressedStorage::write(const void* source, uint64_t length)
{
    if (!isUsable() || underlying_ == nullptr || length == 0) return 0;
    // A write inside a chunk being read would overwrite the rest of the document.
    if ((mode_ & kModeWrite) == 0 || chunkLoaded_) {
        fail();
        return 0;
    }
    const auto* in = static_cast<const uint8_t*>(source);
    uint64_t done = 0;
    while (done < length) {
        if (!chunkOpenForWriting_ && !startChunk()) {
            fail();
            return 0;
        }
        // A full chunk is closed only when more bytes follow, so a write that just fills one
        // leaves no empty chunk behind it.
        if (bytesInChunk_ == kMaxChunkBytes) {
            if (!finishBlock()) return 0;
            continue;
        }
        const uint64_t piece = std::min(kMaxChunkBytes - bytesInChunk_, length - done);
        if (payload_->write(in + done, piece) != piece) {
            fail();
            return 0;
        }
        bytesInChunk_ += piece;
        position_ += piece;
        done += piece;
    }
    return done;
}

bool CompressedStorage::finishBlock()
{
    if (!chunkOpenForWriting_) return true;
    // Cleared first, so that a failure below is not followed by a second attempt from close().
    chunkOpenForWriting_ = false;
    bool ok = true;
    if (payload_ == &zlib_) {
        zlib_.write(nullptr, 0); // finishes the zlib stream
        ok = zlib_.state() != kStateError;
    }
    ok = ok && window_.state() != kStateError;
    releasePayload();
    const int64_t end = underlying_->tellImpl();
    // Taken from where the underlying storage stands once the zlib stream is finished: six 4-byte
    // fields make a 24-byte header, so a chunk begun at 40 and ending at 164 holds 100 bytes.
    const int64_t payload = end - chunkStart_ - static_cast<int64_t>(kChunkHeaderSize);
    if (!ok || end < 0 || payload < 0 || static_cast<uint64_t>(payload) > UINT32_MAX) {
        fail();
        return false;
    }
    uint8_t bytes[kChunkHeaderSize];
    const uint32_t fields[] = {kChunkTag,     2, chunk_.kind, chunk_.method, static_cast<uint32_t>(payload),
                               static_cast<uint32_t>(bytesInChunk_)};
    for (size_t i = 0; i < 6; ++i) putInOrder(bytes + 4 * i, fields[i], byteOrder_);
    underlying_->seekImpl(chunkStart_, kSeekBegin);
    if (!underlying_->isUsable() || underlying_->write(bytes, sizeof bytes) != sizeof bytes) {
        fail();
        return false;
    }
    // Back behind the payload, or the next chunk would overwrite this one.
    underlying_->seekImpl(end, kSeekBegin);
    if (!underlying_->isUsable()) {
        fail();
        return false;
    }
    return true;
}

// --- seeking

void CompressedStorage::seekImpl(int64_t offset, int32_t origin)
{
    if (state_ == kStateClosed || underlying_ == nullptr) return;
    // After a failure a relative seek is ignored, while one from the beginning can bring a
    // readable storage back by walking the document again.
    if (origin == kSeekCurrent && !isUsable()) return;
    if (!finishBlock()) return;
    int64_t target = static_cast<int64_t>(position_);
    switch (origin) {
    case kSeekBegin: target = offset; break;
    case kSeekCurrent:
        // An overflowing sum becomes -1 and fails like any negative target.
        if (__builtin_add_overflow(static_cast<int64_t>(position_), offset, &target)) target = -1;
        break;
    case kSeekEnd: return;
    default: break;
    }
    if (target < 0) {
        fail();
        return;
    }
    const auto wanted = static_cast<uint64_t>(target);
    const bool usable = isUsable();
    if (usable && wanted == position_) return;
    // Without read access the headers cannot be walked, so the only target allowed is the current
    // position.
    if ((mode_ & kModeRead) == 0) {
        fail();
        return;
    }
    if (usable && chunkLoaded_ && wanted >= chunkLogicalStart_ && wanted < chunkEnd()) {
        if (!seekInChunk(wanted)) fail();
        return;
    }
    // Forward past the current chunk: walk on from its end. Anything else walks from the start.
    if (usable && chunkLoaded_ && wanted >= chunkEnd()) {
        if (!leaveChunk()) {
            fail();
            return;
        }
    } else if (!usable || wanted < position_) {
        releasePayload();
        chunkLoaded_ = false;
        underlying_->seekImpl(0, kSeekBegin);
        position_ = 0;
        if (!underlying_->isUsable()) {
            fail();
            return;
        }
    }
    state_ = kStateGood;
    // Steps over whole chunks by their headers, without unpacking them. With chunks of 100 bytes
    // each, a seek from 0 to 250 leaves two behind and lands 50 bytes into the third.
    for (;;) {
        const Load load = readBlockHeader();
        // The exact end of the document is a valid target; beyond it the seek fails.
        if (load == Load::kNoMore && position_ == wanted) {
            state_ = kStateEnd;
            return;
        }
        if (load != Load::kLoaded) break;
        if (wanted < chunkEnd()) {
            if (!seekInChunk(wanted)) break;
            return;
        }
        if (!leaveChunk()) break;
    }
    fail();
}

// Moves to the end of the current chunk, or past the whole next one when none is loaded; with no
// chunk left it fails.
void CompressedStorage::skipBlock()
{
    if (!isUsable() || underlying_ == nullptr || (underlying_->mode() & kModeRead) == 0) return;
    if (!finishBlock()) return;
    if (!chunkLoaded_ && readBlockHeader() != Load::kLoaded) {
        fail();
        return;
    }
    if (!leaveChunk()) fail();
}

int64_t CompressedStorage::tellImpl()
{
    return state_ == kStateClosed ? -1 : static_cast<int64_t>(position_);
}

// --- the document header and the current chunk

int32_t CompressedStorage::checkDocumentHeader(uint32_t& version)
{
    // Results: 1 for a header that fits, 0 for header version 1, -1 for a missing first chunk or a
    // wrong marker, -2 for another header version, -3 for another kind, -4 for a document newer
    // than highestVersion_. With -4 the version is still handed out: a 7 where 5 is the highest
    // gives -4 and 7.
    version = 0;
    if (!firstChunkRead_ && !chunkLoaded_ && position_ == 0 && isUsable() && (mode_ & kModeRead) != 0) {
        if (readBlockHeader() == Load::kFailed) fail();
    }
    // What is being written is checked against the header it will get.
    if ((mode_ & kModeRead) != 0 && !firstChunkRead_) return -1;
    if (header_.version == 1) return 0;
    if (std::memcmp(header_.marker.data(), kMarker, kMarkerSize) != 0) return -1;
    if (header_.version != 2) return -2;
    if (header_.kind != expectedKind_) return -3;
    version = header_.documentVersion;
    return version > highestVersion_ ? -4 : 1;
}

// Asking can load the next chunk's header, which moves the underlying storage; a later read() goes
// on from there without reading it again.
uint32_t CompressedStorage::chunkKind()
{
    // Between chunks a reader is told the next one; a storage that also writes
    // is not moved past a header it may be about to write over.
    const bool between = !firstChunkRead_ ? position_ == 0 : (mode_ & kModeWrite) == 0 && !chunkOpenForWriting_;
    if (!chunkLoaded_ && between && isUsable() && (mode_ & kModeRead) != 0 && underlying_ != nullptr) {
        const Load load = readBlockHeader();
        if (load == Load::kFailed) fail();
        // kMethodNone here means that there is no current chunk; chunkLength() relies on it.
        if (load != Load::kLoaded) return kMethodNone;
    }
    return chunkLoaded_ || chunkOpenForWriting_ ? chunk_.kind : kMethodNone;
}

uint32_t CompressedStorage::chunkLength()
{
    if (chunkKind() == kMethodNone) return 0;
    // The header field still holds 0 while the chunk is being written, so the running count is
    // given instead.
    return chunkOpenForWriting_ ? static_cast<uint32_t>(bytesInChunk_) : chunk_.uncompressedSize;
}

int32_t CompressedStorage::byteOrder()
{
    chunkKind(); // the first chunk header tells it
    return byteOrder_;
}

} // namespace OV::GP

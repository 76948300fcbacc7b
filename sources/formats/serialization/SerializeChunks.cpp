/*
 * Frames objects as chunks and records. Writing runs from WriteChunk, which opens and closes the
 * chunk, through WriteSerializable to the object's own Write; reading runs from ReadChunkHead
 * through readChunkBody to ReadSerializable and the object's Read. The object's hooks run around
 * the transfer, and since a failure throws, the after hooks are reached only when the body went
 * through.
 */
#include "formats/serialization/SerializeChunks.h"

#include "formats/serialization/BSerError.h"
#include "formats/serialization/BSerializable.h"
#include "formats/serialization/ChunkWriter.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeFields.h"
#include "gp/IStorage.h"
#include "gp/RangeLimitingStorage.h"
#include "gp/Stream.h"

namespace SER {

namespace {

// Moves to an absolute position that the caller has checked lies within the data.
void seekTo(OV::GP::Stream& stream, int64_t position)
{
    OV::GP::IStorage* storage = stream.storage();
    // The seek is judged by where the storage ends up, so one that stops short is caught as a bad
    // read.
    storage->seekImpl(position, OV::GP::kSeekBegin);
    if (!stream.isGood() || storage->tell() != position)
        throw BStreamBadRead();
}

// The record of a chunk whose head has been read. Where the storage knows
// its size the length has to hold the record, which has to stay inside it.
// `windowed` reads the record through a window of the chunk, so that the
// counts inside it are checked against the chunk's length before anything
// is taken or allocated.
void readChunkBody(OV::GP::Stream& stream, BSerializable& object, PatchStreamContext* context, uint32_t length,
                   bool windowed)
{
    OV::GP::IStorage* storage = stream.storage();
    const int64_t start = storage->tell();
    // A negative start or remaining() means the position or size is unknown. Then no length check
    // applies, no window is opened even when asked for, and the object reads straight from the
    // stream.
    const bool checked = start >= 0 && storage->remaining() >= 0;
    if (checked) {
        if (length < kObjectRecordHeadBytes)
            throw BWrongChunk();
        if (storage->remaining() < int64_t{length})
            throw BStreamBadRead();
    }

    if (checked && windowed) {
        OV::GP::RangeLimitingStorage window;
        if (!window.open(static_cast<uint64_t>(start), length, storage, false))
            throw BStreamBadRead();
        OV::GP::Stream inChunk(&window);
        // Without this the record could be read in another byte order than the chunk head before
        // it.
        inChunk.setByteOrder(stream.byteOrder());
        ReadSerializable(inChunk, object, context);
    } else {
        ReadSerializable(stream, object, context);
    }

    if (!checked)
        return;
    // With a body starting at 106 and a length of 20 the end is 126: a reader that stops at 120
    // has 6 bytes skipped for it, one that stops at 130 causes a throw. By then the object has
    // already been filled.
    const int64_t end = start + int64_t{length};
    const int64_t position = storage->tell();
    if (position > end)
        throw BWrongChunk();
    if (position < end)
        seekTo(stream, end);  // what a reader of this version does not take
}

// Puts the stream back where a look-ahead started, however it ends.
class PositionGuard {
public:
    PositionGuard(OV::GP::IStorage* storage, int64_t position) : storage_(storage), position_(position) {}
    PositionGuard(const PositionGuard&) = delete;
    PositionGuard& operator=(const PositionGuard&) = delete;
    ~PositionGuard() { storage_->seekImpl(position_, OV::GP::kSeekBegin); }

private:
    OV::GP::IStorage* storage_;
    int64_t position_;
};

} // namespace

void WriteSerializable(OV::GP::Stream& stream, BSerializable& object, PatchStreamContext* context)
{
    // The hook comes ahead even of the kind and version, so what it changes in the object is what
    // gets written.
    object.OnBeforeWrite(context);
    stream.writeUInt8(object.IsStructured() ? 1 : 0);
    stream.writeUInt16(object.GetVersion());
    object.Write(stream, context);
    if (!stream.isGood())
        throw BStreamBadWrite();
    object.OnAfterWrite(context);
}

void ReadSerializable(OV::GP::Stream& stream, BSerializable& object, PatchStreamContext* context)
{
    object.OnBeforeRead(context);
    const uint8_t structured = stream.readUInt8();
    CheckRead(stream);
    if (structured != (object.IsStructured() ? 1 : 0))
        throw BWrongChunk();
    const uint16_t version = stream.readUInt16();
    CheckRead(stream);
    // Only newer versions are stopped here. An older one goes on to the object's Read, which
    // decides for itself: SaveSettings, for instance, throws on anything but 16.
    if (version > object.GetNewestReadVersion())
        throw BFutureVersion();
    object.Read(stream, version, context);
    CheckRead(stream);
    object.OnAfterRead(version, context);
}

void WriteChunk(OV::GP::Stream& stream, BSerializable& object, PatchStreamContext* context)
{
    ChunkWriter local;
    ChunkWriter& chunks = context != nullptr ? context->GetChunkWriter() : local;
    // Taken once, so the chunk is closed with the id it was opened with, even if writing changes
    // the object.
    const uint16_t id = object.GetChunkId();
    chunks.BeginChunk(stream, id);
    WriteSerializable(stream, object, context);
    chunks.EndChunk(stream, id);
}

uint16_t ReadChunk(OV::GP::Stream& stream, BSerializable& object, PatchStreamContext* context)
{
    const uint16_t id = object.GetChunkId();
    const uint32_t length = ReadChunkHead(context, stream, id);
    readChunkBody(stream, object, context, length, false);
    return id;
}

uint16_t ReadChunkWithin(OV::GP::Stream& stream, BSerializable& object, PatchStreamContext* context)
{
    const uint16_t id = object.GetChunkId();
    const uint32_t length = ReadChunkHead(context, stream, id);
    readChunkBody(stream, object, context, length, true);
    return id;
}

uint32_t ReadChunkHead(PatchStreamContext*, OV::GP::Stream& stream, uint16_t expectedId)
{
    const uint16_t id = stream.readUInt16();
    CheckRead(stream);
    if (id != expectedId)
        throw BWrongChunk();
    const uint32_t length = stream.readUInt32();
    CheckRead(stream);
    return length;
}

void ReadTopLevelObject(OV::GP::Stream& stream, BSerializable& object, PatchStreamContext* context)
{
    // The length is dropped: the record is not held to it and leftover bytes are not skipped, so
    // the stream stays where the object's Read stopped.
    ReadChunkHead(context, stream, object.GetChunkId());
    ReadSerializable(stream, object, context);
}

void SkipChunk(OV::GP::Stream& stream, uint16_t id)
{
    const uint32_t length = ReadChunkHead(nullptr, stream, id);
    OV::GP::IStorage* storage = stream.storage();
    const int64_t remaining = storage->remaining();
    if (remaining >= 0 && remaining < int64_t{length})
        throw BStreamBadRead();
    const int64_t position = storage->tell();
    if (position < 0)
        throw BStreamBadRead();
    seekTo(stream, position + int64_t{length});
}

bool ReadOptionalChunk(PatchStreamContext* context, OV::GP::Stream& stream, BSerializable& object)
{
    CheckRead(stream);
    OV::GP::IStorage* storage = stream.storage();
    const int64_t start = storage->tell();
    if (start < 0)
        throw BStreamBadRead();
    // This covers a hit too, so finding the chunk does not consume it: a caller that reads on in
    // order meets it again.
    PositionGuard restore(storage, start);

    const uint16_t wanted = object.GetChunkId();
    for (;;) {
        // Tested before each head, so that data ending between two chunks counts as not found,
        // while a head cut short is a bad read.
        if (storage->state() == OV::GP::kStateEnd || storage->remaining() == 0)
            return false;
        const uint16_t id = stream.readUInt16();
        const uint32_t length = stream.readUInt32();
        CheckRead(stream);
        if (id == wanted) {
            readChunkBody(stream, object, context, length, false);
            return true;
        }
        const int64_t remaining = storage->remaining();
        if (remaining >= 0 && remaining < int64_t{length})
            throw BStreamBadRead();
        // The position is already past the 6-byte head: for a chunk at 0 with length 10 it is 6,
        // so the next head is looked for at 16.
        seekTo(stream, storage->tell() + int64_t{length});
    }
}

} // namespace SER

#pragma once
// Object records and chunks. An object record is a structured flag (byte) and
// a version (u16) in front of the object's body; a chunk puts a u16 id and a
// u32 length (of everything after the length field) in front of a record.
// The format is positional: readers ask for the id they expect.

#include <cstdint>

class PatchStreamContext;

namespace OV::GP {
class Stream;
}

namespace SER {

class BSerializable;

// Smallest object record: the structured flag and the version.
inline constexpr uint32_t kObjectRecordHeadBytes = 3;
inline constexpr uint32_t kChunkHeadBytes = 6;

// Hooks, flag, version, body. Throws BStreamBadWrite when the stream failed.
void WriteSerializable(OV::GP::Stream& stream, BSerializable& object, PatchStreamContext* context);
// A flag that differs from the object's kind throws BWrongChunk, a version
// above GetVersion BFutureVersion (before any body byte is read), a failed
// stream BStreamBadRead.
void ReadSerializable(OV::GP::Stream& stream, BSerializable& object, PatchStreamContext* context);

// The chunk is opened on the context's chunk stack (a private one without
// context).
void WriteChunk(OV::GP::Stream& stream, BSerializable& object, PatchStreamContext* context);
// Reads a chunk with the object's id into the object; returns the id. Another
// id throws BWrongChunk. Where the storage knows its size, the length must
// cover a record and lie within the data (else BWrongChunk or
// BStreamBadRead), a reader running past the chunk throws BWrongChunk and
// bytes it leaves are skipped.
uint16_t ReadChunk(OV::GP::Stream& stream, BSerializable& object, PatchStreamContext* context);
// As ReadChunk, but the record sees only the chunk's bytes: a count inside it
// that the chunk cannot hold fails (BStreamBadRead) before it is read, where
// ReadChunk would read on into the next chunk and only then refuse.
uint16_t ReadChunkWithin(OV::GP::Stream& stream, BSerializable& object, PatchStreamContext* context);

// Reads a chunk head with the expected id and returns its length. Another id
// throws BWrongChunk, a failed stream BStreamBadRead.
uint32_t ReadChunkHead(PatchStreamContext* context, OV::GP::Stream& stream, uint16_t expectedId);
// A chunk head with the object's id, then the object record.
void ReadTopLevelObject(OV::GP::Stream& stream, BSerializable& object, PatchStreamContext* context);
// Checks the id and moves past the chunk by its length.
void SkipChunk(OV::GP::Stream& stream, uint16_t id);
// Looks ahead from the position through the following chunks for one with
// the object's id and reads it; false when the data ends first. The stream is
// back at the starting position afterwards, also when a read throws.
bool ReadOptionalChunk(PatchStreamContext* context, OV::GP::Stream& stream, BSerializable& object);

} // namespace SER

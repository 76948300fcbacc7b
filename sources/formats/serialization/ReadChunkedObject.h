#pragma once
// One chunk-wrapped object, as the bank reader and the patch loader take it:
// the chunk's id must be the object's (else BWrongChunk, before any body byte
// is read), then the object record, held to the chunk's length where the
// storage knows its size. Structured objects go through the same call.

#include "formats/serialization/SerializeChunks.h"

namespace SER {

inline void ReadChunkedObject(OV::GP::Stream& stream, BSerializable& object, PatchStreamContext* context)
{
    ReadChunk(stream, object, context);
}

} // namespace SER

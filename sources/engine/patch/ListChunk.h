#pragma once
// Writes one of the list chunks named in BProgramChunkIds.h around a body the
// caller writes. The context's chunk stack is used when there is a context, so
// that its open chunks stay in step; a writer of its own otherwise.

#include "formats/serialization/ChunkWriter.h"
#include "formats/serialization/PatchStreamContext.h"

#include <cstdint>

namespace OV::GP {
class Stream;
}

class ListChunk {
public:
    ListChunk(OV::GP::Stream& stream, PatchStreamContext* context, uint16_t id)
        : stream_(stream), writer_(context != nullptr ? context->GetChunkWriter() : own_), id_(id)
    {
        writer_.BeginChunk(stream_, id_);
    }
    // Patches the length; throws when the stream failed on the way.
    void End() { writer_.EndChunk(stream_, id_); }

private:
    OV::GP::Stream& stream_;
    SER::ChunkWriter own_;
    SER::ChunkWriter& writer_;
    uint16_t id_;
};

#include "formats/serialization/ChunkWriter.h"

#include "formats/serialization/BSerError.h"
#include "gp/IStorage.h"
#include "gp/Stream.h"

#include <limits>
#include <stdexcept>

namespace SER {

void ChunkWriter::BeginChunk(OV::GP::Stream& stream, uint16_t id)
{
    OV::GP::IStorage* storage = stream.storage();
    stream.writeUInt16(id);
    const int64_t lengthPosition = storage != nullptr ? storage->tell() : -1;
    if (!stream.isGood() || lengthPosition < 0)
        throw BStreamBadWrite();
    stream.writeUInt32(0);
    open_.push_back({id, lengthPosition});
}

void ChunkWriter::EndChunk(OV::GP::Stream& stream, uint16_t)
{
    if (open_.empty())
        throw std::logic_error("EndChunk without an open chunk");
    if (!stream.isGood())
        throw BStreamBadWrite();
    OV::GP::IStorage* storage = stream.storage();
    const Entry entry = open_.back();
    const int64_t end = storage->tell();
    const int64_t length = end - entry.lengthPosition - 4;
    if (length < 0 || length > int64_t{std::numeric_limits<uint32_t>::max()})
        throw BStreamBadWrite();
    storage->seekImpl(entry.lengthPosition, OV::GP::kSeekBegin);
    stream.writeUInt32(static_cast<uint32_t>(length));
    storage->seekImpl(end, OV::GP::kSeekBegin);
    if (!stream.isGood() || storage->tell() != end)
        throw BStreamBadWrite();
    open_.pop_back();
}

} // namespace SER

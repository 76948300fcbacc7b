#include "formats/serialization/BSerializableStructured.h"

#include "formats/serialization/BSerError.h"
#include "gp/IStorage.h"
#include "gp/Stream.h"

#include <cstdint>
#include <limits>

namespace SER {

namespace {

template <class SectionReader>
void readSection(OV::GP::Stream& stream, SectionReader&& readBody)
{
    OV::GP::IStorage* storage = stream.storage();
    const int64_t lengthAt = storage ? storage->tell() : -1;
    const bool checked = lengthAt >= 0 && storage->remaining() >= 0;

    const uint32_t length = stream.readUInt32();
    if (!checked) {
        // Nothing to measure against: trust the section reader.
        readBody();
        return;
    }
    if (!stream.isGood() || storage->remaining() < int64_t{length})
        throw BStreamBadRead();

    readBody();

    if (!stream.isGood())
        throw BStreamBadRead();
    const int64_t end = lengthAt + 4 + int64_t{length};
    const int64_t position = storage->tell();
    if (position > end)
        throw BWrongChunk();
    if (position < end) {
        // Fields a newer writer added that this reader does not know.
        storage->seekImpl(end, OV::GP::kSeekBegin);
        if (!stream.isGood() || storage->tell() != end)
            throw BStreamBadRead();
    }
}

template <class SectionWriter>
void writeSection(OV::GP::Stream& stream, SectionWriter&& writeBody)
{
    OV::GP::IStorage* storage = stream.storage();
    const int64_t lengthAt = storage ? storage->tell() : -1;
    stream.writeUInt32(0);
    writeBody();

    // Without a position the length cannot be patched, and the section would be unreadable.
    if (!stream.isGood() || lengthAt < 0)
        throw BStreamBadWrite();
    const int64_t end = storage->tell();
    const int64_t length = end - lengthAt - 4;
    if (length < 0 || length > int64_t{std::numeric_limits<uint32_t>::max()})
        throw BStreamBadWrite();
    storage->seekImpl(lengthAt, OV::GP::kSeekBegin);
    stream.writeUInt32(static_cast<uint32_t>(length));
    storage->seekImpl(end, OV::GP::kSeekBegin);
    if (!stream.isGood() || storage->tell() != end)
        throw BStreamBadWrite();
}

} // namespace

void BSerializableStructured::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    readSection(stream, [&] { ReadMainSection(stream, version, context); });
    readSection(stream, [&] { ReadExtraSection(stream, version, context); });
    readSection(stream, [&] { ReadChildSection(stream, version, context); });
}

void BSerializableStructured::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    writeSection(stream, [&] { WriteMainSection(stream, context); });
    writeSection(stream, [&] { WriteExtraSection(stream, context); });
    writeSection(stream, [&] { WriteChildSection(stream, context); });
}

} // namespace SER

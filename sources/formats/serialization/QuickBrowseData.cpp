/*
 * Reads and writes a record body of a single 32-bit value, throwing on an unknown version or a
 * failed stream.
 */
#include "formats/serialization/QuickBrowseData.h"

#include "formats/serialization/BSerError.h"
#include "gp/IStorage.h"
#include "gp/Stream.h"

void QuickBrowseData::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    if (version != kVersion)
        throw SER::BUnknownVersion();
    // A short read leaves the storage usable, so the length is checked first.
    OV::GP::IStorage* storage = stream.storage();
    // A negative remaining() means the size is unknown; then only the stream's state after the
    // read can reveal missing bytes.
    if (storage == nullptr || !stream.isGood() || (storage->remaining() >= 0 && storage->remaining() < 4))
        throw SER::BStreamBadRead();
    const uint32_t read = stream.readUInt32();
    if (!stream.isGood())
        throw SER::BStreamBadRead();
    value = read;
}

void QuickBrowseData::Write(OV::GP::Stream& stream, PatchStreamContext*)
{
    stream.writeUInt32(value);
    if (!stream.isGood())
        throw SER::BStreamBadWrite();
}

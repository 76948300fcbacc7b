/*
 * Stores and restores the path, library name and instrument name that tie a snapshot to its
 * instrument, in that fixed order.
 */
#include "engine/patch/BSnapshotMetaData.h"

#include "formats/serialization/BSerError.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeFields.h"
#include "gp/Stream.h"

void BSnapshotMetaData::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    if (context != nullptr) {
        context->AddPathWithMode(stream, instrumentPath);
    } else {
        // Without a table a path would be lost, and the record would name no instrument.
        if (!instrumentPath.IsEmpty())
            throw SER::BWrongValue();
        // A negative index stands for the empty path, which is what Read accepts when it has no
        // context either.
        stream.writeInt32(-1);
    }
    stream.writeWString(libraryName);
    stream.writeWString(instrumentName);
    SER::CheckWrite(stream);
}

void BSnapshotMetaData::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    if (version != kVersion)
        throw SER::BUnknownVersion();
    if (context != nullptr) {
        context->ReadPathRefNoHash(stream, instrumentPath);
    } else {
        // Without a table only the empty path can be named.
        if (stream.readInt32() >= 0)
            throw SER::BWrongValue();
        // Clears what an earlier read may have left in a reused record.
        instrumentPath = BPath();
    }
    SER::ReadWStringInto(stream, libraryName);
    SER::ReadWStringInto(stream, instrumentName);
    SER::CheckRead(stream);
}

// Only the exact factory name is replaced; any other name, the empty one included, comes back
// unchanged.
std::string BSnapshotMetaData::StoredLibraryName(const std::string& libraryName)
{
    return libraryName == kFactoryLibraryName ? std::string(kOwnLibraryName) : libraryName;
}

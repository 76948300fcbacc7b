/*
 * Stores two folders as indices into the context's path table, followed by a mode word and three
 * single bytes. Read and Write have to go through the fields in the same order, since nothing in
 * the body names them. Reset supplies the values a new object starts with.
 */
#include "formats/serialization/SaveSettings.h"

#include "formats/serialization/BSerError.h"
#include "formats/serialization/PatchStreamContext.h"
#include "gp/IStorage.h"
#include "gp/Stream.h"

namespace {

// Two path indices, the sample mode and three bytes.
constexpr int64_t kBodySize = 4 + 4 + 4 + 3;

} // namespace

void SaveSettings::Reset()
{
    patchFolder = BPath();
    samplesFolder = BPath();
    sampleMode = 0;
    absoluteSamplePaths = 1;
    compressSamples = 0;
    valid = 0;
}

void SaveSettings::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    if (version != kVersion)
        throw SER::BUnknownVersion();
    // The folders are indices into the context's table: without one they mean nothing.
    if (context == nullptr)
        throw SER::BWrongValue();
    OV::GP::IStorage* storage = stream.storage();
    // The body takes 15 bytes, so with 14 left the read is refused before the context is asked for
    // a path. A negative remaining() means the size is unknown and passes.
    if (storage == nullptr || !stream.isGood() || (storage->remaining() >= 0 && storage->remaining() < kBodySize))
        throw SER::BStreamBadRead();

    // Locals hold everything until the stream is known to be good, so a throw from a path lookup
    // or from the check below leaves the object's fields as they were.
    BPath readPatchFolder;
    BPath readSamplesFolder;
    context->ReadPathRefNoHash(stream, readPatchFolder);
    context->ReadPathRef(stream, readSamplesFolder);
    const uint32_t readSampleMode = stream.readUInt32();
    const uint8_t readAbsolute = stream.readUInt8();
    const uint8_t readCompress = stream.readUInt8();
    const uint8_t readValid = stream.readUInt8();
    if (!stream.isGood())
        throw SER::BStreamBadRead();

    patchFolder = std::move(readPatchFolder);
    samplesFolder = std::move(readSamplesFolder);
    sampleMode = readSampleMode;
    absoluteSamplePaths = readAbsolute;
    compressSamples = readCompress;
    valid = readValid;
}

void SaveSettings::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    if (context == nullptr)
        throw SER::BWrongValue();
    context->AddPathWithMode(stream, patchFolder);
    context->AddPath(stream, samplesFolder);
    stream.writeUInt32(sampleMode);
    stream.writeUInt8(absoluteSamplePaths);
    stream.writeUInt8(compressSamples);
    stream.writeUInt8(valid);
    if (!stream.isGood())
        throw SER::BStreamBadWrite();
}

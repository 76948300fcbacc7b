#pragma once
// A serialisable object whose body is three length-prefixed sections (main,
// extra, child), so that a reader can get past what a newer writer added.

#include "formats/serialization/BSerializable.h"

namespace SER {

class BSerializableStructured : public BSerializable {
public:
    bool IsStructured() const override { return true; }

    // Reads main, extra and child in this order, each after its u32 length.
    // Where the storage knows its size, a length past the end throws
    // BStreamBadRead, bytes a section reader leaves are skipped, and a reader
    // that runs past its section throws BWrongChunk.
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    // Writes each section behind a placeholder and patches its length in place;
    // throws BStreamBadWrite when the stream has no storage or has failed.
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;

    virtual void ReadExtraSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) {}
    virtual void ReadMainSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) {}
    virtual void ReadChildSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) {}
    virtual void WriteExtraSection(OV::GP::Stream& stream, PatchStreamContext* context) {}
    virtual void WriteMainSection(OV::GP::Stream& stream, PatchStreamContext* context) {}
    virtual void WriteChildSection(OV::GP::Stream& stream, PatchStreamContext* context) {}
};

} // namespace SER

#pragma once
// Root of every persistent engine object: it names its chunk id and version and
// reads and writes its own body. The chunk framing around the body belongs to
// the chunk helpers.

#include <cstdint>

class PatchStreamContext;

namespace OV::GP {
class Stream;
}

namespace SER {

// The context is the one of the load or save in progress; the framework only
// passes it along, so objects that never look at it may be handed none.
class BSerializable {
public:
    virtual ~BSerializable() = default;

    virtual uint16_t GetChunkId() const = 0;
    // The version Write produces.
    virtual uint16_t GetVersion() const = 0;
    // The newest version Read accepts: the one Write produces, unless a later
    // one was written for a while and is still read.
    virtual uint16_t GetNewestReadVersion() const { return GetVersion(); }
    virtual bool IsStructured() const { return false; }

    virtual void OnBeforeWrite(PatchStreamContext* context) {}
    virtual void OnAfterWrite(PatchStreamContext* context) {}
    virtual void OnBeforeRead(PatchStreamContext* context) {}
    virtual void OnAfterRead(uint16_t version, PatchStreamContext* context) {}

    virtual void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) = 0;
    virtual void Write(OV::GP::Stream& stream, PatchStreamContext* context) = 0;

protected:
    BSerializable() = default;
    BSerializable(const BSerializable&) = default;
    BSerializable& operator=(const BSerializable&) = default;
};

} // namespace SER

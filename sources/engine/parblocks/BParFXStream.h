#pragma once
// Field helpers shared by the bodies of the effect kind blocks. Knob values
// are listed by index so that a body can store them in its own order.

#include "engine/parblocks/BParBlock.h"
#include "formats/serialization/BSerError.h"
#include "formats/serialization/SerializeFields.h"
#include "gp/Stream.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace parblocks::fxstream {

inline void WriteValues(OV::GP::Stream& stream, const float* values, std::initializer_list<int32_t> order)
{
    for (int32_t index : order)
        stream.writeFloat(values[index]);
}

inline void ReadValues(OV::GP::Stream& stream, float* values, std::initializer_list<int32_t> order)
{
    for (int32_t index : order)
        values[index] = stream.readFloat();
}

template <std::size_t N>
void WriteAllValues(OV::GP::Stream& stream, const float (&values)[N])
{
    for (float value : values)
        stream.writeFloat(value);
}

template <std::size_t N>
void ReadAllValues(OV::GP::Stream& stream, float (&values)[N])
{
    for (float& value : values)
        value = stream.readFloat();
}

inline void WriteSwitch(OV::GP::Stream& stream, bool value)
{
    stream.writeUInt8(value ? 1 : 0);
}

inline bool ReadSwitch(OV::GP::Stream& stream)
{
    return stream.readUInt8() != 0;
}

// A u32 with a closed range: out of range throws SER::BWrongValue both ways.
inline void WriteMode(OV::GP::Stream& stream, int32_t value, int32_t low, int32_t high)
{
    CheckEnumRange(value, low, high);
    stream.writeUInt32(static_cast<uint32_t>(value));
}

inline int32_t ReadMode(OV::GP::Stream& stream, int32_t low, int32_t high)
{
    const uint32_t stored = stream.readUInt32();
    // A short stream is a bad read, not a wrong value.
    SER::CheckRead(stream);
    if (stored < static_cast<uint32_t>(low) || stored > static_cast<uint32_t>(high))
        throw SER::BWrongValue();
    return static_cast<int32_t>(stored);
}

// Readers use this at their start: only the listed versions are read.
template <class Block>
void CheckReadVersion(uint16_t version)
{
    if (!Block::ReadsVersion(version))
        throw SER::BUnknownVersion();
}

// Reads the body into a copy, so that a block keeps its settings when the
// data is short or holds a wrong value.
template <class Block, class Body>
void ReadBody(Block& block, OV::GP::Stream& stream, uint16_t version, Body body)
{
    CheckReadVersion<Block>(version);
    Block read = block;
    body(read);
    SER::CheckRead(stream);
    read.revision = version;
    block = read;
}

template <class Block, class Body>
void WriteBody(const Block& block, OV::GP::Stream& stream, Body body)
{
    block.ValidateForWrite();
    body();
    SER::CheckWrite(stream);
}

} // namespace parblocks::fxstream

#pragma once
// Small pieces every toolkit record shares: the version gate, references and
// texts. Records are little-endian; callers test the stream after a group.

#include "gp/FatalError.h"
#include "gp/Stream.h"
#include "gp/TextEncoding.h"

#include <cstdint>
#include <string>

namespace OV::VUX::DETAIL {

// A layout newer than the reader knows cannot be read past: the report ends
// the process with the class's own message.
inline void checkRecordVersion(uint32_t version, uint32_t newest, const char* file, uint32_t line,
                               const char* message)
{
    if (version > newest) GP::reportFatalError(file, line, message);
}

// The kind in front of the id is always 1 and means nothing when read.
inline uint32_t readReference(GP::Stream& stream)
{
    stream.readUInt32();
    return stream.readUInt32();
}

inline void writeReference(GP::Stream& stream, uint32_t id)
{
    stream.writeUInt32(1);
    stream.writeUInt32(id);
}

// Rectangle edges, insets and margins of a record lie within this many pixels
// of 0, far beyond any screen. A layout adds or subtracts a few dozen of them
// (rectangle, insets, margins, bars, parents' origins); 127 such terms still
// fit in 32 bits, so no layout sum can overflow.
constexpr int32_t kMaxRecordCoordinate = 1 << 24;

inline int32_t boundedRecordCoordinate(int32_t value)
{
    return value < -kMaxRecordCoordinate ? -kMaxRecordCoordinate
                                         : (value > kMaxRecordCoordinate ? kMaxRecordCoordinate : value);
}

// A uint32 field taken as int32, within the bound above.
inline int32_t readRecordCoordinate(GP::Stream& stream)
{
    return boundedRecordCoordinate(static_cast<int32_t>(stream.readUInt32()));
}

// Texts from resources are made valid UTF-8 where they enter: drawing and
// measuring code relies on it.
inline std::string readRecordText(GP::Stream& stream, int32_t encoding = GP::kRawUTF8)
{
    const std::string raw = stream.readString();
    return GP::convertToUTF8(raw.data(), raw.size(), encoding);
}

} // namespace OV::VUX::DETAIL

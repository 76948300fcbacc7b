/*
 * Sets up, loads and saves one voice-limit record, with Read and Write sharing a fixed field
 * order. SetDefaults fills the record from its owner's values, Read replaces the stored fields
 * only after the whole record has been checked, and Write puts the same six fields back.
 * currentVoices takes no part in either direction. Failures leave as SER exceptions, except a
 * voice count that is too high, which is logged and reduced.
 */
#include "engine/patch/BVoiceLimit.h"

#include "formats/serialization/BSerError.h"
#include "gp/LogChannel.h"
#include "gp/Stream.h"

#include <fmt/core.h>

#include <algorithm>

namespace {

// The load keeps going with the maximum; the user learns why the instrument
// plays fewer voices than its file asks for.
void LogHeldVoiceCount(const std::string& name, int32_t asked)
{
    const std::string limit = name.empty() ? "a voice limit" : fmt::format("the voice limit \"{}\"", name);
    OV::GP::debugPrint("+LoadPatch", fmt::format("{} asks for {} voices, more than the engine's {}: it loads with {}",
                                                 limit, asked, BVoiceLimit::kMaxVoices, BVoiceLimit::kMaxVoices));
}

} // namespace

void BVoiceLimit::SetDefaults(int32_t maxVoices, const std::string& recordName)
{
    name = recordName;
    maxNumVoices = maxVoices;
    mode = kKillOldest;
    currentVoices = 0;
    preferReleased = 1;
    msFadeTime = 10;
    exclusionGroup = -1;
    storedVersion = kVersion;
}

void BVoiceLimit::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    if (version != kVersion) throw SER::BUnknownVersion();

    std::string readName = stream.readWString();
    const int16_t readMode = stream.readInt16();
    const uint8_t readPrefer = stream.readUInt8();
    const int32_t readMax = stream.readInt32();
    const int32_t readFade = stream.readInt32();
    const int32_t readExclusion = stream.readInt32();
    if (!stream.isGood()) throw SER::BStreamBadRead();
    // The mode was read signed, so a stored -1 is caught here instead of becoming 65535 in the
    // cast below.
    if (readMode < kKillAny || readMode > kKillLowest) throw SER::BWrongValue();
    if (readMax > kMaxVoices)
        LogHeldVoiceCount(readName, readMax);

    name = std::move(readName);
    mode = static_cast<uint16_t>(readMode);
    preferReleased = readPrefer;
    // A file asking for 60000 voices is kept as 50000, so a later Write saves the reduced count.
    maxNumVoices = std::min(readMax, kMaxVoices);
    msFadeTime = readFade;
    exclusionGroup = readExclusion;
    storedVersion = version;
}

void BVoiceLimit::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    if (mode > kKillLowest) throw SER::BWrongValue();
    stream.writeWString(name);
    stream.writeInt16(static_cast<int16_t>(mode));
    stream.writeUInt8(preferReleased);
    stream.writeInt32(maxNumVoices);
    stream.writeInt32(msFadeTime);
    stream.writeInt32(exclusionGroup);
    if (!stream.isGood()) throw SER::BStreamBadWrite();
}

/*
 * Converts the file header and the record headers between structs and their little-endian bytes,
 * and maps a bit depth to its format code and its float scale. Parse also accepts a file header in
 * the opposite byte order, whereas record headers are read in little-endian order only. Apart from
 * the file magic, nothing is validated here; callers check the loaded values.
 */
#include "formats/codec/CompressedSampleFormat.h"

#include "gp/ByteOrder.h"

#include <cstring>

namespace {

void StoreU16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

} // namespace

// The float flag counts only at 32 bits: version 305 with the flag gives 8, version 304 gives 7
// whatever that word holds.
int32_t BCompressedSampleHeader::FormatCode() const
{
    switch (bits) {
    case 16: return kCompressedFormat16;
    case 24: return kCompressedFormat24;
    case 32:
        // Version 304 had no flags word.
        return version > kCompressedVersionOldest && (flags & kCompressedHeaderFloat) ? kCompressedFormatFloat
                                                                                    : kCompressedFormat32;
    default: return -1;
    }
}

void BCompressedSampleHeader::Serialize(uint8_t out[kCompressedHeaderSize]) const
{
    // The fields end at byte 36; clearing first makes the remaining 84 bytes zero instead of
    // leftover memory.
    std::memset(out, 0, kCompressedHeaderSize);
    OV::GP::storeLE32(out + 0, magic);
    OV::GP::storeLE32(out + 4, version);
    StoreU16(out + 8, channels);
    StoreU16(out + 10, bits);
    OV::GP::storeLE32(out + 12, sampleRate);
    OV::GP::storeLE32(out + 16, frames);
    OV::GP::storeLE32(out + 20, tablePos);
    OV::GP::storeLE32(out + 24, dataPos);
    OV::GP::storeLE32(out + 28, dataSize);
    OV::GP::storeLE32(out + 32, flags);
}

// Overwrites the fields even when it returns false, so they mean nothing after a failure.
bool BCompressedSampleHeader::Parse(const uint8_t in[kCompressedHeaderSize], bool& swapped)
{
    magic = OV::GP::loadLE32(in + 0);
    version = OV::GP::loadLE32(in + 4);
    channels = OV::GP::loadLE16(in + 8);
    bits = OV::GP::loadLE16(in + 10);
    sampleRate = OV::GP::loadLE32(in + 12);
    frames = OV::GP::loadLE32(in + 16);
    tablePos = OV::GP::loadLE32(in + 20);
    dataPos = OV::GP::loadLE32(in + 24);
    dataSize = OV::GP::loadLE32(in + 28);
    // The flags word is never swapped.
    flags = OV::GP::loadLE32(in + 32);
    swapped = false;
    if (magic == kCompressedSampleMagic) return true;
    magic = __builtin_bswap32(magic);
    if (magic != kCompressedSampleMagic) return false;
    swapped = true;
    // A frame count of 512 stored as 00 00 02 00 was loaded as 131072 and becomes 512 again here.
    version = __builtin_bswap32(version);
    channels = __builtin_bswap16(channels);
    bits = __builtin_bswap16(bits);
    sampleRate = __builtin_bswap32(sampleRate);
    frames = __builtin_bswap32(frames);
    tablePos = __builtin_bswap32(tablePos);
    dataPos = __builtin_bswap32(dataPos);
    dataSize = __builtin_bswap32(dataSize);
    return true;
}

BCompressedBlockHeader BCompressedBlockHeader::Load(const uint8_t* bytes)
{
    BCompressedBlockHeader h;
    h.magic = OV::GP::loadLE32(bytes);
    h.base = int32_t(OV::GP::loadLE32(bytes + 4));
    // The cast restores the sign that marks raw records: the stored 0xFFF0 is -16.
    h.op = int16_t(OV::GP::loadLE16(bytes + 8));
    h.flags = OV::GP::loadLE16(bytes + 10);
    h.reserved = OV::GP::loadLE32(bytes + 12);
    return h;
}

void BCompressedBlockHeader::Store(uint8_t* bytes) const
{
    OV::GP::storeLE32(bytes, magic);
    OV::GP::storeLE32(bytes + 4, uint32_t(base));
    StoreU16(bytes + 8, uint16_t(op));
    StoreU16(bytes + 10, flags);
    OV::GP::storeLE32(bytes + 12, reserved);
}

// Maps full scale to -1.0: at 16 bits -32768 gives exactly -1.0 and 32767 just under +1.0. The 0
// for other depths turns integer samples into silence.
float CompressedScaleForBits(int32_t bits)
{
    switch (bits) {
    case 16: return 0x1p-15f;
    case 24: return 0x1p-23f;
    case 32: return 0x1p-31f;
    default: return 0.0f;
    }
}

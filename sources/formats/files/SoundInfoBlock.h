#pragma once
// The sound-information block that may follow the compressed body of a plain
// patch file: a 12-byte header (magic, format, size) and the record's
// "soundinfo" document.

#include "tslibs/soundconverter/SoundInfoRecord.h"

#include <cstdint>

class BFileBase;
class BFileCompressed;

namespace SER {

struct SoundInfoBlockHeader {
    static constexpr uint32_t kMagic = 0xB00EE1AE;
    // The bytes 1, 1, 12, 0.
    static constexpr uint32_t kFormat = 0x000C0101;
    // Larger blocks are not sound information; the reader skips them.
    static constexpr uint32_t kMaxSize = 0x100000;
    static constexpr uint32_t kLength = 12;

    uint32_t magic = 0;
    uint32_t format = 0;
    uint32_t size = 0;
};

// Writes the header and the record's document at the file's position.
bool WriteSoundInfoBlock(BFileBase& file, const SoundInfoRecord& record);

// True when 12 bytes came, the magic matches in either byte order (a reversed
// header is turned around in place) and the size is below 1 MiB.
bool ReadSoundInfoBlockHeader(SoundInfoBlockHeader& header, BFileBase& file);
// The same over the stored bytes of a compressed file.
bool ReadSoundInfoBlockHeaderRaw(SoundInfoBlockHeader& header, BFileCompressed& file);
// Header and document; false, with the record cleared, when either is wrong.
bool ReadSoundInfoBlock(BFileBase& file, SoundInfoRecord& record);

} // namespace SER

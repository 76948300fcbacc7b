/*
 * Writes and reads a small header followed by the record's document. Writing builds the document
 * in memory first, because its length goes into the header ahead of it. The readers differ in
 * where the 12 bytes come from and share CheckHeader for judging them; ReadSoundInfoBlock then
 * goes on to the document.
 */
#include "formats/files/SoundInfoBlock.h"

#include "formats/files/BFile.h"
#include "formats/files/BFileBase.h"
#include "formats/files/BFileCompressed.h"
#include "gp/MemoryStream.h"

#include <cstring>
#include <vector>

namespace SER {

namespace {

uint32_t Swapped(uint32_t value)
{
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

bool CheckHeader(SoundInfoBlockHeader& header, const uint8_t* bytes, uint64_t got)
{
    // A short read ends here, before the bytes that were not filled are looked at.
    if (got != SoundInfoBlockHeader::kLength) return false;
    uint32_t fields[3];
    std::memcpy(fields, bytes, sizeof(fields));
    // A magic read as 0xAEE10EB0 marks the other byte order, so all three fields are turned, the
    // size included.
    if (fields[0] == Swapped(SoundInfoBlockHeader::kMagic))
        for (uint32_t& field : fields) field = Swapped(field);
    header.magic = fields[0];
    header.format = fields[1];
    header.size = fields[2];
    return header.magic == SoundInfoBlockHeader::kMagic && header.size < SoundInfoBlockHeader::kMaxSize;
}

} // namespace

bool WriteSoundInfoBlock(BFileBase& file, const SoundInfoRecord& record)
{
    OV::GP::MemoryStream document;
    if (!document.open(3, 1024, 1.5f) || !record.writeDocument(document)) return false;
    const uint64_t length = uint64_t(document.storage()->tell());
    // The same strict bound as in CheckHeader, so a block written here is not refused for its size
    // on reading: 0xFFFFF passes, 0x100000 does not.
    if (length >= SoundInfoBlockHeader::kMaxSize) return false;
    const uint32_t fields[3] = {SoundInfoBlockHeader::kMagic, SoundInfoBlockHeader::kFormat, uint32_t(length)};
    static_assert(sizeof(fields) == SoundInfoBlockHeader::kLength);
    return WriteTwelveByteHeader(fields, file) && file.Write(document.memory().data(), length) == length;
}

bool ReadSoundInfoBlockHeader(SoundInfoBlockHeader& header, BFileBase& file)
{
    uint8_t bytes[SoundInfoBlockHeader::kLength];
    return CheckHeader(header, bytes, file.Read(bytes, sizeof(bytes)));
}

bool ReadSoundInfoBlockHeaderRaw(SoundInfoBlockHeader& header, BFileCompressed& file)
{
    uint8_t bytes[SoundInfoBlockHeader::kLength];
    return CheckHeader(header, bytes, file.ReadRawIfOpen(bytes, sizeof(bytes)));
}

bool ReadSoundInfoBlock(BFileBase& file, SoundInfoRecord& record)
{
    record.clear();
    SoundInfoBlockHeader header;
    if (!ReadSoundInfoBlockHeader(header, file)) return false;
    // The header check has already kept the size below 1 MiB, which bounds this allocation.
    std::vector<uint8_t> bytes(header.size);
    if (file.Read(bytes.data(), header.size) != header.size) return false;
    OV::GP::MemoryStream stream;
    stream.openConstBuffer(bytes.data(), bytes.size());
    if (record.readDocument(stream, header.size)) return true;
    // Cleared again so that a failed parse leaves no partly filled record.
    record.clear();
    return false;
}

} // namespace SER

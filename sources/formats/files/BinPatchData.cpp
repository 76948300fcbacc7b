/*
 * Turns a patch header and its chunk stream into a checked, rewound memory stream, and writes the
 * compressed generation back out. Both readers first bring the header into little-endian form,
 * then test the format constant and the digest, and the body's CRC-32 is compared before any of it
 * reaches the stream. Ts42BinPatchData gets this from ReadPatchBody, which also decompresses,
 * while Ts43BinPatchData checks data handed over by its caller and copies it. On the writing side
 * the digest comes last, since it covers the fields filled in before it.
 */
#include "formats/files/BinPatchData.h"

#include "formats/files/SoundInfoBlock.h"
#include "formats/files/SoundInfoFill.h"
#include "gp/Crc32.h"
#include "gp/FastLZ.h"
#include "tslibs/ovsound/SoundInfo.h"

#include <algorithm>
#include <vector>

namespace SER {

Ts42BinPatchData::Ts42BinPatchData(const BPath& path)
{
    if (file_.Open(path, false, false, BFileBase::kAnyType, nullptr, nullptr) != 0) {
        status_ = kPatchUnreadable;
        return;
    }
    status_ = ReadPatchBody(file_, header_, stream_);
}

int32_t ReadPatchBody(BFileBase& file, BinPatchHeader& header, OV::GP::MemoryStream& stream)
{
    uint8_t* bytes = header.Data();
    if (file.Read(bytes, BinPatchHeader::kSize) != BinPatchHeader::kSize)
        return kPatchShort;
    // The swap precedes the field reads and the digest test, because the digest is taken over the
    // little-endian form. The flag is kept because the body itself stays in the file's order.
    const bool swapped = BinPatchHeader::NeedsByteSwap(bytes) != 0;
    if (swapped)
        SwapPatchHeaderForm3(bytes);
    if (header.GetU32(BinPatchHeader::kOffsetFormatConstant) != BinPatchHeader::kFormatConstant)
        return kPatchUnreadable;
    if (!PatchHeaderDigestMatches(bytes))
        return kPatchInconsistent;
    // The application packs to 0x060600FF, so a file needing 0x06060000 passes and one needing
    // 0x06070000 is refused.
    if (GetAppVersionPacked() < header.GetU32(BinPatchHeader::kOffsetNeededVersion))
        return kPatchNeedsNewerApp;

    const uint32_t packedLength = header.GetU32(BinPatchHeader::kOffsetBodyLength);
    if (packedLength == 0)
        return kPatchShort;
    // The stored length is trusted only as far as the file reaches.
    const uint64_t position = file.Tell();
    const uint64_t size = file.GetSize();
    // The position is compared with the size before subtracting, as the unsigned difference would
    // wrap otherwise. With a size of 1000 and the position at 222, a packed length up to 778
    // passes, which also bounds the allocation below.
    if (position == BFileBase::kInvalidPosition || position > size || size - position < packedLength)
        return kPatchInconsistent;
    std::vector<uint8_t> packed(packedLength);
    if (file.Read(packed.data(), packedLength) != packedLength)
        return kPatchInconsistent;
    if (OV::GP::Crc32(packed.data(), packed.size(), 0) != header.GetU32(BinPatchHeader::kOffsetBodyChecksum))
        return kPatchInconsistent;

    // FastLZ never expands more than about 256-fold, which bounds an honest length.
    const uint32_t length = header.GetU32(BinPatchHeader::kOffsetBodyLengthDecompressed);
    // A packed length of 100 admits at most 26400 bytes; the product is formed in 64 bits so that
    // it cannot wrap.
    if (length == 0 || uint64_t(length) > uint64_t(packedLength) * 264)
        return kPatchInconsistent;
    std::vector<uint8_t> body(length);
    const auto produced = OV::GP::FastLZ::decompress(packed.data(), packed.size(), body.data(), body.size());
    if (!produced || *produced != length)
        return kPatchInconsistent;
    // The stream is left alone up to here, so a failure above keeps whatever it held before.
    stream.close();
    if (!stream.open(3, length, 1.4f) || stream.writeBytes(body.data(), length) != length)
        return kPatchInconsistent;
    stream.storage()->seek(0, OV::GP::kSeekBegin);
    stream.setByteOrder(swapped ? 0 : OV::GP::Stream::kNativeOrder);
    return kPatchReadable;
}

// The caller initialises the header beforehand, since only four fields and the digest are set
// here. A failure after the first write leaves a partial file behind.
bool WritePlainPatch(BFileBase& file, BinPatchHeader& header, const void* data, size_t n,
                     const OV::SOUND::SoundInfo* soundInfo)
{
    std::vector<uint8_t> packed(std::max<size_t>(OV::GP::FastLZ::maxCompressedSize(n), size_t(n * 1.05)));
    const auto packedLength =
        OV::GP::FastLZ::compress(OV::GP::FastLZ::levelForSize(n), data, n, packed.data(), packed.size());
    // The header stores lengths in 32 bits, so a larger body is refused before anything is
    // written.
    if (!packedLength || n > UINT32_MAX)
        return false;
    header.SetU32(BinPatchHeader::kOffsetBodyLength, uint32_t(*packedLength));
    header.SetU32(BinPatchHeader::kOffsetNeededVersion, kPatchRequiredVersion);
    header.SetU32(BinPatchHeader::kOffsetBodyLengthDecompressed, uint32_t(n));
    header.SetU32(BinPatchHeader::kOffsetBodyChecksum, OV::GP::Crc32(packed.data(), *packedLength, 0));
    PatchHeaderWriteDigest(header.Data());
    if (file.Write(header.Data(), BinPatchHeader::kSize) != BinPatchHeader::kSize)
        return false;
    if (file.Write(packed.data(), *packedLength) != *packedLength)
        return false;
    if (soundInfo == nullptr || *soundInfo == OV::SOUND::SoundInfo())
        return true;
    SoundInfoRecord record;
    FillDatabaseRecord(GetHeaderLibraryId(header), *soundInfo, record);
    return WriteSoundInfoBlock(file, record);
}

// Replaces header_ and swapped_ but leaves status_ and the stream alone. The CRC is tested before
// the version, so damaged data gives 3 even when a newer application is needed too.
int32_t Ts43BinPatchData::CheckHeader(const uint8_t* headerItem, size_t headerLength, const void* presetChunkData,
                                      size_t n)
{
    swapped_ = false;
    if (headerItem == nullptr || headerLength < BinPatchHeader::kSize)
        return kPatchShort;
    uint8_t* bytes = header_.Data();
    std::copy(headerItem, headerItem + BinPatchHeader::kSize, bytes);
    swapped_ = BinPatchHeader::NeedsByteSwap(bytes) != 0;
    if (swapped_)
        SwapPatchHeaderForm3(bytes);
    if (header_.GetU32(BinPatchHeader::kOffsetFormatConstant) != BinPatchHeader::kFormatConstant)
        return kPatchUnreadable;
    if (!PatchHeaderDigestMatches(bytes))
        return kPatchInconsistent;
    // Nothing to read: the same answer as an empty body of the older generation.
    if (presetChunkData == nullptr || n == 0)
        return kPatchShort;
    if (OV::GP::Crc32(presetChunkData, n, 0) != header_.GetU32(BinPatchHeader::kOffsetBodyChecksum))
        return kPatchInconsistent;
    if (GetAppVersionPacked() < header_.GetU32(BinPatchHeader::kOffsetNeededVersion))
        return kPatchNeedsNewerApp;
    return kPatchReadable;
}

int32_t Ts43BinPatchData::Open(const uint8_t* headerItem, size_t headerLength, const void* presetChunkData, size_t n)
{
    // The earlier stream goes first, so that a failed Open leaves the reader closed instead of
    // serving the previous patch.
    stream_.close();
    hasStream_ = false;
    status_ = CheckHeader(headerItem, headerLength, presetChunkData, n);
    if (status_ != kPatchReadable)
        return status_;
    if (!stream_.open(3, n, 1.4f) || stream_.writeBytes(presetChunkData, n) != n) {
        stream_.close();
        status_ = kPatchInconsistent;
        return status_;
    }
    stream_.storage()->seek(0, OV::GP::kSeekBegin);
    // The data was copied as it came; a reversed header only changes the order in which the stream
    // reads numbers.
    stream_.setByteOrder(swapped_ ? 0 : OV::GP::Stream::kNativeOrder);
    hasStream_ = true;
    return status_;
}

bool CompleteContainerHeader(BinPatchHeader& header, const void* presetChunkData, size_t n)
{
    // Version and checksum lie inside the digested bytes, so both must be set before the digest is
    // written.
    header.SetU32(BinPatchHeader::kOffsetNeededVersion, kPatchRequiredVersion);
    if (presetChunkData != nullptr)
        header.SetU32(BinPatchHeader::kOffsetBodyChecksum, OV::GP::Crc32(presetChunkData, n, 0));
    return PatchHeaderWriteDigest(header.Data());
}

} // namespace SER

// The morph analysis file beside a sample: a 60-byte header with the four
// settings, then per channel track A and track B. Written in this machine's
// byte order, read in either.

#include "engine/patch/BSample.h"
#include "formats/files/BFile.h"
#include "formats/files/BStagedFile.h"

#include <bit>
#include <cstring>
#include <new>
#include <vector>

namespace sample_morph_file {

constexpr uint32_t kFileMagic = 0xA50F2E31u;
constexpr uint32_t kFileVersion = 261;
constexpr size_t kFileHeaderBytes = 60;
// One track is 1602 * 8 = 12816 bytes, so a channel takes 25632 and a stereo file 60 + 2 * 25632 =
// 51324.
constexpr size_t kChannelBytes = 2 * size_t(BSampleMorphTracks::kTrackBytes);
constexpr int32_t kResultFailed = 10;

struct Header {
    uint32_t magic = 0;
    uint32_t version = 0;
    uint16_t channels = 0;
    uint16_t entries = 0;
    BSample::MorphSettings settings;
};

// Goes through memcpy because `bytes` need not be aligned for T. T must be 2 or 4 bytes wide:
// whatever is not 2 takes the 32-bit swap, and bit_cast does not compile for another size.
template <class T>
T LoadValue(const uint8_t* bytes, bool swapped)
{
    T value;
    std::memcpy(&value, bytes, sizeof value);
    if (swapped) {
        if constexpr (sizeof(T) == 2)
            value = std::bit_cast<T>(__builtin_bswap16(std::bit_cast<uint16_t>(value)));
        else
            value = std::bit_cast<T>(__builtin_bswap32(std::bit_cast<uint32_t>(value)));
    }
    return value;
}

template <class T>
void StoreValue(uint8_t* bytes, T value)
{
    std::memcpy(bytes, &value, sizeof value);
}

// The header as stored, swapped when the magic reads reversed; false for a
// magic of neither order.
bool ParseHeader(const uint8_t* bytes, Header& header, bool& swapped)
{
    // The magic reads 0xA50F2E31 in this machine's order and 0x312E0FA5 when the file has the
    // other. The flag found here governs every later field and, in ReadMorphAnalysisFile, the
    // body.
    swapped = LoadValue<uint32_t>(bytes, false) != kFileMagic;
    if (swapped && LoadValue<uint32_t>(bytes, true) != kFileMagic)
        return false;
    header.magic = kFileMagic;
    // Bytes 8 to 15 and 36 to 59 are not looked at; the writer leaves them zero. The offsets here
    // and in WriteMorphAnalysisFile have to change together.
    header.version = LoadValue<uint32_t>(bytes + 4, swapped);
    header.channels = LoadValue<uint16_t>(bytes + 16, swapped);
    header.entries = LoadValue<uint16_t>(bytes + 18, swapped);
    header.settings.parameter = LoadValue<float>(bytes + 20, swapped);
    header.settings.setting = LoadValue<int32_t>(bytes + 24, swapped);
    header.settings.start = LoadValue<float>(bytes + 28, swapped);
    header.settings.end = LoadValue<float>(bytes + 32, swapped);
    return true;
}

// The header of the sample's file when its size, version, row length and
// channel count fit the sample; the file stays open for the body.
bool OpenValid(const BSample& sample, BFile& file, Header& header, bool& swapped)
{
    const BPath path = sample.GetMorphAnalysisFilePath();
    uint64_t size = 0;
    if (path.IsEmpty() || file.Open(path, false, false, BFileBase::kAnyType, &size, nullptr) != 0)
        return false;
    size = file.GetSize();
    uint8_t bytes[kFileHeaderBytes];
    if (size < kFileHeaderBytes || file.Read(bytes, kFileHeaderBytes) != kFileHeaderBytes || !ParseHeader(bytes, header, swapped))
        return false;
    // The exact size test also bounds the memory that ReadMorphAnalysisFile takes for the body,
    // since the channel count from the file must agree with both the sample and the bytes present.
    // The read position is now byte 60, where channel 0 begins.
    return header.version == kFileVersion && header.entries == BSampleMorphTracks::kEntries &&
           header.channels > 0 && int32_t(header.channels) == sample.info.channelCount &&
           size == kFileHeaderBytes + size_t(header.channels) * kChannelBytes;
}

} // namespace sample_morph_file

BPath BSample::GetMorphAnalysisFilePath() const
{
    if (path.IsEmpty())
        return BPath();
    BPath file = path.WithoutExtension();
    return file.AddExtension("qdx") ? file : BPath();
}

int32_t BSample::WriteMorphAnalysisFile(const MorphSettings& settings) const
{
    using namespace sample_morph_file;
    const BPath file = GetMorphAnalysisFilePath();
    const int32_t channels = info.channelCount;
    // The header keeps the channel count in 16 bits. Without the upper limit, 65536 channels would
    // be stored as 0, which OpenValid turns down.
    if (file.IsEmpty() || channels < 1 || channels > UINT16_MAX)
        return kResultFailed;
    if (!file.GetFolder().IsExistingFolder())
        file.GetFolder().CreateFolders(false);
    // Zero-filled, so header bytes without a field and tracks that are not copied below need no
    // further writing: four zero bytes read back as 0.0f in either byte order.
    std::vector<uint8_t> bytes(kFileHeaderBytes + size_t(channels) * kChannelBytes, 0);
    StoreValue(bytes.data(), kFileMagic);
    StoreValue(bytes.data() + 4, kFileVersion);
    StoreValue(bytes.data() + 16, uint16_t(channels));
    StoreValue(bytes.data() + 18, uint16_t(BSampleMorphTracks::kEntries));
    StoreValue(bytes.data() + 20, settings.parameter);
    StoreValue(bytes.data() + 24, settings.setting);
    StoreValue(bytes.data() + 28, settings.start);
    StoreValue(bytes.data() + 32, settings.end);
    // Tracks of another channel count (or none) are written as silence.
    const BSampleMorphTracks* tracks = morphTracks.get();
    // The track vectors are sized by their own channel count, so a loop over a larger
    // info.channelCount would read past their end.
    if (tracks != nullptr && tracks->channels == channels) {
        for (int32_t c = 0; c < channels; ++c) {
            uint8_t* row = bytes.data() + kFileHeaderBytes + size_t(c) * kChannelBytes;
            // The inverse track comes first in each channel's row, the forward track 12816 bytes
            // later; ReadMorphAnalysisFile relies on that order.
            std::memcpy(row, tracks->Inverse(c), BSampleMorphTracks::kTrackBytes);
            std::memcpy(row + BSampleMorphTracks::kTrackBytes, tracks->Forward(c), BSampleMorphTracks::kTrackBytes);
        }
    }
    BStagedFile staged(file, true);
    // The chain stops at the first failure, so Commit is reached only when Write has accepted
    // every byte.
    const bool written =
        staged.Open() && staged.File().Write(bytes.data(), bytes.size()) == bytes.size() && staged.Commit();
    return written ? 0 : kResultFailed;
}

bool BSample::MorphAnalysisFileIsStale(const MorphSettings& settings) const
{
    using namespace sample_morph_file;
    BFile file;
    Header header;
    bool swapped = false;
    // A file that is absent, damaged or made for another channel count is stale too. Otherwise
    // only the header decides. The float settings are compared as bits, so 0.0f and -0.0f differ
    // while a NaN matches the same NaN.
    if (!OpenValid(*this, file, header, swapped))
        return true;
    // Exact comparison: a setting that differs in its last bit is another analysis.
    return header.settings.setting != settings.setting ||
           std::bit_cast<uint32_t>(header.settings.parameter) != std::bit_cast<uint32_t>(settings.parameter) ||
           std::bit_cast<uint32_t>(header.settings.start) != std::bit_cast<uint32_t>(settings.start) ||
           std::bit_cast<uint32_t>(header.settings.end) != std::bit_cast<uint32_t>(settings.end);
}

int32_t BSample::ReadMorphAnalysisFile()
{
    using namespace sample_morph_file;
    BFile file;
    Header header;
    bool swapped = false;
    if (!OpenValid(*this, file, header, swapped))
        return kResultFailed;
    // The body can reach 65535 * 25632 bytes, about 1.7 GB, so running out of memory is reported
    // as an ordinary failure.
    try {
        const size_t bodyBytes = size_t(header.channels) * kChannelBytes;
        std::vector<uint8_t> body(bodyBytes);
        if (file.Read(body.data(), bodyBytes) != bodyBytes)
            return kResultFailed;
        // Each complex value is two 4-byte floats, so reversing every 32-bit word in place suits
        // both tracks. The words are moved as integers, which keeps every bit pattern intact.
        if (swapped)
            for (size_t at = 0; at < bodyBytes; at += 4)
                StoreValue(body.data() + at, LoadValue<uint32_t>(body.data() + at, true));
        auto tracks = std::make_shared<BSampleMorphTracks>(int32_t(header.channels));
        for (int32_t c = 0; c < tracks->channels; ++c) {
            const uint8_t* row = body.data() + size_t(c) * kChannelBytes;
            std::memcpy(tracks->Inverse(c), row, BSampleMorphTracks::kTrackBytes);
            std::memcpy(tracks->Forward(c), row + BSampleMorphTracks::kTrackBytes, BSampleMorphTracks::kTrackBytes);
        }
        // Replaced last, once the new object is complete: a failure before this point leaves the
        // sample with the tracks it had.
        morphTracks = std::move(tracks);
    } catch (const std::bad_alloc&) {
        return kResultFailed;
    }
    return 0;
}

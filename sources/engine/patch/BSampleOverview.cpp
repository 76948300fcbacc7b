// The min/max overview of a sample for the waveform displays, and its file.

#include "engine/patch/BSampleOverview.h"

#include "engine/patch/BSample.h"
#include "formats/files/BStagedFile.h"
#include "formats/files/SampleSidePaths.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <strings.h>

namespace sample_overview_file {

constexpr const char* kOverviewExtension = "qov";

// Assembled byte by byte, so the result does not depend on the machine: 80 00 00 00 gives 128, or
// 0x80000000 with `swapped`.
uint32_t LoadU32(const uint8_t* bytes, bool swapped)
{
    const uint32_t little = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                            uint32_t(bytes[3]) << 24;
    return swapped ? __builtin_bswap32(little) : little;
}

void StoreU32(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(value >> (8 * i));
}

// The overview file of the sample, or none.
BPath OverviewFileOf(const BPath& samplePath, int64_t offset)
{
    // With a positive offset the overview lies inside the sample's own file at that position;
    // otherwise it has a file of its own beside the sample. Other path types have none.
    if (samplePath.GetType() != BPath::kTypePlain)
        return BPath();
    return offset > 0 ? samplePath : GetSampleSideFilePath(samplePath, kOverviewExtension);
}

bool IsOlderThan(const BPath& file, const BPath& other)
{
    int64_t fileTime = 0;
    int64_t otherTime = 0;
    // A time that cannot be read counts as older, so a doubtful overview is turned down. Equal
    // times pass, which an overview inside the sample's own file depends on.
    return !file.GetFileTime(fileTime, 2) || !other.GetFileTime(otherTime, 2) || fileTime < otherTime;
}

} // namespace sample_overview_file

// The samples' counter: one sequence for both kinds of serial.
uint64_t BSampleOverview::NextSerial() { return BSample::NextSerial(); }

bool BSampleOverview::Load(const BPath& samplePath, int64_t offset)
{
    using namespace sample_overview_file;
    const BPath file = OverviewFileOf(samplePath, offset);
    std::filesystem::path onDisk;
    if (!file.ToFileSystemPath(onDisk) || IsOlderThan(file, samplePath))
        return false;
    std::error_code error;
    const uintmax_t fileBytes = std::filesystem::file_size(onDisk, error);
    const uint64_t start = offset > 0 ? uint64_t(offset) : 0;
    // Keeps the header inside the file, and with the extension read below it ensures that
    // fileBytes - dataStart cannot wrap around.
    if (error || fileBytes < start + kHeaderBytes)
        return false;
    std::ifstream in(onDisk, std::ios::binary);
    in.seekg(std::streamoff(start));
    uint8_t header[kHeaderBytes + kExtensionBytes] = {};
    if (!in.read(reinterpret_cast<char*>(header), kHeaderBytes))
        return false;

    const bool swapped = LoadU32(header, false) != kMagic;
    if (swapped && LoadU32(header, true) != kMagic)
        return false;
    const uint32_t version = LoadU32(header + 4, swapped);
    if (version != kVersionPlain && version != kVersionWithExtension)
        return false;
    std::string storedExtension;
    if (version == kVersionWithExtension) {
        if (!in.read(reinterpret_cast<char*>(header + kHeaderBytes), kExtensionBytes))
            return false;
        // The stored text may fill its whole field; the forced terminator stops the string
        // conversion at the end of the buffer.
        header[kHeaderBytes + kExtensionBytes - 1] = 0;
        storedExtension = reinterpret_cast<const char*>(header + kHeaderBytes);
    }
    // A separate file made for another kind of sample of the same name is not this one's.
    if (offset <= 0 && (storedExtension.empty() ||
                        strcasecmp(storedExtension.c_str(), samplePath.GetExtensionUpper().c_str()) != 0))
        return false;

    // Points and channels come from the file: they must fit in what follows
    // before anything is allocated for them.
    const uint64_t points = LoadU32(header + 16, swapped);
    const uint64_t channels = LoadU32(header + 12, swapped);
    const uint64_t dataStart = start + kHeaderBytes + (version == kVersionWithExtension ? kExtensionBytes : 0);
    // Both factors are below 2^32, so the 64-bit product cannot overflow even before the range
    // checks. An entry is one low/high pair of 16-bit values, hence the division by 4.
    const uint64_t entries = points * channels;
    if (points > INT32_MAX || channels > INT32_MAX || entries > (fileBytes - dataStart) / 4)
        return false;

    std::vector<int16_t> data(size_t(entries) * 2);
    if (!in.read(reinterpret_cast<char*>(data.data()), std::streamsize(entries * 4)))
        return false;
    // Bytes 12 34 become 0x3412, or 0x1234 when swapped, whatever the machine's own order.
    for (int16_t& value : data) {
        // Stored little-endian; a file of the other byte order has each value reversed.
        uint16_t bits = 0;
        std::memcpy(&bits, &value, 2);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&bits);
        bits = swapped ? uint16_t(bytes[0] << 8 | bytes[1]) : uint16_t(bytes[0] | bytes[1] << 8);
        std::memcpy(&value, &bits, 2);
    }

    // Members are assigned only from here on, after the last check, so a load that returns false
    // leaves the overview as it was.
    format = int32_t(LoadU32(header + 8, swapped));
    channelCount = int32_t(channels);
    peakCount = int32_t(points);
    // The rate is stored as the bit pattern of a float, so it is copied rather than converted.
    const uint32_t valueB = LoadU32(header + 20, swapped);
    std::memcpy(&sampleRate, &valueB, sizeof valueB);
    framesPerPeak = int32_t(LoadU32(header + 24, swapped));
    extension = storedExtension;
    pairs = std::move(data);
    valid = true;
    serial = NextSerial();
    return true;
}

bool BSampleOverview::Save(const BPath& samplePath) const
{
    using namespace sample_overview_file;
    const BPath file = OverviewFileOf(samplePath, 0);
    // The header's counts must describe the pairs exactly, because Load derives the data size from
    // them. One peak of a stereo sample needs 1 * 2 * 2 = 4 values.
    if (file.IsEmpty() || channelCount < 0 || peakCount < 0 ||
        pairs.size() != size_t(peakCount) * size_t(channelCount) * 2)
        return false;
    if (!file.GetFolder().IsExistingFolder())
        file.GetFolder().CreateFolders(false);

    std::vector<uint8_t> bytes(kHeaderBytes + kExtensionBytes + pairs.size() * 2, 0);
    uint32_t valueB = 0;
    std::memcpy(&valueB, &sampleRate, sizeof valueB);
    // The order here fixes the offsets Load reads: channel count at 12, peak count at 16, rate at
    // 20, frames per peak at 24.
    const uint32_t header[] = {kMagic, kVersionWithExtension, uint32_t(format), uint32_t(channelCount),
                               uint32_t(peakCount), valueB, uint32_t(framesPerPeak)};
    for (size_t i = 0; i < 7; ++i)
        StoreU32(bytes.data() + 4 * i, header[i]);
    // Cut one short of the field, so at least one zero byte from the fill ends the text.
    const std::string upper = samplePath.GetExtensionUpper().substr(0, kExtensionBytes - 1);
    std::memcpy(bytes.data() + kHeaderBytes, upper.data(), upper.size());
    uint8_t* out = bytes.data() + kHeaderBytes + kExtensionBytes;
    for (const int16_t value : pairs) {
        const auto bits = uint16_t(value);
        *out++ = uint8_t(bits);
        *out++ = uint8_t(bits >> 8);
    }

    BStagedFile staged(file, true);
    return staged.Open() && staged.File().Write(bytes.data(), bytes.size()) == bytes.size() && staged.Commit();
}

void BSample::BuildOverview(BSampleOverview& overview, bool force)
{
    // A stored overview is taken only if its channel count still fits the sample. One that loads
    // but does not fit has its fields overwritten below.
    if (!force && overview.Load(path, 0) && overview.channelCount == std::max(info.channelCount, 0) &&
        overview.framesPerPeak > 0)
        return;
    constexpr int32_t kFramesPerPeak = 128;
    const int64_t length = std::max<int64_t>(info.frameCount, 0);
    const int32_t channels = std::max(info.channelCount, 0);
    overview.format = 16;
    overview.framesPerPeak = kFramesPerPeak;
    overview.channelCount = channels;
    overview.sampleRate = float(info.sampleRate);
    // Rounded to the nearest peak, plus one for a part peak: a length just
    // above a half peak gets an empty last peak.
    overview.peakCount = int32_t(std::floor(double(length) / kFramesPerPeak + 0.5)) + (length % kFramesPerPeak != 0);
    // Two values per peak and channel. 200 frames give floor(1.5625 + 0.5) + 1 = 3 peaks, although
    // the frames end within the second.
    overview.pairs.assign(size_t(overview.peakCount) * size_t(channels) * 2, 0);

    float values[kFramesPerPeak];
    for (int32_t c = 0; c < channels; ++c) {
        for (int32_t k = 0; k < overview.peakCount; ++k) {
            const int64_t first = int64_t(k) * kFramesPerPeak;
            const int64_t end = std::min<int64_t>(first + kFramesPerPeak, length);
            // Starting values are inverted so that the first frame replaces both. A peak without
            // frames, such as the third of 200 frames, keeps low 32767 above high -32768.
            int16_t low = 32767;
            int16_t high = -32768;
            if (end > first) {
                // Reads the single channel c, so one output pointer is enough; `values` holds the
                // at most 128 frames of a peak.
                float* out[1] = {values};
                if (!ReadFrames(first, end, c, c + 1, out)) {
                    // One at a time, so that only the frames that fail count as 0.
                    for (int64_t f = first; f < end; ++f) {
                        float* one[1] = {&values[f - first]};
                        if (!ReadFrames(f, f + 1, c, c + 1, one)) values[f - first] = 0.0f;
                    }
                }
                for (int64_t f = first; f < end; ++f) {
                    // Float samples may exceed full scale: clamped, not wrapped.
                    const float scaled = std::clamp(values[f - first] * 32767.0f, -32768.0f, 32767.0f);
                    // The cast drops the fraction: 0.5 scales to 16383.5 and is kept as 16383,
                    // while -1.0 gives -32767.
                    const auto v = int16_t(scaled);
                    low = std::min(low, v);
                    high = std::max(high, v);
                }
            }
            // Pairs are ordered by peak, then channel: in stereo, peak 3 of channel 1 has its low
            // at (3 * 2 + 1) * 2 = 14 and its high at 15.
            const size_t at = (size_t(k) * size_t(channels) + size_t(c)) * 2;
            overview.pairs[at] = low;
            overview.pairs[at + 1] = high;
        }
    }
    overview.extension = path.GetExtensionUpper();
    overview.valid = true;
    // A fresh serial for each build, as after each load, lets rebuilt contents be told from
    // earlier ones.
    overview.serial = BSampleOverview::NextSerial();
    // Written after every build, so the next opening of the sample reads it.
    overview.Save(path);
}

bool BSample::BuildPeakCache()
{
    // Built apart from the current cache, which stays in place until the new one is complete.
    auto fresh = std::make_unique<BSampleOverview>();
    try {
        BuildOverview(*fresh, false);
    } catch (const std::bad_alloc&) {
        // Running out of memory drops the old cache as well, so after a false return the sample
        // has none.
        peakCache.reset();
        return false;
    }
    peakCache = std::move(fresh);
    return true;
}

/*
 * Parses a Zero-X grid file section by section, to get either the path of the WAV it belongs to or
 * its slice positions with tempo, meter and length. Both modes share one forward pass in
 * ReadZeroXGrid, so sections that a mode does not need must still be stepped over to reach the
 * later ones. Any section that is cut short ends the pass, and what was marked as read until then
 * stays. The path functions are thin wrappers around the path mode.
 */
#include "engine/patch/ZeroXGrid.h"

#include "engine/patch/BSample.h"
#include "engine/patch/BSampleInfo.h"
#include "engine/patch/LoopFileInfo.h"
#include "engine/patch/SampleFileReader.h"
#include "formats/files/BFile.h"
#include "formats/files/BPath.h"
#include "gp/ByteOrder.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

namespace {

constexpr uint32_t kHeaderLength = 51;
// The stored length leaves out its own four bytes: 4 + 51 = 55. The extras record is built the
// same way, 4 + 44 = 48.
constexpr size_t kHeaderBytes = 55;
constexpr char kTag[] = "Zero-X Grid";
constexpr char kPositionsTag[] = "Positions";
constexpr char kNamesTag[] = "Names";
constexpr char kPeaksTag[] = "Peaks";
constexpr char kWavPathTag[] = "Wav Path";
constexpr char kExtrasTag[] = "Extras 1";
constexpr size_t kTempoOffset = 31;
constexpr size_t kExtrasBytes = 48;
constexpr uint32_t kExtrasLength = 44;
// Far above any loop's tempo; keeps the beat count within its 32 bits.
constexpr double kMaxTempo = 100000.0;

// Sequential reads over the file that never trust a stored count beyond what
// the file still holds.
class GridReader {
public:
    explicit GridReader(const std::filesystem::path& path) : file_(path, std::ios::binary)
    {
        std::error_code error;
        const auto size = std::filesystem::file_size(path, error);
        // A size that cannot be had counts as 0, which makes every read of one byte or more fail.
        size_ = error ? 0 : static_cast<uint64_t>(size);
    }

    bool IsOpen() const { return file_.is_open(); }
    uint64_t Position() { return static_cast<uint64_t>(file_.tellg()); }
    uint64_t Remaining()
    {
        // After a failed read tellg gives -1, which as an unsigned number lies beyond any size, so
        // the answer is 0.
        const uint64_t position = Position();
        return position <= size_ ? size_ - position : 0;
    }

    bool Read(void* destination, uint64_t count)
    {
        if (!file_ || count > Remaining()) return false;
        file_.read(static_cast<char*>(destination), static_cast<std::streamsize>(count));
        return static_cast<uint64_t>(file_.gcount()) == count;
    }
    bool ReadUInt32(uint32_t& value)
    {
        uint8_t bytes[4];
        if (!Read(bytes, 4)) return false;
        value = OV::GP::loadLE32(bytes);
        return true;
    }
    bool Skip(uint64_t count)
    {
        if (!file_ || count > Remaining()) return false;
        file_.seekg(static_cast<std::streamoff>(count), std::ios::cur);
        return static_cast<bool>(file_);
    }
    void SeekTo(uint64_t position)
    {
        // Without clear, a stream in a failed state would ignore the seek.
        file_.clear();
        file_.seekg(static_cast<std::streamoff>(position), std::ios::beg);
    }
    // The next bytes equal the tag (without its terminator).
    template <size_t N>
    bool ReadTag(const char (&tag)[N])
    {
        // A mismatch leaves the position behind the bytes just read, so for an optional section
        // the caller notes the position first and returns with SeekTo.
        char bytes[N - 1];
        return Read(bytes, N - 1) && std::memcmp(bytes, tag, N - 1) == 0;
    }

private:
    std::ifstream file_;
    uint64_t size_ = 0;
};

// The file name of a stored path text, whatever separator style it was written
// in; empty when it names no file.
std::string StoredFileName(const std::string& stored)
{
    // The text C:\Loops\beat.wav gives beat.wav, and Loops/ gives nothing. Dropping the folders
    // and refusing the dot names means that the name can only refer to an entry of the folder it
    // is later joined to.
    const size_t cut = stored.find_last_of("\\/:");
    std::string name = cut == std::string::npos ? stored : stored.substr(cut + 1);
    if (name == "." || name == ".." || name.find('\0') != std::string::npos) return {};
    return name;
}

bool IsFile(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// The frame count and rate of the WAV (or AIFF) a grid refers to.
bool ReadWavInfo(const std::filesystem::path& path, BSampleInfo& info)
{
    const BPath sample = BPath::FromFileSystemPath(path);
    const int32_t type = BSample::GetFileKindFromExtension(sample.GetExtensionUpper());
    BFile file;
    if (file.Open(sample, false, false, BFileBase::kAnyType, nullptr, nullptr) != kFileOK) return false;
    return ReadSampleFileInfo(info, file, type, nullptr) == kSampleLoaded;
}

} // namespace

BPath ResolveZeroXGridSamplePath(const BPath& gridPath)
{
    std::filesystem::path grid;
    if (!gridPath.ToFileSystemPath(grid) || grid.empty()) return {};
    const std::filesystem::path wav = ReadZeroXGridWavPath(grid);
    return wav.empty() ? BPath() : BPath::FromFileSystemPath(wav);
}

BPath ZeroXGridPlayedPath(const BPath& samplePath)
{
    if (samplePath.GetExtensionUpper() != "ZGR") return samplePath;
    BPath wav = ResolveZeroXGridSamplePath(samplePath);
    // When no WAV is found the grid's own path comes back, so a caller cannot take the result for
    // a WAV path unseen.
    return wav.IsEmpty() ? samplePath : wav;
}

std::filesystem::path ReadZeroXGridWavPath(const std::filesystem::path& gridPath)
{
    LoopFileInfo unused;
    std::filesystem::path wav;
    ReadZeroXGrid(gridPath, kZeroXGridWavPath, unused, wav);
    return wav;
}

void ReadZeroXGrid(const std::filesystem::path& gridPath, ZeroXGridMode mode, LoopFileInfo& info,
                   std::filesystem::path& wavPath)
{
    wavPath.clear();
    info.ClearRead();
    // In slices mode wavPath stays empty: the WAV is then looked up only for its length and rate.
    const bool slices = mode == kZeroXGridSlices;
    GridReader reader(gridPath);
    if (!reader.IsOpen()) return;

    std::array<uint8_t, kHeaderBytes> header{};
    if (!reader.Read(header.data(), header.size())) return;
    const uint32_t length = OV::GP::loadLE32(&header[0]);
    const uint32_t mask = OV::GP::loadLE32(&header[47]);
    const uint32_t reserved = OV::GP::loadLE32(&header[51]);
    if (length != kHeaderLength || std::memcmp(&header[4], kTag, sizeof(kTag) - 1) != 0 || mask == 0 ||
        reserved != 0) {
        return;
    }
    double tempo = 0.0;
    std::memcpy(&tempo, &header[kTempoOffset], sizeof(tempo));

    uint32_t count = 0;
    if (!reader.ReadTag(kPositionsTag) || !reader.ReadUInt32(count)) return;
    // A count the file cannot hold is a short read: no slices.
    if (uint64_t{count} * 4 > reader.Remaining()) return;
    if (slices) {
        // The product wraps at 32 bits. A mask of 3 gives key 9, and a stored 1009 then decodes to
        // frame 1016.
        const uint32_t key = mask * mask;
        info.slices.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t stored = 0;
            if (!reader.ReadUInt32(stored)) {
                info.slices.clear();
                return;
            }
            const uint32_t frame = stored ^ key;
            // A decoded value of 2^31 or more turns into a negative frame, which sorts to the
            // front and is later dropped by SliceTable::BuildFromMarkers.
            info.slices.push_back({static_cast<int32_t>(frame), static_cast<float>(frame)});
        }
        // BuildFromMarkers takes the first marker as the opening one and the last as the closing
        // one, so the order matters to it.
        std::sort(info.slices.begin(), info.slices.end(),
                  [](const LoopFileInfo::Slice& a, const LoopFileInfo::Slice& b) { return a.frame < b.frame; });
        // From here on an early return leaves slices without a tempo. BuildFromMarkers wants both
        // and makes an empty table from such a result.
        info.slicesRead = true;
    } else if (!reader.Skip(uint64_t{count} * 4)) {
        return;
    }

    if (!reader.ReadTag(kNamesTag) || !reader.ReadUInt32(count)) return;
    // The names are not used, but each has its own length, so the end of the section is found only
    // by stepping through them.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t nameLength = 0;
        if (!reader.ReadUInt32(nameLength) || !reader.Skip(nameLength)) return;
    }

    uint64_t position = reader.Position();
    uint32_t blockLength = 0;
    if (reader.ReadTag(kPeaksTag)) {
        if (!reader.ReadUInt32(blockLength) || !reader.Skip(blockLength)) return;
    } else {
        reader.SeekTo(position);
    }

    position = reader.Position();
    std::filesystem::path wav;
    if (reader.ReadTag(kWavPathTag)) {
        uint32_t textLength = 0;
        if (!reader.ReadUInt32(textLength)) return;
        std::string stored(textLength, '\0');
        if (!reader.Read(stored.data(), textLength)) return;
        const std::string name = StoredFileName(stored);
        if (!name.empty()) {
            const std::filesystem::path folder = gridPath.parent_path();
            wav = folder / name;
            // Only the grid's own folder is searched. For beat.zgr with a stored name of old.wav,
            // old.wav is tried first and then beat.wav; if neither is a file the path is emptied.
            if (!IsFile(wav)) {
                wav = folder / gridPath.filename();
                wav.replace_extension("wav");
                if (!IsFile(wav)) wav.clear();
            }
        }
    } else {
        reader.SeekTo(position);
    }
    // The path mode ends here, so it can give a path even when the extras or the WAV itself cannot
    // be read.
    if (!slices) {
        wavPath = std::move(wav);
        return;
    }

    // Without the extra record the meter is 4/4.
    uint32_t signature1 = 4, signature2 = 4;
    // No way back is needed on a mismatch, as nothing is read after this section. A record that
    // starts but is cut short gives no tempo at all.
    if (reader.ReadTag(kExtrasTag)) {
        std::array<uint8_t, kExtrasBytes> extras{};
        if (!reader.Read(extras.data(), extras.size()) || OV::GP::loadLE32(&extras[0]) != kExtrasLength) return;
        signature1 = OV::GP::loadLE32(&extras[8]);
        signature2 = OV::GP::loadLE32(&extras[12]);
    }
    BSampleInfo wavInfo;
    // The grid's length in frames and its beat count come from the WAV, so without a readable one
    // there is no tempo either.
    if (wav.empty() || !ReadWavInfo(wav, wavInfo)) return;
    // A tempo or rate that is no positive number gives no tempo, not an
    // undefined beat count.
    if (!std::isfinite(tempo) || !(tempo > 0.0) || tempo > kMaxTempo || wavInfo.sampleRate <= 0 ||
        wavInfo.frameCount <= 0 || wavInfo.frameCount > INT32_MAX)
        return;
    info.signature1 = static_cast<int32_t>(signature1);
    info.signature2 = static_cast<int32_t>(signature2);
    // Rounds to hundredths: 120.456 becomes 120.46. The beat count below uses this rounded tempo.
    info.tempo = std::trunc(tempo * 100.0 + 0.5) * 0.01;
    info.frames = static_cast<int32_t>(wavInfo.frameCount);
    // Minutes times tempo, rounded to the nearest whole beat: 352800 frames at 44100 are 8
    // seconds, which at tempo 120 makes 16 beats.
    info.beats = static_cast<int32_t>(
        std::trunc(double(wavInfo.frameCount) / double(wavInfo.sampleRate) / 60.0 * info.tempo + 0.5));
    // Set last, once every field that goes with the tempo is filled.
    info.tempoRead = true;
}

#include "engine/patch/ZeroXGrid.h"

#include "formats/files/BPath.h"
#include "gp/ByteOrder.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

namespace {

constexpr uint32_t kHeaderLength = 51;
constexpr size_t kHeaderBytes = 55;
constexpr char kTag[] = "Zero-X Grid";
constexpr char kPositionsTag[] = "Positions";
constexpr char kNamesTag[] = "Names";
constexpr char kPeaksTag[] = "Peaks";
constexpr char kWavPathTag[] = "Wav Path";

// Sequential reads over the file that never trust a stored count beyond what
// the file still holds.
class GridReader {
public:
    explicit GridReader(const std::filesystem::path& path) : file_(path, std::ios::binary)
    {
        std::error_code error;
        const auto size = std::filesystem::file_size(path, error);
        size_ = error ? 0 : static_cast<uint64_t>(size);
    }

    bool IsOpen() const { return file_.is_open(); }
    uint64_t Position() { return static_cast<uint64_t>(file_.tellg()); }
    uint64_t Remaining()
    {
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
        file_.clear();
        file_.seekg(static_cast<std::streamoff>(position), std::ios::beg);
    }
    // The next bytes equal the tag (without its terminator).
    template <size_t N>
    bool ReadTag(const char (&tag)[N])
    {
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

} // namespace

BPath ResolveZeroXGridSamplePath(const BPath& gridPath)
{
    std::filesystem::path grid;
    if (!gridPath.ToFileSystemPath(grid) || grid.empty()) return {};
    const std::filesystem::path wav = ReadZeroXGridWavPath(grid);
    return wav.empty() ? BPath() : BPath::FromFileSystemPath(wav);
}

std::filesystem::path ReadZeroXGridWavPath(const std::filesystem::path& gridPath)
{
    GridReader reader(gridPath);
    if (!reader.IsOpen()) return {};

    std::array<uint8_t, kHeaderBytes> header{};
    if (!reader.Read(header.data(), header.size())) return {};
    const uint32_t length = OV::GP::loadLE32(&header[0]);
    const uint32_t mask = OV::GP::loadLE32(&header[47]);
    const uint32_t reserved = OV::GP::loadLE32(&header[51]);
    if (length != kHeaderLength || std::memcmp(&header[4], kTag, sizeof(kTag) - 1) != 0 || mask == 0 ||
        reserved != 0) {
        return {};
    }

    uint32_t count = 0;
    if (!reader.ReadTag(kPositionsTag) || !reader.ReadUInt32(count)) return {};
    if (!reader.Skip(uint64_t{count} * 4)) return {};

    if (!reader.ReadTag(kNamesTag) || !reader.ReadUInt32(count)) return {};
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t nameLength = 0;
        if (!reader.ReadUInt32(nameLength) || !reader.Skip(nameLength)) return {};
    }

    uint64_t position = reader.Position();
    uint32_t blockLength = 0;
    if (reader.ReadTag(kPeaksTag)) {
        if (!reader.ReadUInt32(blockLength) || !reader.Skip(blockLength)) return {};
    } else {
        reader.SeekTo(position);
    }

    if (!reader.ReadTag(kWavPathTag)) return {};
    uint32_t textLength = 0;
    if (!reader.ReadUInt32(textLength) || textLength == 0) return {};
    std::string stored(textLength, '\0');
    if (!reader.Read(stored.data(), textLength)) return {};
    const std::string name = StoredFileName(stored);
    if (name.empty()) return {};

    const std::filesystem::path folder = gridPath.parent_path();
    std::filesystem::path wav = folder / name;
    if (IsFile(wav)) return wav;
    wav = folder / gridPath.filename();
    wav.replace_extension("wav");
    return IsFile(wav) ? wav : std::filesystem::path();
}

// The deferred deletion list "auto.qdl" in the local application-data folder:
// the files the program made for others to read (dragged MIDI files, edited
// sample copies), deleted at a later start or exit. A header (magic, version
// 256), then entries of a 16-bit kind, two unused bytes, a 32-bit text length
// and the path's plain text; all little-endian.

#include "formats/files/BPath.h"
#include "formats/files/UserFolders.h"
#include "gp/ByteOrder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr uint32_t kAutoListMagic = 0x60F6A4E3;
constexpr uint32_t kAutoListVersion = 256;
constexpr size_t kHeaderSize = 8;
constexpr size_t kEntryHeadSize = 8;
// Longer texts mark a damaged list.
constexpr uint32_t kMaxEntryText = 512;

void AppendU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

std::string PlainText(const BPath& path)
{
    std::string text;
    path.FormatPlain(text, BPath::kStyleNative);
    return text;
}

bool ReadWholeFile(const std::filesystem::path& file, std::vector<uint8_t>& bytes)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Through a temporary file and a rename, so that a failed write leaves the old
// list as it was.
bool ReplaceFile(const std::filesystem::path& file, const std::vector<uint8_t>& bytes)
{
    std::filesystem::path temporary = file;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

} // namespace

BPath BPath::GetAutoListPath()
{
    BPath list = GetLocalAppDataFolder();
    if (!list.IsEmpty())
        list.AddElement("auto.qdl", kPathFile);
    return list;
}

bool BPath::RememberInAutoList(uint16_t option) const
{
    const std::string text = PlainText(*this);
    const BPath list = GetAutoListPath();
    std::filesystem::path file;
    if (text.empty() || text.size() >= kMaxEntryText || !list.ToFileSystemPath(file))
        return false;
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    const bool exists = std::filesystem::exists(file, error);
    std::vector<uint8_t> bytes;
    if (!exists) {
        AppendU32(bytes, kAutoListMagic);
        AppendU32(bytes, kAutoListVersion);
    }
    bytes.push_back(static_cast<uint8_t>(option));
    bytes.push_back(static_cast<uint8_t>(option >> 8));
    bytes.push_back(0);
    bytes.push_back(0);
    AppendU32(bytes, static_cast<uint32_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool BPath::ForgetInAutoList() const
{
    return ForgetInAutoList(std::vector<BPath>{*this});
}

bool BPath::ForgetInAutoList(const std::vector<BPath>& paths)
{
    std::set<std::string> texts;
    for (const BPath& path : paths)
        if (std::string text = PlainText(path); !text.empty())
            texts.insert(std::move(text));
    const BPath list = GetAutoListPath();
    std::filesystem::path file;
    std::error_code error;
    if (texts.empty() || !list.ToFileSystemPath(file) || !std::filesystem::exists(file, error))
        return false;
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(file, bytes) || bytes.size() < kHeaderSize || OV::GP::loadLE32(bytes.data()) != kAutoListMagic ||
        OV::GP::loadLE32(bytes.data() + 4) != kAutoListVersion)
        return false;

    std::vector<uint8_t> kept(bytes.begin(), bytes.begin() + kHeaderSize);
    bool dropped = false;
    size_t position = kHeaderSize;
    while (position < bytes.size()) {
        // A damaged entry leaves the whole list untouched.
        if (bytes.size() - position < kEntryHeadSize)
            return false;
        const uint32_t length = OV::GP::loadLE32(bytes.data() + position + 4);
        if (length >= kMaxEntryText || bytes.size() - position - kEntryHeadSize < length)
            return false;
        const size_t end = position + kEntryHeadSize + length;
        const std::string entryText(reinterpret_cast<const char*>(bytes.data()) + position + kEntryHeadSize, length);
        if (texts.count(entryText) != 0)
            dropped = true;
        else
            kept.insert(kept.end(), bytes.begin() + static_cast<ptrdiff_t>(position),
                        bytes.begin() + static_cast<ptrdiff_t>(end));
        position = end;
    }
    return dropped && ReplaceFile(file, kept);
}

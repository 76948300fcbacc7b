// The stored form of a FilePath inside a stream.

#include "gp/FilePath.h"
#include "gp/FileURL.h"
#include "gp/Stream.h"
#include "gp/TextEncoding.h"

#include <algorithm>

namespace OV::GP {

namespace {

constexpr uint32_t kTextFormVersion = 3;
constexpr uint8_t kNativeSyntax = 1;
constexpr size_t kMaxStoredText = 4095;

enum Origin : uint8_t { kOriginWindows = 1, kOriginClassicMac = 2, kOriginSlashes = 3 };

} // namespace

void FilePath::write(Stream& stream) const
{
    stream.writeUInt32(kTextFormVersion);
    stream.writeUInt8(kNativeSyntax);
    stream.writeUInt8(static_cast<uint8_t>(kind_));
    std::string text = toFileURL();
    if (!text.empty() && kind_ == kFile)
        text += subPath_;
    // A text the reader would refuse is not written: the path is stored as failed.
    if (text.size() > kMaxStoredText || text.find('\0') != std::string::npos)
        text.clear();
    if (!text.empty())
        stream.writeBytes(text.data(), text.size());
    stream.writeUInt8(0);
}

bool FilePath::read(Stream& stream)
{
    clear();
    const uint32_t version = stream.readUInt32();
    const uint8_t origin = stream.readUInt8();
    const uint8_t kind = stream.readUInt8();
    if (!stream.isGood())
        return false;
    if (version < kTextFormVersion)
        return readOldForm(stream, version, origin, kind);

    std::string text;
    bool tooLong = false;
    for (;;) {
        const uint8_t byte = stream.readUInt8();
        if (!stream.isGood())
            return false;
        if (byte == 0)
            break;
        // Longer than any stored path: not a path, but the text is read to its end so
        // that the values after it are read from where they are.
        if (text.size() == kMaxStoredText)
            tooLong = true;
        else
            text += static_cast<char>(byte);
    }
    if (tooLong)
        return false;
    if (kind == kNone || text.empty())
        return true;

    // The URL escapes every "<", so the first one begins the container sub-path,
    // which may itself hold separators.
    std::string subPath;
    const size_t open = text.find('<');
    if (open != std::string::npos) {
        subPath = text.substr(open);
        text.erase(open);
    }
    std::string path;
    if (!fileURLToPath(text, path))
        return true; // not a file URL: the path stays empty
    kind_ = kind == kFolder ? kFolder : kNone;
    fullPath_ = path;
    parse();
    if (kind_ == kFile)
        subPath_ = subPath;
    return true;
}

bool FilePath::readOldForm(Stream& stream, uint32_t version, uint8_t origin, uint8_t kind)
{
    if (kind == kNone)
        return true;
    if (kind > kRoot)
        return false;
    if (version <= 1 && origin == kOriginSlashes)
        origin = kOriginClassicMac;
    const int32_t encoding = origin == kOriginClassicMac ? kMacRoman : kSystemAnsi;
    const auto readText = [&]() {
        const std::string raw = stream.readString();
        return convertToUTF8(raw.data(), raw.size(), encoding);
    };
    std::string volume = readText();
    std::string folder;
    std::string name;
    std::string extension;
    if (kind == kFile || kind == kFolder)
        folder = readText();
    if (kind == kFile) {
        name = readText();
        extension = readText();
    }
    if (!stream.isGood())
        return false;

    const auto toSlashes = [](std::string& text, char separator) {
        std::replace(text.begin(), text.end(), separator, '/');
    };
    if (origin == kOriginWindows) {
        toSlashes(volume, '\\');
        toSlashes(folder, '\\');
    } else {
        // Volumes of other systems have no counterpart here: the folder starts at the root.
        volume.clear();
        if (origin == kOriginClassicMac)
            toSlashes(folder, ':');
    }
    setPath(volume);
    if (!folder.empty())
        setFolderPath(folder, false);
    // A name without extension stays as it is: a trailing dot would name another file here.
    if (!name.empty())
        setFileName(name + extension, true);
    return true;
}

} // namespace OV::GP

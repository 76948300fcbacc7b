/*
 * Looks up library pictures in folders and containers, and names and writes the cache files that
 * hold decoded copies. Both finders probe candidate paths and answer a miss with an empty path, so
 * a caller can move on to its next source. The two cache path functions build the name from the
 * library's identity plus a part that changes with the picture, so an outdated entry is simply not
 * found. WritePictureCache then fills the path they return.
 */
#include "tessaroui/browser/LibraryPictureCache.h"

#include "formats/files/BLibraryInfo.h"
#include "formats/files/BFile.h"
#include "gp/MemoryStream.h"
#include "platform/KnownFolders.h"
#include "uia/Picture.h"

#include <fmt/format.h>

#include <chrono>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

BPath libraryPictureIn(const BPath& folder, const char* name)
{
    // Append works on the path in place, so the caller's folder is copied first. A failed append
    // and a missing file both give the empty path.
    BPath path = folder;
    return path.Append(BPath(name, false)) && path.Exists() ? path : BPath();
}

BPath libraryInfoPicture(const BPath& infoFile, const char* name)
{
    BPath inner;
    inner.AddElement("Info", kPathFolder);
    inner.AddElement(name, kPathFile);
    BPath path;
    return path.MakeMonolithPath(infoFile, inner) && path.Exists() ? path : BPath();
}

// The container whose time names the cache file: the content descriptor,
// else the information file.
bool libraryResourceContainer(const BLibraryInfo& library, fs::path& container)
{
    BPath path;
    if (!library.GetInfoContainerPath(path, true)) return false;
    return path.ToFileSystemPath(container);
}

// Stable across starts, and safe in a file name whatever the bytes hold.
template <class Bytes>
uint64_t stableHash(const Bytes& bytes)
{
    // This is 64-bit FNV-1a, wrapping on overflow. The cast to uint8_t matters where char is
    // signed: byte 0xC3 would otherwise be widened as a negative number and set the upper bits
    // too. Changing either constant renames the cache files, and those already written are no
    // longer found.
    uint64_t hash = 0xCBF29CE484222325ull;
    for (const auto c : bytes) hash = (hash ^ static_cast<uint8_t>(c)) * 0x100000001B3ull;
    return hash;
}

fs::path pictureCacheFolder(bool createFolder)
{
    const std::optional<std::string> cache = platform::knownFolderPath(platform::KnownFolder::kCache);
    if (!cache) return {};
    const fs::path folder = fs::path(*cache) / "LibrariesCache";
    std::error_code error;
    // The error is dropped and the path returned either way, so a non-empty result does not prove
    // that the folder exists.
    if (createFolder && !fs::is_directory(folder, error)) fs::create_directories(folder, error);
    return folder;
}

} // namespace

BPath FindLoosePicture(const BPath& contentFolder)
{
    if (contentFolder.IsEmpty()) return BPath();
    // All names are tried in "Info" before the first is tried in the folder itself:
    // "Info/LibBrowser.jpg" wins over a "wallpaper.tga" lying beside "Info".
    BPath info = contentFolder;
    if (info.Append(BPath("Info", true)))
        for (const char* name : kLibraryPictureNames)
            if (BPath found = libraryPictureIn(info, name); !found.IsEmpty()) return found;
    for (const char* name : kLibraryPictureNames)
        if (BPath found = libraryPictureIn(contentFolder, name); !found.IsEmpty()) return found;
    return BPath();
}

BPath FindContainerPicture(const BLibraryInfo& library)
{
    BPath descriptor;
    BPath item;
    // A descriptor that exists but lacks the picture falls through to the information file.
    if (library.GetContentDescriptorPath(descriptor) && descriptor.Exists() &&
        item.MakeContainerPath(descriptor, BPath(".LibBrowser.png", false)) && item.Exists())
        return item;
    BPath info;
    if (!library.GetInfoFilePath(info) || !info.Exists()) return BPath();
    for (const char* name : kLibraryPictureNames)
        if (BPath found = libraryInfoPicture(info, name); !found.IsEmpty()) return found;
    return BPath();
}

fs::path GetPictureCachePath(const BLibraryInfo& library, bool createFolder)
{
    const fs::path folder = pictureCacheFolder(createFolder);
    if (folder.empty()) return {};
    std::error_code error;
    fs::path container;
    if (!libraryResourceContainer(library, container)) return {};
    const fs::file_time_type written = fs::last_write_time(container, error);
    if (error) return {};
    // The epoch of file_clock is left to the implementation; to_sys converts to system time, so
    // the number in the name counts whole seconds from 1970.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(written).time_since_epoch())
            .count();
    // The id itself, not a short form that folds ids together; the record holds
    // the user's own libraries all as id 0, so their name tells them apart.
    return folder / fmt::format("Ts{}_{}_{:016x}_{}.cache", library.GetLibraryId(), library.GetSubId(),
                                stableHash(library.GetName()), seconds);
}

fs::path GetProductPictureCachePath(const BLibraryInfo& library, const std::vector<uint8_t>& png, bool createFolder)
{
    const fs::path folder = pictureCacheFolder(createFolder);
    if (folder.empty()) return {};
    // The "p" keeps these names apart from the ones ending in a time. Equal bytes give an equal
    // name, so the caller can look for the file before decoding anything.
    return folder / fmt::format("Ts{}_{}_{:016x}_p{:016x}.cache", library.GetLibraryId(), library.GetSubId(),
                                stableHash(library.GetName()), stableHash(png));
}

bool WritePictureCache(const OV::UIA::Picture& picture, const fs::path& target)
{
    if (target.empty() || picture.width() <= 0 || picture.height() <= 0) return false;
    fs::path temporary = target;
    // The process id keeps two running instances from writing into one temporary file. Staying in
    // the target's folder keeps the rename within one file system.
    temporary += fmt::format(".{}.part", static_cast<long>(::getpid()));
    // Widened before multiplying, so large pictures do not overflow 32 bits: 200 by 96 pixels
    // gives 18 + 76800 = 76818 bytes. writeTGA must report exactly this count.
    const uint64_t expected = 18 + uint64_t(picture.width()) * uint64_t(picture.height()) * 4;
    std::vector<uint8_t> bytes(static_cast<size_t>(expected));
    OV::GP::MemoryStream stream;
    if (!stream.openBuffer(OV::GP::kModeWrite, bytes.data(), expected) || picture.writeTGA(stream) != expected)
        return false;
    bool written = false;
    {
        // The result of Close counts as well, so an error reported that late still fails the
        // write. The block ends the file object's life before the rename or removal.
        BFile file;
        if (file.Open(BPath::FromFileSystemPath(temporary), true, true, BFileBase::kAnyType, nullptr, nullptr) ==
            kFileOK)
            written = file.Write(bytes.data(), expected) == expected && file.Close() == kFileOK;
    }
    std::error_code error;
    if (written) fs::rename(temporary, target, error);
    if (!written || error) {
        fs::remove(temporary, error);
        return false;
    }
    return true;
}

#pragma once
// Where a library box finds its picture: loose files of the content folder,
// the per-user cache of pictures taken from containers, the containers
// themselves. The cache lives in "LibrariesCache" below the user's cache
// folder, one uncompressed TGA per library and container version.

#include "formats/files/BPath.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

class BLibraryInfo;

namespace OV::UIA {
class Picture;
}

// The names a library picture may have, in the order they are tried.
inline constexpr std::array<const char*, 6> kLibraryPictureNames = {
    "wallpaper.tga", "wallpaper.png", "wallpaper.jpg", "LibBrowser.tga", "LibBrowser.png", "LibBrowser.jpg"};

// The first existing picture of the content folder's "Info" folder, else of
// the content folder itself; empty when there is none.
BPath FindLoosePicture(const BPath& contentFolder);

// The picture inside the library's containers: ".LibBrowser.png" of its
// resource container, else "Info/<name>" of its information file; empty
// when neither holds one.
BPath FindContainerPicture(const BLibraryInfo& library);

// "<cache>/LibrariesCache/Ts<id>_<sub-id>_<name hash>_<seconds>.cache", the seconds being
// the resource container's last-write time: a replaced container gives a new
// name. Empty when the library has no container or the cache folder is
// unknown; with createFolder the folder is made.
std::filesystem::path GetPictureCachePath(const BLibraryInfo& library, bool createFolder);

// "<cache>/LibrariesCache/Ts<id>_<sub-id>_<name hash>_p<picture hash>.cache"
// for a picture the product registry gives as PNG bytes: other bytes give a
// new name. Empty when the cache folder is unknown; with createFolder the
// folder is made.
std::filesystem::path GetProductPictureCachePath(const BLibraryInfo& library, const std::vector<uint8_t>& png,
                                                 bool createFolder);

// The picture as an 18-byte-header, 32-bit, bottom-up TGA, written beside the
// target and renamed over it, so a reader never sees half a file. False, and
// nothing left behind, when any step fails.
bool WritePictureCache(const OV::UIA::Picture& picture, const std::filesystem::path& target);

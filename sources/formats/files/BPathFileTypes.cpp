/*
 * Tells what kind of file a path names, mostly by comparing its upper-case extension with short
 * fixed lists. ExtensionUpper supplies the text and OneOf tests it, so a folder or converter path
 * arrives as an empty text and fails. The slice test goes further for WAV and AIFF and probes the
 * file's chunks; the two container tests ignore the extension. No state is kept between calls, so
 * their order is free.
 */
#include "formats/files/BPathFileTypes.h"

#include "formats/files/AudioFileProbes.h"

#include "gp/FileContainerFormat.h"
#include "gp/FileContainerStorage.h"
#include "gp/FilePath.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>

namespace {

// Folders and converter paths have no extension.
std::string ExtensionUpper(const BPath& path)
{
    if (path.GetConverter() != nullptr || !path.IsFile())
        return {};
    return path.GetExtensionUpper();
}

bool OneOf(const std::string& extension, std::initializer_list<std::string_view> list)
{
    if (extension.empty())
        return false;
    return std::find(list.begin(), list.end(), std::string_view(extension)) != list.end();
}

// Sorted: looked up by binary search.
constexpr std::array<std::string_view, 65> kConverterExtensions = {
    "50K", "50S", "AFI", "AFM", "AFP", "AFS", "AK1", "AK3", "AKM", "AKP", "ART", "BNK", "DR8",
    "E3",  "E3X", "E4B", "EFA", "EFE", "EOS", "ESI", "EXS", "FXP", "GIG", "GOG", "INS", "K25",
    "K26", "KIT", "KMP", "KRZ", "KSC", "KSF", "M5M", "M5P", "MAP", "OUT", "P",   "PCG", "PGM",
    "PRG", "ROL", "S",   "S3P", "SD2", "SF2", "SFZ", "SOU", "SP",  "STS", "SVD", "SXT", "TXT",
    "UDS", "UTY", "VS3", "VSB", "W2A", "W2V", "W2W", "W7A", "W7V", "W7W", "X0A", "X0V", "X0W",
};

// An entry added out of order stops the build instead of making lookups miss. So does a size
// larger than the list, since the spare empty entry would come last.
static_assert(std::is_sorted(kConverterExtensions.begin(), kConverterExtensions.end()));

} // namespace

bool IsSampleFile(const BPath& path, bool excludeSlices)
{
    if (path.GetConverter() != nullptr)
        return false;
    const std::string extension = ExtensionUpper(path);
    // With excludeSlices, a REX fails by name alone, a WAV only if its slice chunk is found, and a
    // QCW still passes because IsSliceFile never accepts it.
    if (OneOf(extension, {"WAV", "AIF", "QCW", "AIFF", "REX", "RCY", "RX2", "ZGR"}))
        return !excludeSlices || !IsSliceFile(path);
    return OneOf(extension, {"SD2", "SND"});
}

bool IsSliceFile(const BPath& path)
{
    const std::string extension = ExtensionUpper(path);
    if (OneOf(extension, {"ZGR", "REX", "RCY", "RX2"}))
        return true;
    if (extension == "WAV")
        return WavHasSliceChunk(path);
    return OneOf(extension, {"AIF", "AIFF"}) && AiffHasTransientChunk(path);
}

bool IsNativeSampleFile(const BPath& path)
{
    // The range test relies on the three accepted types having consecutive values.
    const int32_t type = path.GetType();
    if (type < BPath::kTypePlain || type > BPath::kTypeContainer)
        return false;
    return OneOf(ExtensionUpper(path), {"WAV", "AIF", "AIFF", "QCW"});
}

bool IsRexFile(const BPath& path)
{
    return OneOf(ExtensionUpper(path), {"REX", "RCY", "RX2"});
}

bool IsPictureFile(const BPath& path)
{
    return OneOf(ExtensionUpper(path), {"TGA", "PNG"});
}

bool IsPatchFile(const BPath& path, bool withGroups)
{
    const std::string extension = ExtensionUpper(path);
    return OneOf(extension, {"QZI", "QZM", "QZB"}) || (withGroups && extension == "QZG");
}

bool IsLibraryContainerFile(const BPath& path, bool alsoPatches)
{
    // Groups are switched off here, so QZG fails even with alsoPatches.
    return OneOf(ExtensionUpper(path), {"QZS", "QZX", "QZR"}) || (alsoPatches && IsPatchFile(path, false));
}

bool IsDrumKitFile(const BPath& path, bool alsoCells, bool plainKit)
{
    const std::string extension = ExtensionUpper(path);
    return OneOf(extension, {"KT2", "KT3", "QJKT"}) || (plainKit && extension == "KIT") ||
           (alsoCells && OneOf(extension, {"CEL", "CL3", "QJCL"}));
}

bool IsFileContainer(const BPath& path)
{
    std::filesystem::path text;
    if (!path.IsFile() || !path.ToFileSystemPath(text))
        return false;
    return OV::GP::isFileContainer(OV::GP::FilePath(text.string()));
}

bool IsFileContainerBytes(const uint8_t* bytes, size_t length)
{
    namespace Fmt = OV::GP::FileContainerFormat;
    // The length is checked before the marker is looked for, so a buffer shorter than one metadata
    // block gives false and is not read.
    return bytes != nullptr && length >= Fmt::kMetadataBlockSize && Fmt::hasMetadataMarker(bytes, Fmt::kMetadataBlockSize);
}

bool IsConverterExtension(const std::string& upperExtension)
{
    // The comparison is case-sensitive: "SF2" is found, "sf2" is not.
    return std::binary_search(kConverterExtensions.begin(), kConverterExtensions.end(),
                              std::string_view(upperExtension));
}

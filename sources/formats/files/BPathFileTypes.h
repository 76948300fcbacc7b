#pragma once
// What a file is, judged by its name: the upper-case extension of the path's
// file-name element. A path that does not end in a file name, and a converter
// path, has no extension and passes no extension test.

#include "formats/files/BPath.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct TConvertDescriptor;

// WAV AIF AIFF QCW REX RCY RX2 ZGR SD2 SND; with excludeSlices the first eight
// fail when IsSliceFile accepts the file.
bool IsSampleFile(const BPath& path, bool excludeSlices);
// ZGR REX RCY RX2, or an AIFF/WAV that carries slice markers.
bool IsSliceFile(const BPath& path);
// Plain, monolith or container path (types 1..3) with WAV AIF AIFF QCW.
bool IsNativeSampleFile(const BPath& path);
bool IsRexFile(const BPath& path);
bool IsPictureFile(const BPath& path);
// QZI QZM QZB, and QZG with groups.
bool IsPatchFile(const BPath& path, bool withGroups);
// QZS QZX QZR, and with alsoPatches what IsPatchFile (without groups) accepts.
bool IsLibraryContainerFile(const BPath& path, bool alsoPatches);
// KT2 KT3 QJKT, KIT with plainKit, CEL CL3 QJCL with alsoCells.
bool IsDrumKitFile(const BPath& path, bool alsoCells, bool plainKit);
// The file opens as a file container of the general-purpose library.
bool IsFileContainer(const BPath& path);
// The same test on a file's first bytes already read: they begin with a
// container's metadata block.
bool IsFileContainerBytes(const uint8_t* bytes, size_t length);

// True when the upper-case extension is one the format converter reads.
bool IsConverterExtension(const std::string& upperExtension);

// Item type code of a folder for the converter query.
constexpr uint32_t kConverterFolderItemType = 254;

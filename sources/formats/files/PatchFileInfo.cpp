/*
 * Turns the header at the front of a patch file into display texts, counts and sizes.
 * ReadPatchHeaderBytes fetches the bytes, settles their class and byte order, and
 * ReadPatchFileInfo passes both on to DecodeForm1 for class 1 or to DecodeNewerForm for classes 2
 * to 4. The class selects which offsets and tool tags apply, so a header buffer is only meaningful
 * together with the class returned for it. No state is kept between calls.
 */
#include "formats/files/PatchFileInfo.h"

#include "formats/files/BFile.h"
#include "formats/files/BLibraryInfo.h"
#include "formats/files/BPath.h"
#include "formats/files/BPathFileTypes.h"
#include "formats/files/BinPatchHeader.h"
#include "formats/files/ContainerPatchHeader.h"
#include "formats/files/LibraryFolders.h"
#include "gp/ByteOrder.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kHeaderTextLength = 85;

// Packs the first character into the top byte: Tag("Tes2") is 0x54657332. The array size of 5
// counts the closing zero, so a literal of another length does not compile, and the uint8_t casts
// keep a negative char from spreading sign bits.
constexpr uint32_t Tag(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint32_t(uint8_t(text[3]));
}

bool IsForm1Instrument(uint32_t magic) { return magic == 0x7FA89012 || magic == 0xB36EE55E; }
bool IsForm1Multi(uint32_t magic) { return magic == 0xA4D6E55A || magic == 0xAB85EF01; }

std::string VersionText(uint32_t headerClass, const uint8_t* header)
{
    uint32_t build = OV::GP::loadLE32(header + BinPatchHeader::kOffsetFormatRevision);
    if (headerClass == 2) {
        build = OV::GP::loadLE32(header + BinPatchHeader::kOffsetForm2Build);
        if (build == 0) build = header[BinPatchHeader::kOffsetAppVersion];
    }
    const uint8_t* version = header + BinPatchHeader::kOffsetAppVersion;
    char text[48];
    std::snprintf(text, sizeof(text), "%d.%d.%d.%03u", version[3], version[2], version[1], build);
    return text;
}

// The tool tags that the 170-byte header knows; the 222-byte one adds those
// of later releases.
std::string CreatorText(uint32_t headerClass, const uint8_t* header)
{
    // Class 4 counts as newer along with class 3. A tag such as Tes5 in a class 2 header breaks
    // out of the switch and ends as the unknown tool.
    const bool newer = headerClass >= 3;
    const std::string version = VersionText(headerClass, header);
    switch (OV::GP::loadLE32(header + BinPatchHeader::kOffsetProductTag)) {
    case Tag("Tes2"):
    case Tag("Tes3"):
    case Tag("Tes4"):
    case Tag("OvS2"): return "Tessaro V" + version;
    case Tag("Tes5"):
    case Tag("Tes6"):
        if (newer) return "Tessaro V" + version;
        break;
    case Tag("ODS2"): return "Tessaro (DEBUG) V" + version;
    case Tag("TCVT"): return "TConvert";
    case Tag("PnEl"): return "Pianelle";
    case Tag("Jmb3"): return "Jembalo 3";
    case Tag("Jmb4"):
        if (newer) return "Jembalo 4";
        break;
    case Tag("T2PL"):
    case Tag("T3PL"): return "3rd Party Conversion Tool (supported)";
    case Tag("T4PL"):
        if (newer) return "3rd Party Conversion Tool (supported)";
        break;
    default: break;
    }
    return "Unknown Tool (unsupported)";
}

// The library id takes precedence, and the product code is looked up only when the id is zero.
// "none" survives only if both are zero; a lookup that finds nothing leaves the text empty, which
// the last line turns into the not-registered text.
std::string LibraryText(uint32_t headerClass, const uint8_t* header)
{
    uint32_t libraryId = 0;
    uint32_t productCode = 0;
    GetLibraryIdsOfHeader(static_cast<int32_t>(headerClass), header, libraryId, productCode);
    std::string text = "none";
    if (libraryId != 0) {
        const BLibraryInfo* library = BLibraryInfo::Find(libraryId, 0);
        text = library != nullptr ? library->GetName() : std::string();
    } else if (productCode != 0) {
        const char* name = GetLegacyLibraryName(productCode);
        // A std::string must not be assigned a null pointer, hence the test.
        text = name != nullptr ? name : "";
    }
    return text.empty() ? "??? (not registered)" : text;
}

// Sets no group, zone or third count and no header text: these keep what the caller's record held,
// -1 for the counts of a fresh one.
void DecodeForm1(BPatchFileInfo& info, const BPath& path, const uint8_t* header)
{
    const uint32_t magic = OV::GP::loadLE32(header);
    info.kindText = IsForm1Instrument(magic) ? "Instrument" : IsForm1Multi(magic) ? "Multi" : "";
    info.creatorText = "Tessaro 1.x familiy";
    info.totalSampleSize = OV::GP::loadLE32(header + BinPatchHeader::kOffsetForm1SampleSize);
    info.iconCode = 1;
    // Compared in upper case, so "kt2" on disk matches as well.
    if (path.GetExtensionUpper() == "KT2") {
        info.creatorText = "Jembalo 2";
        info.iconCode = 1047;
    }
    const char* library = GetLegacyLibraryName(OV::GP::loadLE32(header + BinPatchHeader::kOffsetForm1Library));
    info.libraryText = library != nullptr ? library : "-";
}

void DecodeNewerForm(BPatchFileInfo& info, uint32_t headerClass, const uint8_t* header)
{
    info.iconCode = 1;
    switch (OV::GP::loadLE16(header + BinPatchHeader::kOffsetKind)) {
    case kHeaderKindMulti: info.kindText = "Multi"; break;
    case kHeaderKindInstrument:
        info.kindText = "Instrument";
        // Only instruments carry an icon of their own; index 31 becomes code 1031, while the other
        // kinds keep code 1.
        info.iconCode = OV::GP::loadLE32(header + BinPatchHeader::kOffsetIconIndex) + 1000;
        break;
    case kHeaderKindBank: info.kindText = "Instrument Bank"; break;
    default: info.kindText.clear(); break;
    }
    info.libraryText = LibraryText(headerClass, header);
    info.creatorText = CreatorText(headerClass, header);
    info.groupCount = OV::GP::loadLE16(header + BinPatchHeader::kOffsetGroupCount);
    info.zoneCount = OV::GP::loadLE16(header + BinPatchHeader::kOffsetZoneCount);
    info.thirdCount = OV::GP::loadLE16(header + BinPatchHeader::kOffsetInstrumentCount);
    info.patchDataLength = static_cast<int32_t>(OV::GP::loadLE32(header + BinPatchHeader::kOffsetBodyLength));
    // The size is split into two 32-bit halves, and the factor is 2 to the 32nd: high 1 and low
    // 512 make 4294967808 bytes. A double holds such whole numbers exactly up to 2 to the 53rd.
    info.totalSampleSize = double(OV::GP::loadLE32(header + BinPatchHeader::kOffsetSampleSizeHigh)) * 4294967296.0 +
                           double(OV::GP::loadLE32(header + BinPatchHeader::kOffsetSampleSizeLow));
    const char* text = reinterpret_cast<const char*>(header + BinPatchHeader::kOffsetWebAddress);
    // The text may fill its field without a closing zero, so the length is bounded rather than
    // left to a plain C string read.
    info.headerText.assign(text, strnlen(text, kHeaderTextLength));
}

} // namespace

uint32_t ReadPatchHeaderBytes(const BPath& path, uint8_t* header)
{
    std::memset(header, 0, BinPatchHeader::kSize);
    BFile file;
    uint64_t size = 0;
    if (file.Open(path, false, false, BFileBase::kAnyType, &size, nullptr) != kFileOK) return 0;
    const uint64_t read = file.Read(header, BinPatchHeader::kSize);
    file.Close();
    // Judged with the count of bytes really read, since the rest of the buffer is only the zeros
    // set above.
    uint32_t headerClass = static_cast<uint32_t>(PatchHeaderFormOfBytes(header, static_cast<size_t>(read)));
    if (headerClass == 0) {
        // A sound container keeps its header in an item of its own; a file
        // container packed with its samples holds the patch as "patch.<ext>".
        BPath patch = path;
        if (IsFileContainer(path) &&
            !patch.MakeContainerPath(path, BPath(("patch." + path.GetExtension(false)).c_str(), false)))
            return 0;
        // Wipes the bytes of the first attempt, so that nothing of them shows through in the
        // container's header.
        std::memset(header, 0, BinPatchHeader::kSize);
        if (!ReadContainerPatchHeader(patch, header)) return 0;
        headerClass = 4;
    } else if (read < static_cast<uint64_t>(PatchHeaderSizeOfForm(static_cast<int32_t>(headerClass)))) {
        // A header cut short counts as none: class 3 with only 200 of its 222 bytes read clears
        // the buffer and answers 0.
        std::memset(header, 0, BinPatchHeader::kSize);
        return 0;
    }
    // The swap is done in place and once, here, because the decoders load every field as
    // little-endian. Class 1 is recognised by its magic alone; the later classes have their own
    // test, and class 4 is swapped like class 3.
    if (headerClass == 1) {
        if (!IsPatchHeaderMagic(OV::GP::loadLE32(header)))
            SwapPatchHeaderForm1(header);
    } else if (BinPatchHeader::NeedsByteSwap(header) != 0) {
        if (headerClass == 2)
            SwapPatchHeaderForm2(header);
        else
            SwapPatchHeaderForm3(header);
    }
    return headerClass;
}

bool ReadPatchFileInfo(BPatchFileInfo& info, const BPath& path, uint8_t* header)
{
    const uint32_t headerClass = ReadPatchHeaderBytes(path, header);
    info.headerVersionClass = headerClass;
    info.fileName = path.GetFileName().ToString();
    // Set before the class is checked, so a failed read leaves 3 as well; headerVersionClass 0
    // tells the two apart.
    info.infoState = 3;
    if (headerClass == 0) {
        info.kindText = "???";
        info.creatorText = "???";
        info.headerText.clear();
        info.iconCode = 1;
        return false;
    }
    if (headerClass == 1)
        DecodeForm1(info, path, header);
    else
        DecodeNewerForm(info, headerClass, header);
    return true;
}

// For callers that do not need the raw header: the bytes live only for this call.
bool ReadPatchFileInfo(BPatchFileInfo& info, const BPath& path)
{
    uint8_t header[BinPatchHeader::kSize];
    return ReadPatchFileInfo(info, path, header);
}

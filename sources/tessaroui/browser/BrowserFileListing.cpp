/*
 * Builds the browser's sorted rows for a folder, which may be a real one or one inside a library
 * container. ListFolderEntries and ListSubfolders both collect through listingCollect, which picks
 * the source, drops what is not to be shown and separates folders from files; the callers then
 * sort and append. Files get their kind from ClassifyFile, which goes by extension and also opens
 * some files to look inside. The remaining functions map kinds and codes to numbers and format
 * single values.
 */
#include "tessaroui/browser/BrowserFileListing.h"

#include "engine/patch/LoopFileInfo.h"
#include "formats/files/BFolderIterator.h"
#include "formats/files/BPathFileTypes.h"
#include "formats/files/SampleSidePaths.h"
#include "formats/patch/LegacyPatchReader.h"
#include "gp/TextEncoding.h"
#include "memory/BPoolString.h"
#include "platform/FolderListing.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace {

constexpr int64_t kListingFileTimeOffset = 116444736000000000LL;

bool listingHasWavLoopData(const BPath& path)
{
    LoopFileInfo info;
    ReadWavLoopInfo(path, info);
    // The reader's result is ignored: either slices or a tempo is enough to count as loop data.
    return info.slicesRead || info.tempoRead;
}

bool listingHasAiffLoopData(const BPath& path)
{
    LoopFileInfo info;
    ReadAiffLoopInfo(path, info);
    return info.slicesRead || info.tempoRead;
}

bool listingIsPatchText(const BPath& path)
{
    std::filesystem::path file;
    if (!path.ToFileSystemPath(file)) return false;
    std::ifstream in(file, std::ios::binary);
    uint8_t head[64] = {};
    // A file shorter than 64 bytes makes the read fail but still delivers its bytes; gcount passes
    // on how many there were, and that is 0 for a file that did not open.
    in.read(reinterpret_cast<char*>(head), sizeof(head));
    return DetectTs2ScriptHeader(head, static_cast<size_t>(in.gcount())) != 0;
}

std::string listingDateText(int64_t seconds)
{
    const auto time = static_cast<std::time_t>(seconds);
    std::tm local{};
    // Fails for a time whose year does not fit the structure. The date is otherwise written in the
    // form of the current locale.
    if (localtime_r(&time, &local) == nullptr) return "???";
    char text[64];
    const size_t length = std::strftime(text, sizeof(text), "%x", &local);
    return std::string(text, length);
}

FileListEntry listingEntry(const BPath& folder, const platform::FolderListingEntry& item)
{
    FileListEntry entry;
    std::filesystem::path base;
    // The result can go unchecked because listingCollect has already converted this same folder.
    folder.ToFileSystemPath(base);
    entry.path = BPath::FromFileSystemPath(base / item.name, item.isFolder);
    // Only the shown name is cleaned to valid UTF-8; the path above keeps the raw name, so it
    // still leads to the file.
    entry.name = OV::GP::sanitizeUTF8(item.name);
    entry.size = item.isFolder ? 0 : item.size;
    // Counts in steps of 100 nanoseconds: 2 seconds and 500 nanoseconds give 20000000 + 5, and the
    // offset is then added. The sum is stored as two 32-bit halves.
    const int64_t steps = item.lastWriteSeconds * 10000000 + item.lastWriteNanoseconds / 100 + kListingFileTimeOffset;
    entry.timeHigh = static_cast<uint32_t>(static_cast<uint64_t>(steps) >> 32);
    entry.timeLow = static_cast<uint32_t>(static_cast<uint64_t>(steps));
    entry.dateText = listingDateText(item.lastWriteSeconds);
    return entry;
}

bool listingByName(const FileListEntry& a, const FileListEntry& b)
{
    // Compares bytes, so capitals sort before small letters: "Zebra" comes before "apple".
    return a.name < b.name;
}

// A library container beside plain files is a folder: its path ends in the
// container's element, so that what it holds can be listed.
bool listingContainerFolder(FileListEntry& entry)
{
    // Returns before the entry is changed, so the caller can go on treating it as a plain file.
    if (!IsLibraryContainerFile(entry.path, false)) return false;
    // The name has to be taken before the path is cut back to its folder, because it is then added
    // again as a container element.
    const std::string name = entry.path.GetFileName().ToString();
    entry.path = entry.path.GetFolder();
    entry.path.AddElement(name, kPathMonolith);
    entry.kind = BrowserKind::kFolder;
    entry.size = 0;
    return true;
}

// A folder inside a library container, from the container's directory:
// items have no date, folders no size.
bool listingInsideContainer(const BPath& folder, bool foldersOnly, std::vector<FileListEntry>& folders,
                            std::vector<FileListEntry>& files)
{
    BFolderIterator iterator;
    if (iterator.Start(folder, foldersOnly) != BFolderIterator::kOk) return false;
    // Any result other than kOk ends the loop, and what was collected up to then counts as the
    // listing.
    while (iterator.Next() == BFolderIterator::kOk) {
        FileListEntry entry;
        entry.name = iterator.GetName();
        if (entry.name.empty() || entry.name[0] == '.') continue;
        entry.path = iterator.GetCurrentPath();
        entry.dateText = iterator.GetDateText();
        if (iterator.IsFolder()) {
            entry.kind = BrowserKind::kFolder;
            folders.push_back(std::move(entry));
            continue;
        }
        entry.kind = ClassifyFile(entry.path);
        if (entry.kind == BrowserKind::kNone || entry.kind == BrowserKind::kUnlistedText) continue;
        entry.size = iterator.GetFileSize();
        files.push_back(std::move(entry));
    }
    return true;
}

// Plain folders from the file system, folders inside containers from the
// container.
bool listingCollect(const BPath& folder, bool foldersOnly, std::vector<FileListEntry>& folders,
                    std::vector<FileListEntry>& files)
{
    // Tested first because a folder inside a container is read through the container and not
    // through the file system.
    if (folder.GetType() == BPath::kTypeMonolith) return listingInsideContainer(folder, foldersOnly, folders, files);
    std::filesystem::path base;
    if (!folder.ToFileSystemPath(base)) return false;
    std::vector<platform::FolderListingEntry> items;
    if (!platform::listFolder(base.string(), items)) return false;
    for (const platform::FolderListingEntry& item : items) {
        // Nameless items, links and names starting with a dot are left out, folders and files
        // alike.
        if (item.name.empty() || item.name[0] == '.' || item.isLink) continue;
        FileListEntry entry = listingEntry(folder, item);
        if (item.isFolder) {
            // The samples' side folders: never listed.
            if (item.name == kSampleSideFolderName) continue;
            entry.kind = BrowserKind::kFolder;
            folders.push_back(std::move(entry));
            continue;
        }
        // Comes before the foldersOnly test, so a container also appears when only subfolders are
        // wanted.
        if (listingContainerFolder(entry)) {
            folders.push_back(std::move(entry));
            continue;
        }
        // Leaves before ClassifyFile, which would open WAV, AIFF and text files for nothing.
        if (foldersOnly) continue;
        entry.kind = ClassifyFile(entry.path);
        if (entry.kind == BrowserKind::kNone || entry.kind == BrowserKind::kUnlistedText) continue;
        files.push_back(std::move(entry));
    }
    return true;
}

} // namespace

// Most kinds follow from the extension alone. WAV and AIFF files are also read for loop data and
// TXT files for a patch header, so listing a folder full of them costs a file access for each.
int32_t ClassifyFile(const BPath& path)
{
    const std::string ext = path.GetExtension(true);
    if (ext == "REX" || ext == "RCY" || ext == "RX2") return BrowserKind::kRex;
    if (ext == "ZGR") return BrowserKind::kZgr;
    if (ext == "WAV") return listingHasWavLoopData(path) ? BrowserKind::kLoopWav : BrowserKind::kWav;
    if (ext == "AIF" || ext == "AIFF") return listingHasAiffLoopData(path) ? BrowserKind::kLoopAiff : BrowserKind::kAiff;
    if (ext == "QCW") return BrowserKind::kQcw;
    if (ext == "SND") return BrowserKind::kSnd;
    if (ext == "SD2") return BrowserKind::kSd2;
    if (ext == "QZI") return BrowserKind::kInstrument;
    if (ext == "QZSN") return BrowserKind::kSnapshot;
    if (ext == "QZB") return BrowserKind::kBank;
    if (ext == "QZM") return BrowserKind::kMulti;
    if (ext == "KIT") return BrowserKind::kKit;
    if (ext == "KT2") return BrowserKind::kKit2;
    if (ext == "KT3") return BrowserKind::kKit3;
    if (ext == "TXT") return listingIsPatchText(path) ? BrowserKind::kNone : BrowserKind::kUnlistedText;
    return BrowserKind::kNone;
}

// Looks the code up in ranges whose two ends are both included. Code 33 lies in 32 to 35 and gives
// 19, while 46 falls between 40 to 45 and 47 to 48 and gives the fallback 42.
int32_t ConverterKindForFormat(int32_t code)
{
    struct Range {
        int32_t first;
        int32_t last;
        int32_t kind;
    };
    static constexpr Range kRanges[] = {
        {0, 0, 0},       {29, 29, 57},    {304, 304, 57},  {81, 81, 7},     {198, 199, 7},   {201, 201, 7},
        {218, 218, 7},   {226, 226, 7},   {245, 245, 7},   {10, 10, 19},    {32, 35, 19},    {38, 38, 19},
        {207, 208, 19},  {223, 224, 19},  {232, 233, 19},  {9, 9, 20},      {11, 11, 20},    {40, 45, 20},
        {47, 48, 20},    {209, 210, 20},  {222, 222, 20},  {276, 277, 20},  {14, 14, 21},    {26, 26, 21},
        {60, 63, 21},    {65, 69, 21},    {211, 211, 21},  {264, 265, 21},  {30, 30, 22},    {192, 197, 22},
        {220, 220, 22},  {227, 227, 23},  {345, 345, 24},  {285, 285, 25},  {200, 200, 26},  {259, 259, 26},
        {202, 202, 27},  {242, 242, 27},  {281, 281, 28},  {206, 206, 29},  {243, 244, 29},  {212, 212, 30},
        {241, 241, 30},  {291, 298, 31},  {278, 278, 32},  {270, 270, 33},  {275, 275, 33},  {290, 290, 33},
        {351, 351, 33},  {221, 221, 34},  {267, 269, 35},  {8, 8, 36},      {239, 239, 36},  {326, 326, 36},
        {235, 236, 37},  {279, 280, 37},  {361, 363, 37},  {225, 225, 39},  {251, 251, 40},  {263, 263, 41},
    };
    // The table is grouped by resulting kind and not sorted by code, so it is searched from the
    // front; a binary search would miss entries.
    for (const Range& range : kRanges)
        if (code >= range.first && code <= range.last) return range.kind;
    return 42;
}

int32_t RowIconForKind(int32_t kind)
{
    // Kinds 2 to 6 share one icon. A kind without a case of its own, such as 8, gets 9.
    if (kind >= 2 && kind <= 6) return 0;
    switch (kind) {
    case 7: return 4;
    case 17: return 1;
    case 48: return 16;
    case 51: return 2;
    case 54: return 5;
    case 57: return 6;
    case 58: return 7;
    default: return 9;
    }
}

bool IsBrowserSampleKind(int32_t kind)
{
    // Kinds 9 and 10 are no samples, and the loop kinds 11 to 14 are. The test relies on the
    // numbering of BrowserKind, so a new or moved kind has to be checked against these ranges.
    return (kind >= 2 && kind <= 8) || (kind >= 11 && kind <= 14);
}

bool IsLoopKind(int32_t kind)
{
    return kind >= 11 && kind <= 14;
}

// Appends to `out` without clearing it. When the folder cannot be listed, both `out` and
// `withTempo` keep their old values.
bool ListFolderEntries(const BPath& folder, bool filesBeforeFolders, std::vector<FileListEntry>& out,
                       bool& withTempo)
{
    std::vector<FileListEntry> folders;
    std::vector<FileListEntry> files;
    files.reserve(2000);
    if (!listingCollect(folder, false, folders, files)) return false;
    // The file system hands entries in no order.
    std::sort(folders.begin(), folders.end(), listingByName);
    // Folders and files are sorted apart, so the two groups stay whole in either order.
    std::sort(files.begin(), files.end(), listingByName);
    // Counts files and not folders; a folder with exactly kTempoFileLimit files still gets true.
    withTempo = static_cast<int32_t>(files.size()) <= kTempoFileLimit;
    // References, so choosing the order copies neither list; the entries are moved out below.
    auto& first = filesBeforeFolders ? files : folders;
    auto& second = filesBeforeFolders ? folders : files;
    for (auto& entry : first) out.push_back(std::move(entry));
    for (auto& entry : second) out.push_back(std::move(entry));
    return true;
}

bool ListSubfolders(const BPath& folder, std::vector<FileListEntry>& out)
{
    std::vector<FileListEntry> folders;
    std::vector<FileListEntry> files;
    // The collector needs a list for files too, but whatever lands in it is dropped here.
    if (!listingCollect(folder, true, folders, files)) return false;
    std::sort(folders.begin(), folders.end(), listingByName);
    for (auto& entry : folders) out.push_back(std::move(entry));
    return true;
}

double ReadLoopTempo(const BPath& path)
{
    LoopFileInfo info;
    // No loop information, no tempo in it and a tempo of zero or less all give 0, so callers have
    // one value to test for.
    if (ReadLoopFileInfo(path, info) == kLoopFileNone || !info.tempoRead) return 0;
    return info.tempo > 0 ? info.tempo : 0;
}

std::string FormatListSize(uint64_t size)
{
    // Size 0 shows as blank; folders carry that size, so their rows have no size text, and neither
    // do empty files.
    if (size == 0) return {};
    BPoolString text;
    text.FormatByteSize(static_cast<double>(size));
    return text.c_str();
}

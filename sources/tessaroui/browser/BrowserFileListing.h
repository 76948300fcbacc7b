#pragma once
// What the file browser lists of a folder: the kind of every file by its
// extension (and, for sample and text files, by a look inside), the rows in
// the order they are shown, and the icons and texts of the rows.

#include "formats/files/BPath.h"

#include <cstdint>
#include <string>
#include <vector>

namespace BrowserKind {
constexpr int32_t kNone = 0;
constexpr int32_t kWav = 2;
constexpr int32_t kSnd = 3;
constexpr int32_t kAiff = 4;
constexpr int32_t kSd2 = 5;
constexpr int32_t kQcw = 6;
constexpr int32_t kForeignItem = 7;
constexpr int32_t kRex = 11;
constexpr int32_t kZgr = 12;
constexpr int32_t kLoopWav = 13;
constexpr int32_t kLoopAiff = 14;
constexpr int32_t kInstrument = 17;
constexpr int32_t kKit = 41;
constexpr int32_t kKit2 = 44;
constexpr int32_t kKit3 = 45;
constexpr int32_t kSnapshot = 48;
constexpr int32_t kMulti = 51;
constexpr int32_t kBank = 54;
constexpr int32_t kFolder = 57;
constexpr int32_t kMarkedFolder = 58;
// A text file that is no patch text: never listed.
constexpr int32_t kUnlistedText = 60;
} // namespace BrowserKind

// Folders holding at most this many listed files show loop tempos at once.
inline constexpr int32_t kTempoFileLimit = 10;

struct FileListEntry {
    BPath path;
    std::string name; // shown (lossy UTF-8 of the bytes)
    int32_t kind = 0;
    uint64_t size = 0;
    uint32_t timeHigh = 0;
    uint32_t timeLow = 0;
    std::string dateText; // "???" when the time is not known
};

int32_t ClassifyFile(const BPath& path);
int32_t ConverterKindForFormat(int32_t code);
// The frame of the list's icon strip; the ".." row has 8.
int32_t RowIconForKind(int32_t kind);
inline constexpr int32_t kUpRowIcon = 8;
bool IsBrowserSampleKind(int32_t kind);
bool IsLoopKind(int32_t kind);

// One level of a folder in display order: folders and files sorted by name
// each, files first unless filesBeforeFolders is off. Library containers are
// folders, and a folder inside one is listed from its directory. Dot entries,
// links, "__OV_SMPL_ADD__", kind 0 and unlisted texts are left out. False
// when the folder cannot be read (nothing added).
bool ListFolderEntries(const BPath& folder, bool filesBeforeFolders, std::vector<FileListEntry>& out,
                       bool& withTempo);
// The sub-folders the tree shows under a folder, library containers among
// them, sorted by name.
bool ListSubfolders(const BPath& folder, std::vector<FileListEntry>& out);

// The loop tempo of kinds 11 to 14, 0 when the file states none.
double ReadLoopTempo(const BPath& path);
// "%.2f GB", "%.2f MB", "%.2f kB" or the plain number; empty for 0.
std::string FormatListSize(uint64_t size);

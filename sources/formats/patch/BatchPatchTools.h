#pragma once
// Whole folders of instruments, banks and multis at once: consolidated into
// another folder with every file they refer to (compressed or not), or
// re-saved in place in the current format. Both use the rack as scratch
// space; what the user had in it is put aside before and loaded back after.
// UI thread; message boxes go through the general message box.

#include "formats/files/BPath.h"

#include <cstdint>
#include <cstdio>
#include <vector>

class BEngine;

namespace BatchTools {

// Results of BatchCompressConsolidate.
constexpr int32_t kCollectOk = 0;
constexpr int32_t kCollectErrors = 1;
constexpr int32_t kCollectAborted = 2;
// Results of BatchResavePatches.
constexpr int32_t kResaveMissingSamples = 1;
constexpr int32_t kResaveStopped = 2;
constexpr int32_t kResaveDone = 3;

// Every patch below `source` saved below `destination` with copies of its
// samples and wallpapers; a line per file in the log (may be null).
int32_t BatchCompressConsolidate(BEngine& engine, const BPath& source, const BPath& destination, bool compress,
                                 bool mirrorFolders, std::FILE* log);

// Every patch of `files` (all below `folder` when empty) loaded and saved in
// place. Unless `skipCheck`, nothing is saved when a referenced sample is
// missing (its paths go to `missing` when given). A failed load or save asks
// whether to go on; Cancel stops.
int32_t BatchResavePatches(BEngine& engine, const BPath& folder, bool compress, std::vector<BPath> files,
                           bool skipCheck, std::vector<BPath>* missing = nullptr);

// The user's frame around the consolidation: the destination made, a dated
// log written there, the outcome told with the offer to open the log.
int32_t BatchCollectSamples(BEngine& engine, const BPath& source, const BPath& destination, bool compress,
                            bool mirrorFolders);
// The log's name for a local time: "log_2026-12-30--21-05-09.txt".
std::string BatchLogFileName(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);

} // namespace BatchTools

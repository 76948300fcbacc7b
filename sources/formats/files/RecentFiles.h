#pragma once
// The process-wide list of recently used files, most recent first, filled from
// and written to the settings. Any thread: a load or save on a worker adds to
// it while the UI thread reads it.

#include "formats/files/BPath.h"

#include <optional>

constexpr int32_t kMaxRecentFiles = 20;

// Moves a path already in the list (compared with letter case) to the front, or
// puts a new one in front and drops the oldest when the list is full. The
// settings' recent-file texts follow.
void AddToRecentFiles(BPath path);
int32_t GetRecentFileCount();
// A copy of the entry; none when out of range.
std::optional<BPath> GetRecentFile(int32_t index);
// Replaces the list (settings load); entries beyond the limit and empty paths
// are dropped.
void SetRecentFiles(const BPath* paths, int32_t count);
void ClearRecentFiles();

// Empties the process-wide paths of this layer at exit, after the settings were
// saved: the recent files, the path values of the settings and both lists of
// sound-database folders.
void ClearProcessPaths();

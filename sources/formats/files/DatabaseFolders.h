#pragma once
// The custom sound-database folders are held twice: the configured list in the
// settings (written back at exit, where other parts add folders) and the active
// list the sound database searches. The active list is a parsed copy, so that a
// search does not parse texts again. Both belong to the UI thread.

#include "formats/files/BPath.h"

#include <vector>

// The active list becomes a copy of the configured list; an entry whose text
// cannot be read stays in the list as an empty path, so that indexes agree.
void ApplyDatabaseFolders();
const std::vector<BPath>& GetActiveDatabaseFolders();
void ClearActiveDatabaseFolders();
// Appends the folder to the configured list (unless it holds it already) and
// makes that list the active one.
void AddDatabaseFolder(const BPath& folder);
// Removes the configured folder at the index (the later ones move up) and
// makes that list the active one; nothing for an index outside the list.
void RemoveDatabaseFolder(size_t index);

// Has the sound database import the file again after it was written or loaded
// (with the flag, only when it lies in a database folder); nothing while no
// database runs.
void UpdateInDatabase(const BPath& path, bool onlyInsideDatabaseFolders);
// The database installs its import while it runs; null removes it. Any thread.
using DatabaseFileUpdater = void (*)(const BPath& path, bool onlyInsideDatabaseFolders);
void SetDatabaseFileUpdater(DatabaseFileUpdater updater);

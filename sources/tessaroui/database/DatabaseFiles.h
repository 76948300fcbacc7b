#pragma once
// What other parts of the application ask of the sound database about files:
// re-importing a file just written, and the folders in which the database
// knows a file of a given name.

#include <vector>

class BPath;

// Nothing when the database is not ready or read-only, or, with
// onlyInsideDatabaseFolders, when the file lies in none of them. Runs at once
// when the database's thread is idle under a watching view, else as a job.
void UpdateFileInDatabase(const BPath& path, bool onlyInsideDatabaseFolders);
// The folders of the items of that type whose "Name" equals the path's first
// element, ignoring case; in the order of the items.
void FindDatabaseFilesByName(const char* typeName, const BPath& path, std::vector<BPath>& folders);
void FindMonolithsInDatabase(const BPath& path, std::vector<BPath>& folders);
void FindSamplesInDatabase(const BPath& path, std::vector<BPath>& folders);

#pragma once
// The application's side of the attribute database: where its files live, the
// open at start-up on the database's thread, the close at exit, the rebuild,
// the ready flag every user tests, and the folder placeholders that stored
// locations begin with so that they survive a move of the content.

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

namespace OV::UIA {
class ProgressIndicator;
}

// "<XDG data folder>/Tessaro/Db" and the database file in it.
std::string GetDatabaseFolder();
std::string GetDatabaseFilePath();
// "<shared data folder>/Tessaro/Database".
std::string GetFactoryDatabaseFolder();

// Makes the thread when none exists, counts a user, prepares the folders and
// names the database for its first use (asynchronous: whichever thread uses
// it first opens it) or opens it at once.
void InitDatabase(bool asynchronous);
bool OpenDatabase(const std::string& databaseFile, const std::string& factoryFolder, const std::string& databaseFolder);
// The last user ends the thread (a running job gets a bounded wait) and
// closes the database, which writes what is pending.
void ReleaseDatabase();
// Closes, deletes and makes the database anew, at once; the user count stays.
void RebuildDatabase();
void CommitDatabaseIfReady();
bool IsDatabaseReady();
// True when not ready.
bool IsDatabaseReadOnly();
int32_t DatabaseUserCount();

// What the open has to tell the user (a damaged file moved aside); the default
// shows a message box on the UI thread.
void SetDatabaseNoticeHandler(std::function<void(const std::string&)> handler);
// Tells the user through that handler.
void TellDatabaseUser(const std::string& text);

// Folder placeholders: folder file-URL text -> placeholder, and the folders of
// the installed libraries -> "librarydir".
struct PathPlaceholderMaps {
    std::map<std::string, std::string> placeholders;
    std::map<std::string, std::string> libraryFolders;
};
// The key of a folder: its file-URL text without a trailing "/".
std::string PlaceholderKeyOfFolder(const std::string& folderPath);
void InstallPathPlaceholders(PathPlaceholderMaps maps);
// Fills the maps from the application's folders and libraries and installs them.
void SetupPathPlaceholders();
// The placeholder of the outermost known folder holding the path, and the rest
// of its file-URL text (beginning "/"); false, with the whole URL as the rest,
// when no folder holds it.
bool SplitPathPlaceholder(const std::string& path, std::string& placeholder, std::string& rest);
// The path of a placeholder and rest. False for an unknown placeholder, for a
// rest that climbs out of its folder (".."), and when the text is no path.
bool ResolvePathPlaceholder(const std::string& placeholder, const std::string& rest, std::string& path);
// Once the application is up: posts the library check and the scan of the
// database folders to the database's thread. When the check finds a library
// due, the database's thread waits while the UI thread runs the import step.
void StartDatabaseLibrarySync();
// Told, on the database's thread, how many files the scan found.
using DatabaseScanDone = std::function<void(uint32_t found)>;
// Searches the configured database folders (and the presets folders unless
// skipped) on the database's thread, importing the files that changed;
// nothing when the database is read-only. The exit ends it after its slice. filesPerSlice bounds
// a slice by files too (0: by time alone). False when there is no thread.
// onlyWhenChanged: nothing, the database left closed, when the files the
// search would find are those of the last whole scan (their fingerprint is
// kept beside the database), or when there is no database file and no file.
bool StartDatabaseScan(bool skipBaseFolders = false, DatabaseScanDone done = {}, uint32_t filesPerSlice = 0,
                       bool onlyWhenChanged = false);
// The file beside the database that keeps the last whole scan's fingerprint.
std::string GetScanFingerprintPath();
// The library check (on the database's thread): installs the placeholders and
// marks a pending import when a library's pre-built database is due.
void SyncDatabaseLibraries();
bool IsCacheImportPending();
void ClearCacheImportPending();
// The import step, on the UI thread: the factory and demo dumps that changed,
// then the pre-built database of every installed library that is due (the
// user's own library last), each library's folder added to the database
// folders. Nothing when the database is read-only.
void ImportLibraryDatabases(OV::UIA::ProgressIndicator* indicator);
// Makes the progress display of a database job on the program's window, with
// or without a switch that cancels the job; the window installs it while it
// is open. Without one the jobs run unseen. UI thread.
// The cancel is what the display's cancel switch does; empty: no switch.
using DatabaseJobDisplay = std::function<std::unique_ptr<OV::UIA::ProgressIndicator>(std::function<void()> cancel)>;
void SetDatabaseJobDisplay(DatabaseJobDisplay display);
// The installed display of a job; null without one.
std::unique_ptr<OV::UIA::ProgressIndicator> MakeDatabaseJobDisplay(std::function<void()> cancel);
// The start-up's import step, on the UI thread: ImportLibraryDatabases with
// the job display (no cancel switch) when there is one.
void RunLibraryDatabaseImport();
// How many of those steps ran in this process: the database tab reads its
// columns and results again when the count moved. Any thread.
uint32_t LibraryDatabaseImportCount();
// Writes the database's sound information of the items into their patch
// files with the job display (no cancel switch), then commits the database.
// False, doing nothing, for no items. UI thread.
bool SaveItemsToPatchFiles(const std::list<int32_t>& items);

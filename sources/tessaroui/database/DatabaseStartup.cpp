/*
 * Opens, rebuilds, scans and closes the attribute database, and translates stored locations
 * between real paths and folder placeholders. InitDatabase counts a user, installs the path hooks
 * and either opens the file at once or names it for its first use; a successful open ends in
 * afterOpen both ways. ReleaseDatabase closes the database when the last user goes. At start-up
 * StartDatabaseLibrarySync posts the library check, which may hand an import step to the UI
 * thread, and then the folder scan. The threads share the atomic flags and counters below, while
 * the placeholder maps have a lock.
 */
#include "tessaroui/database/DatabaseStartup.h"

#include "tessaroui/database/DatabaseFileSearch.h"
#include "tessaroui/database/DatabaseFiles.h"
#include "tessaroui/database/DatabaseFileTypeProxies.h"
#include "tessaroui/database/DatabaseJobs.h"
#include "tessaroui/database/MaintenanceJobs.h"

#include "formats/files/BLibraryInfo.h"
#include "formats/files/ContentFolders.h"
#include "formats/files/DatabaseFolders.h"
#include "tessaroui/database/ImportCacheFilesJob.h"
#include "tslibs/attributedb/CacheFiles.h"
#include "formats/files/LibraryFolders.h"
#include "gp/FileURL.h"
#include "gp/MessageBox.h"
#include "platform/KnownFolders.h"
#include "tslibs/attributedb/Database.h"
#include "tslibs/attributedb/DatabaseSetStore.h"
#include "tslibs/attributedb/Importer.h"
#include "tslibs/soundconverter/AttributeDefinitions.h"
#include "tslibs/soundconverter/LegacyVocabularies.h"
#include "uia/InvokeInGuiThread.h"
#include "uia/ProgressIndicator.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>

namespace {

constexpr const char* kProductName = "Tessaro";
constexpr const char* kOldDatabaseFileName = "tessarodb";
constexpr const char* kLibraryPlaceholder = "librarydir";

// True also while the file is still waiting for its first use, so it does not mean that the file
// is open.
std::atomic<bool> databaseReady{false};
std::atomic<bool> cacheImportPending{false};
std::atomic<int32_t> databaseUsers{0};
// Stops a scan between two slices. Set by the last release and cleared by each new scan.
std::atomic<bool> scanCancelled{false};
std::atomic<uint32_t> libraryImports{0};
std::function<void(const std::string&)> noticeHandler;
DatabaseJobDisplay jobDisplay; // UI thread

// Guards installedPlaceholders, which the path hooks may read on whichever thread uses the
// database while a library check replaces it.
std::mutex placeholderLock;
PathPlaceholderMaps installedPlaceholders;

// Empty text is dropped here, so callers can pass a report's message without testing it. A
// handler, when set, runs on the calling thread; the message box goes to the UI thread.
void tellUser(const std::string& text)
{
    if (text.empty())
        return;
    if (noticeHandler) {
        noticeHandler(text);
        return;
    }
    OV::UIA::InvokeInGuiThread::Invoke(
        [text] {
            OV::GP::showMessageBox(text.data(), text.size(), OV::GP::kButtonsOK, OV::GP::kButtonOK,
                                   OV::GP::kIconWarning, nullptr);
        },
        false);
}

bool keyHolds(const std::string& key, const std::string& url)
{
    return !key.empty() && url.compare(0, key.size(), key) == 0 && (url.size() == key.size() || url[key.size()] == '/');
}

std::string folderText(const BPath& folder)
{
    if (folder.IsEmpty())
        return {};
    std::filesystem::path path;
    return folder.ToFileSystemPath(path) ? path.string() : std::string();
}

// Reads the first line without its line end, which matches how the scan writes the fingerprint. A
// file that cannot be read gives empty text.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string text;
    std::getline(in, text);
    return text;
}

// What follows a successful open, on the thread that opened it.
void afterOpen(const OV::DB::OpenReport& report, const std::string& factoryFolder, const std::string& databaseFolder)
{
    tellUser(report.message);
    // A new file (a first start, a rebuild, a damaged one moved aside) holds
    // nothing the last scan found.
    if (report.isNew) {
        std::error_code error;
        std::filesystem::remove(GetScanFingerprintPath(), error);
    }
    // The definitions read their sets from the database just opened; the
    // vocabularies of old documents follow them.
    OV::DB::AttributeDefinitions& definitions = OV::DB::attributeDefinitions();
    definitions.setStore(&OV::DB::databaseSetStore());
    definitions.setFolders(factoryFolder, databaseFolder);
    definitions.loadAttributeDefinitions();
    OV::SND::buildLegacyVocabularies();
}

} // namespace

std::string GetScanFingerprintPath()
{
    const std::string folder = GetDatabaseFolder();
    return folder.empty() ? std::string() : folder + "/scan-fingerprint";
}

std::string GetDatabaseFolder()
{
    const auto data = platform::knownFolderPath(platform::KnownFolder::kLocalData);
    return data ? *data + "/Tessaro/Db" : std::string();
}

std::string GetDatabaseFilePath()
{
    const std::string folder = GetDatabaseFolder();
    return folder.empty() ? std::string() : folder + "/" + OV::DB::kDatabaseFileName;
}

std::string GetFactoryDatabaseFolder()
{
    const auto shared = platform::knownFolderPath(platform::KnownFolder::kSharedData);
    return shared ? *shared + "/Tessaro/Database" : std::string();
}

void SetDatabaseNoticeHandler(std::function<void(const std::string&)> handler) { noticeHandler = std::move(handler); }

void TellDatabaseUser(const std::string& text) { tellUser(text); }

bool OpenDatabase(const std::string& databaseFile, const std::string& factoryFolder, const std::string& databaseFolder)
{
    bool isNew = false;
    const bool opened = OV::DB::initialize(kProductName, databaseFile, factoryFolder, databaseFolder, isNew);
    const OV::DB::OpenReport report = OV::DB::lastOpenReport();
    if (!opened) {
        tellUser("The sound database could not be opened: \"" + databaseFile + "\".");
        return false;
    }
    afterOpen(report, factoryFolder, databaseFolder);
    return true;
}

// Each call counts one user and needs one ReleaseDatabase to match it.
void InitDatabase(bool asynchronous)
{
    if (DatabaseThread() == nullptr)
        CreateDatabaseThread();
    ++databaseUsers;
    const std::string folder = GetDatabaseFolder();
    std::error_code error;
    if (!folder.empty())
        std::filesystem::create_directories(folder, error);
    const std::string file = GetDatabaseFilePath();
    const std::string oldFile = folder + "/" + kOldDatabaseFileName;
    // A database under the old name is taken over by copying it, and only while no file has the
    // new name. The old file stays where it is.
    if (!folder.empty() && !std::filesystem::exists(file, error) && std::filesystem::exists(oldFile, error))
        std::filesystem::copy_file(oldFile, file, std::filesystem::copy_options::none, error);
    const std::string factory = GetFactoryDatabaseFolder();
    // Before other threads use the database: the hooks take no lock of their own.
    OV::DB::setPathTranslation(
        [](const std::string& path, std::string& root, std::string& rest) {
            return SplitPathPlaceholder(path, root, rest);
        },
        [](const std::string& root, const std::string& rest, std::string& path) {
            return ResolvePathPlaceholder(root, rest, path);
        });
    RegisterDatabaseFileTypeProxies();
    SetDatabaseFileUpdater(&UpdateFileInDatabase);
    if (asynchronous) {
        // Opened by its first user: a start that asks nothing of it leaves
        // the file and the database library untouched. Ready once the jobs
        // before this one have run, as an open there would be.
        PostDatabaseJob([file, factory, folder] {
            OV::DB::initializeOnFirstUse(kProductName, file, factory, folder, [file, factory, folder](bool opened) {
                const OV::DB::OpenReport report = OV::DB::lastOpenReport();
                if (!opened) {
                    // The flag was set before the file was opened; a failed first use takes it
                    // back, and IsDatabaseReady() is false from then on.
                    databaseReady = false;
                    tellUser("The sound database could not be opened: \"" + file + "\".");
                    return;
                }
                afterOpen(report, factory, folder);
            });
            databaseReady = true;
        });
    } else {
        OpenDatabase(file, factory, folder);
        databaseReady = OV::DB::isOpen();
    }
}

void ReleaseDatabase()
{
    // A release without a matching init does nothing, so the count does not go below zero.
    if (databaseUsers <= 0)
        return;
    if (--databaseUsers > 0)
        return;
    // The order matters: the flag lets a running scan end after its slice, the thread is ended
    // next, and the database is closed after that, when the thread's jobs should no longer be
    // using it.
    scanCancelled = true;
    SetDatabaseFileUpdater(nullptr);
    DestroyDatabaseThread();
    databaseReady = false;
    OV::DB::shutdown();
}

// The database is closed before its files are removed, and runs again only through InitDatabase,
// which also installs the hooks anew.
void RebuildDatabase()
{
    OV::DB::shutdown();
    databaseReady = false;
    const std::string folder = GetDatabaseFolder();
    std::error_code error;
    std::filesystem::remove(GetDatabaseFilePath(), error);
    // Left in place, the old file would be copied back by InitDatabase and the rebuilt database
    // would not start empty.
    std::filesystem::remove(folder + "/" + kOldDatabaseFileName, error);
    std::filesystem::remove(GetScanFingerprintPath(), error);
    InitDatabase(false);
    // InitDatabase counted a user that does not exist: with one user the count goes from 1 to 2
    // and back to 1 here.
    --databaseUsers;
}

void CommitDatabaseIfReady()
{
    // A database not opened yet has nothing to write.
    if (databaseReady && OV::DB::isOpen())
        OV::DB::Database::instance().commit();
}

// An open that is still due counts as ready, because the first use will carry it out.
bool IsDatabaseReady() { return databaseReady && (OV::DB::isOpen() || OV::DB::opensOnFirstUse()); }

// The ready flag is tested first, so the database instance is not touched before it is set.
bool IsDatabaseReadOnly() { return !databaseReady || OV::DB::Database::instance().isReadOnly(); }

int32_t DatabaseUserCount() { return databaseUsers; }

std::string PlaceholderKeyOfFolder(const std::string& folderPath)
{
    std::string key = OV::GP::pathTextToFileURL(folderPath);
    while (!key.empty() && key.back() == '/' && key.size() > std::string("file:///").size())
        key.pop_back();
    return key;
}

void InstallPathPlaceholders(PathPlaceholderMaps maps)
{
    std::lock_guard lock(placeholderLock);
    installedPlaceholders = std::move(maps);
}

// The maps are built in a local copy, without the lock, and then swapped in as a whole, so a
// translation sees either the old set or the new one. When two folders give the same key, the name
// added last stays.
void SetupPathPlaceholders()
{
    PathPlaceholderMaps maps;
    auto add = [&](const std::string& folder, const char* placeholder) {
        const std::string key = PlaceholderKeyOfFolder(folder);
        if (!key.empty())
            maps.placeholders[key] = placeholder;
    };
    add(folderText(GetCommonPresetsFolder()), "presetsdir");
    add(GetFactoryDatabaseFolder(), "databasedir");
    if (const BLibraryInfo* own = BLibraryInfo::Find(0, 0))
        add(folderText(own->GetContentFolder()), "tessarolibdir");
    add(folderText(GetDemoContentFolder()), "tessarodemolibdir");
    for (const auto& library : ListLibraries()) {
        // Libraries with id 0 get no entry here; the user's own library was added above under its
        // own name.
        if (library == nullptr || library->GetLibraryId() == 0)
            continue;
        const std::string key = PlaceholderKeyOfFolder(folderText(library->GetContentFolder()));
        if (!key.empty())
            maps.libraryFolders[key] = kLibraryPlaceholder;
    }
    InstallPathPlaceholders(std::move(maps));
}

bool SplitPathPlaceholder(const std::string& path, std::string& placeholder, std::string& rest)
{
    const std::string url = OV::GP::pathTextToFileURL(path);
    placeholder.clear();
    rest = url;
    std::lock_guard lock(placeholderLock);
    // The named folders are searched completely before the library folders, so a match among them
    // wins even when a library folder also holds the path.
    for (const auto* map : {&installedPlaceholders.placeholders, &installedPlaceholders.libraryFolders}) {
        // Keys in order: a folder sorts before the folders inside it, so the outermost wins.
        for (const auto& [key, name] : *map) {
            if (keyHolds(key, url)) {
                placeholder = name;
                rest = url.substr(key.size());
                return true;
            }
        }
    }
    return false;
}

bool ResolvePathPlaceholder(const std::string& placeholder, const std::string& rest, std::string& path)
{
    // Tested ahead of both branches, so it also covers a whole URL that comes without a
    // placeholder.
    if (OV::GP::urlTextClimbsOut(rest))
        return false;
    // This is the form SplitPathPlaceholder gives for a path in no known folder: the rest is the
    // whole URL.
    if (placeholder.empty())
        return OV::GP::fileURLToPath(rest, path);
    std::lock_guard lock(placeholderLock);
    for (const auto& [key, name] : installedPlaceholders.placeholders) {
        if (name != placeholder)
            continue;
        std::string url = key;
        if (!rest.empty() && rest.front() != '/')
            url += '/';
        url += rest;
        return OV::GP::fileURLToPath(url, path);
    }
    return false;
}

void StartDatabaseLibrarySync()
{
    PostDatabaseJob([] {
        SyncDatabaseLibraries();
        // The import step belongs to the UI thread (its jobs, the database
        // folders). This thread waits for it, so the scan posted below and
        // every other database job run only once the libraries are in. A
        // step the UI thread's queue drops unrun (at exit) ends the wait too.
        if (!cacheImportPending.exchange(false))
            return;
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> imported = done->get_future();
        OV::UIA::InvokeInGuiThread::Invoke(
            [done] {
                RunLibraryDatabaseImport();
                done->set_value();
            },
            false);
        imported.wait();
    });
    // Posted after the check, so it runs behind it on the database's thread.
    StartDatabaseScan(false, {}, 0, true);
}

bool StartDatabaseScan(bool skipBaseFolders, DatabaseScanDone done, uint32_t filesPerSlice, bool onlyWhenChanged)
{
    if (DatabaseThread() == nullptr)
        return false;
    // Done on the calling thread, before the search object is made and the job posted.
    RefreshDatabaseSearchFolders();
    auto search = std::make_shared<DatabaseFileSearch>(skipBaseFolders);
    search->setFilesPerSlice(filesPerSlice);
    auto finished = std::make_shared<DatabaseScanDone>(std::move(done));
    // A cancel left from an earlier release would otherwise end this scan before its first slice.
    scanCancelled = false;
    // One job for the whole scan: the worker never looks the thread up, which
    // the UI thread may be ending; the exit stops it between slices.
    PostDatabaseJob([search, finished, onlyWhenChanged] {
        uint32_t found = 0;
        // Taken before the search: a file that changes while it runs is
        // searched again at the next start.
        uint32_t files = 0;
        const std::string print = onlyWhenChanged ? search->fingerprint(files) : std::string();
        const std::string printFile = GetScanFingerprintPath();
        std::error_code error;
        const bool hasFile = std::filesystem::exists(GetDatabaseFilePath(), error);
        // With a database file, the saved fingerprint must equal the new one. Without one, only an
        // empty search counts as unchanged: no file found leaves the database unmade, three files
        // found start the scan. A scan not limited to changes computes no fingerprint and goes
        // ahead.
        const bool unchanged = onlyWhenChanged && (hasFile ? readText(printFile) == print : files == 0);
        // The order keeps the database closed when nothing changed: the read-only test reaches the
        // database instance, so it must come after the fingerprint test.
        if (!unchanged && IsDatabaseReady() && !IsDatabaseReadOnly() && search->start()) {
            while (!scanCancelled && search->step()) {
            }
            found = search->total() + search->found();
            // What the scan found survives a crash of the program from here on.
            CommitDatabaseIfReady();
            // Written only after a scan that was not cancelled, and after the commit. If the scan
            // is cut short, the old fingerprint stays and the next start searches again.
            if (onlyWhenChanged && !scanCancelled && !printFile.empty())
                std::ofstream(printFile, std::ios::binary | std::ios::trunc) << print << '\n';
        }
        // Told even when the scan was skipped or could not start, with a count of 0.
        if (*finished)
            (*finished)(found);
    });
    return true;
}

// Only raises the flag and imports nothing. One library that is due is enough to stop the loop,
// because the import step goes through all of them itself.
void SyncDatabaseLibraries()
{
    SetupPathPlaceholders();
    for (const auto& library : ListLibraries()) {
        if (library != nullptr && library->GetLibraryId() != 0 && library->NeedsDbCacheImport()) {
            cacheImportPending = true;
            break;
        }
    }
    if (OV::DB::cachesOutdated(OV::DB::kFactoryCacheKind))
        cacheImportPending = true;
    OV::DB::CacheFileList demo;
    // The demo dumps count only when they could be collected and differ from the manifests.
    if (CollectDemoContentCaches(demo) && demo.compareWithManifests(OV::DB::kFactoryCacheKind))
        cacheImportPending = true;
}

bool IsCacheImportPending() { return cacheImportPending; }

void ClearCacheImportPending() { cacheImportPending = false; }

// The indicator may be null, as it is when no display is installed.
void ImportLibraryDatabases(OV::UIA::ProgressIndicator* indicator)
{
    // Covers a database that is not ready too, since that counts as read-only.
    if (IsDatabaseReadOnly())
        return;
    {
        ImportCacheFilesJob job(indicator);
        // A dialog runs the job on its own ticks to the end while it is up;
        // its last step wrote the manifest, which a step more writes again.
        if (job.start() && job.running()) {
            while (job.step())
                job.update();
            job.notifyFinished();
        }
    }
    for (const auto& library : ListLibraries()) {
        if (library != nullptr && library->GetLibraryId() != 0 && library->NeedsDbCacheImport())
            library->ImportDbCache(true);
    }
    if (const BLibraryInfo* own = BLibraryInfo::Find(0, 0); own != nullptr && own->NeedsDbCacheImport())
        own->ImportDbCache(true);
    // One commit at the end covers the dumps and the libraries together.
    OV::DB::Database::instance().commit();
}

void SetDatabaseJobDisplay(DatabaseJobDisplay display) { jobDisplay = std::move(display); }

// Without an installed display the cancel function is dropped, and the job cannot be cancelled
// through it.
std::unique_ptr<OV::UIA::ProgressIndicator> MakeDatabaseJobDisplay(std::function<void()> cancel)
{
    return jobDisplay ? jobDisplay(std::move(cancel)) : nullptr;
}

void RunLibraryDatabaseImport()
{
    const std::unique_ptr<OV::UIA::ProgressIndicator> display = MakeDatabaseJobDisplay({});
    ImportLibraryDatabases(display.get());
    // Counted after the import, so whoever sees the new count reads the database with the import
    // done. A step that found the database read-only is counted as well.
    ++libraryImports;
}

uint32_t LibraryDatabaseImportCount() { return libraryImports; }

// True tells only that there were items; it is returned even when the job does not start.
bool SaveItemsToPatchFiles(const std::list<int32_t>& items)
{
    if (items.empty())
        return false;
    const std::unique_ptr<OV::UIA::ProgressIndicator> display = MakeDatabaseJobDisplay({});
    {
        SaveTessaroFilesJob job(display.get(), items);
        // A job that is no longer running after its start has already been run to its end by a
        // dialog, so it is not stepped again.
        if (job.start() && job.running()) {
            while (job.step())
                job.update();
            job.notifyFinished();
        }
    }
    CommitDatabaseIfReady();
    return true;
}

#pragma once
// The registry's process-wide engine: its settings keys, its folders and its
// log. Reached through `instance`; the lookups may run on any registry thread.

#include "gp/FilePath.h"
#include "productregistry/RegistryLog.h"

#include <cstdint>
#include <string>

namespace OV::VT3 {

// The kinds `Engine::getPath` answers.
enum PathKind : int32_t {
    kPathInstallFolder = 0,
    kPathConfFolder = 1,
    kPathSharedFolder = 2,
    kPathSharedFolderX86 = 3,
    kPathUserDataFolder = 4,
    kPathDownloadFolder = 5,
    kPathLogFile = 6,
    kPathProductsDatabase = 7,
    kPathMakerSharedFolder = 8,
    kPathMakerSharedFolderX86 = 9,
    kPathTempFolder = 10,
    kPathInstallerFolder = 11,
};

class Engine : public SupportsLogging {
public:
    static Engine& instance();

    // The path is emptied first; false (after its message) when the kind's
    // source is unavailable.
    bool getPath(int32_t kind, GP::FilePath& path);
    // "pal.db" beside the products database file.
    GP::FilePath engineDatabasePath();

    // Opens the log when the user's "LogLevel" asks for one.
    void setUpLogging();

    // The key paths of the registry's own settings, below the maker's key.
    static const char* const kSettingsKey;

private:
    Engine() = default;
    // The settings keys are opened for each lookup: the stores they live in
    // may be reloaded meanwhile, and a key missing now may be there next time.
    bool readUserPath(const char* value, GP::FilePath& path, bool asFile) const;
};

} // namespace OV::VT3

#include "productregistry/Engine.h"

#include "gp/Registry.h"

namespace OV::VT3 {

namespace {

constexpr const char* kRegistryFolder = "Vantree";
constexpr const char* kInstallerFolder = "Portavo";

bool sharedFolder(GP::FilePath& path, bool x86, const char* subFolder)
{
    const bool found = x86 ? path.setToCommonProgramFilesX86(true) : path.setToCommonProgramFiles(true);
    if (found && subFolder != nullptr)
        path.appendFolders(false, subFolder);
    return found;
}

bool openKey(GP::Registry& key, bool user)
{
    return key.open(Engine::kSettingsKey,
                    GP::Registry::KeyRead | (user ? GP::Registry::KeyCurrentUser : GP::Registry::KeyLocalMachine));
}

} // namespace

const char* const Engine::kSettingsKey = "Software\\Orvelle\\Vantree";

Engine& Engine::instance()
{
    // Never destroyed: facades held in statics may still close it at exit.
    StandardLogger::instance();
    static Engine* const engine = new Engine;
    return *engine;
}

bool Engine::readUserPath(const char* value, GP::FilePath& path, bool asFile) const
{
    GP::Registry key;
    if (!openKey(key, true)) {
        log("Could not open Vantree User-Registry", 2);
        return false;
    }
    std::string text;
    if (!key.readString(value, text) || text.empty())
        return false;
    if (asFile)
        path.setPath(text);
    else
        path.setFolderPath(text, true);
    return true;
}

bool Engine::getPath(int32_t kind, GP::FilePath& path)
{
    path.clear();
    switch (kind) {
    case kPathInstallFolder:
    case kPathConfFolder: {
        GP::Registry key;
        std::string folder;
        if (!openKey(key, false))
            log("Could not open Vantree System-Registry", 2);
        if (!key.isOpen() || !key.readString("InstallDir", folder)) {
            log("Could not read Vantree InstallDir from Registry", 1);
            return false;
        }
        if (folder.empty())
            return true;
        path.setFolderPath(folder, true);
        if (kind == kPathConfFolder)
            path.appendFolders(false, "conf");
        return true;
    }
    case kPathSharedFolder:
    case kPathMakerSharedFolder:
        if (!sharedFolder(path, false, kind == kPathSharedFolder ? kRegistryFolder : nullptr)) {
            log("Could not retrieve shared program directory (native)", 1);
            return false;
        }
        return true;
    case kPathSharedFolderX86:
    case kPathMakerSharedFolderX86:
        if (!sharedFolder(path, true, kind == kPathSharedFolderX86 ? kRegistryFolder : nullptr)) {
            log("Could not retrieve shared program directory (x86)", 1);
            return false;
        }
        return true;
    case kPathUserDataFolder:
        return path.setToDocuments(true, kRegistryFolder) && (path.folderExists() || path.createFolders(true));
    case kPathDownloadFolder:
        if (readUserPath("DownloadLocation", path, false))
            return true;
        log("Could not read Vantree UserDir from Registry", 6);
        return path.setToDesktop();
    case kPathLogFile:
        return readUserPath("LogFile", path, true) || getPath(kPathUserDataFolder, path);
    case kPathProductsDatabase:
        if (readUserPath("Database", path, true))
            return true;
        if (!getPath(kPathUserDataFolder, path))
            return false;
        path.setFileName("Products.db", true);
        return true;
    case kPathTempFolder:
        if (!path.setToTempFolder()) {
            log("Could not retrieve temp directory (native)", 1);
            return false;
        }
        return true;
    case kPathInstallerFolder:
        path.setToLocalAppData(true, kInstallerFolder);
        return path.folderExists();
    default:
        return false;
    }
}

GP::FilePath Engine::engineDatabasePath()
{
    GP::FilePath path;
    if (getPath(kPathProductsDatabase, path))
        path.setFileName("pal.db", true);
    return path;
}

void Engine::setUpLogging()
{
    GP::Registry key;
    if (!openKey(key, true)) {
        log("Could not open Vantree User-Registry", 2);
        return;
    }
    uint32_t level = 0;
    if (!key.readDWord("LogLevel", level)) {
        log("Could not read log-level from registry", 1);
        return;
    }
    if (level == 0)
        return;
    std::string logKey;
    if (key.readString("LogKey", logKey))
        StandardLogger::chooseLogKey(logKey);
    GP::FilePath file;
    getPath(kPathLogFile, file);
    file.setFileName("vt3.log", true);
    StandardLogger::instance().begin(file, level);
}

} // namespace OV::VT3

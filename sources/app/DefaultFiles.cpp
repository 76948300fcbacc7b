/*
 * Creates the user's folders and copies into them what is not there yet, going by existence alone
 * and never comparing contents or dates. Every file system call takes an error code, so a failed
 * step throws nothing and the later steps still run.
 */
#include "app/DefaultFiles.h"

#include "app/BApp.h"
#include "formats/files/UserFolders.h"

#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr const char* kDefaultFilesCopiedFolders[] = {"presets", "scripts", "pictures"};
constexpr const char* kDefaultFilesCopied[] = {
    "tessaro_def.qzi",  "tessaro_def.qzm",   "jembalo_def.qzm",    "outputs_rtas.cfg",
    "outputs_sta.cfg",  "outputs_vst.cfg",   "outputs_vst3.cfg",   "outputs_vst_8.cfg",
    "outputs_vst_16.cfg", "quoz-template.qsd",
};

// A path that cannot be examined counts as missing.
bool defaultFilesExists(const fs::path& path)
{
    std::error_code error;
    return fs::exists(path, error);
}

void defaultFilesMakeFolder(const fs::path& path)
{
    std::error_code error;
    fs::create_directories(path, error);
}

} // namespace

void PrepareDefaultFiles(const DefaultFileFolders& folders)
{
    if (folders.sharedData.empty() || folders.documents.empty() || folders.userData.empty() ||
        !defaultFilesExists(folders.sharedData))
        return;
    defaultFilesMakeFolder(folders.userData);
    defaultFilesMakeFolder(folders.documents);
    defaultFilesMakeFolder(folders.userData / "logging");
    for (const char* name : kDefaultFilesCopiedFolders) {
        const fs::path from = folders.sharedData / name;
        const fs::path to = folders.documents / name;
        // Decided for the folder as a whole: one the user has, even empty, gets nothing added,
        // while a deleted one is filled again at the next start.
        if (!defaultFilesExists(from) || defaultFilesExists(to))
            continue;
        defaultFilesMakeFolder(to);
        std::error_code error;
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::skip_existing, error);
    }
    defaultFilesMakeFolder(folders.documents / "ir_samples");
    const fs::path sharedDefaults = folders.sharedData / "default";
    // The folders above are made even when the installation has no defaults.
    if (!defaultFilesExists(sharedDefaults))
        return;
    const fs::path userDefaults = folders.userData / "default";
    defaultFilesMakeFolder(userDefaults);
    for (const char* name : kDefaultFilesCopied) {
        // Decided file by file, unlike the folders above, so a single deleted default comes back.
        // Without an overwrite option copy_file also refuses an existing target.
        if (!defaultFilesExists(sharedDefaults / name) || defaultFilesExists(userDefaults / name))
            continue;
        std::error_code error;
        fs::copy_file(sharedDefaults / name, userDefaults / name, error);
    }
}

// The leading :: is needed, as the plain name would find this member, which takes no arguments.
// The three paths must keep the order of the struct's fields; swapped ones would still compile.
void BApp::PrepareDefaultFiles()
{
    ::PrepareDefaultFiles({GetCommonFilesFolder().ToFileSystemPath(), GetDocumentsFolder().ToFileSystemPath(),
                           GetLocalAppDataFolder().ToFileSystemPath()});
}

/*
 * Redirects environment variables into a temporary folder while one object lives and puts them
 * back when it ends. Set remembers a variable's former value, and Forget drops cached state that
 * could still hold paths from other values. The environment belongs to the whole process, so
 * lifetimes may nest but must not overlap otherwise.
 */
#pragma once
// A temporary HOME for one test: the XDG folders and the settings stores point
// into it, and the cached folders and libraries are forgotten before and after.

#include "formats/files/BPath.h"
#include "formats/files/ContentFolders.h"
#include "formats/files/LibraryFolders.h"
#include "formats/files/UserFolders.h"
#include "gp/Registry.h"
#include "testing/TempFolder.h"

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

class FolderTestEnvironment {
public:
    FolderTestEnvironment()
    {
        const std::string root = home_.path().string();
        Set("HOME", root);
        Set("XDG_DATA_HOME", root + "/data");
        Set("XDG_CONFIG_HOME", root + "/config");
        Set("XDG_DOCUMENTS_DIR", root + "/Documents");
        Set("TESSARO_CONFIG_HOME", root + "/config");
        Set("TESSARO_MACHINE_CONFIG", root + "/machine");
        // Comes after the variables are set, so that whatever is loaded next is built from the new
        // paths.
        Forget();
    }
    ~FolderTestEnvironment()
    {
        Forget();
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        // Forget ran while the variables still pointed into the temporary home, so the stores are
        // reset once more after the restore.
        std::lock_guard lock(OV::GP::registryMutex());
        OV::GP::DETAIL::resetRegistryStores();
    }

    const std::filesystem::path& Root() const { return home_.path(); }
    // A plain path below the temporary HOME.
    BPath Path(const std::string& relative, bool folder) const
    {
        return BPath::FromFileSystemPath(home_.path() / relative, folder);
    }
    void Set(const std::string& name, const std::string& value)
    {
        // Only the first call for a name saves the old value; a later one would save a temporary
        // path instead. An empty optional marks a variable that was not set, which the destructor
        // unsets again.
        if (saved_.count(name) == 0) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        }
        ::setenv(name.c_str(), value.c_str(), 1);
    }

private:
    static void Forget()
    {
        ForgetUserFolders();
        ForgetContentFolders();
        ClearLibraryRegistry();
        std::lock_guard lock(OV::GP::registryMutex());
        OV::GP::DETAIL::resetRegistryStores();
    }

    testing_support::TempFolder home_;
    std::map<std::string, std::optional<std::string>> saved_;
};

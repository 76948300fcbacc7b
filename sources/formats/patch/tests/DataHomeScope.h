#pragma once
// Points XDG_DATA_HOME at a folder of the test's own while it lives, so that
// what the program keeps in the local data folder (undo buffers, the default
// instrument, the list of created files) never reaches the user's.

#include "formats/files/UserFolders.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

class DataHomeScope {
public:
    explicit DataHomeScope(const std::filesystem::path& home)
    {
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            saved_ = old;
        setenv("XDG_DATA_HOME", home.string().c_str(), 1);
        ForgetUserFolders();
    }
    ~DataHomeScope()
    {
        if (saved_)
            setenv("XDG_DATA_HOME", saved_->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        ForgetUserFolders();
    }
    DataHomeScope(const DataHomeScope&) = delete;
    DataHomeScope& operator=(const DataHomeScope&) = delete;

private:
    std::optional<std::string> saved_;
};

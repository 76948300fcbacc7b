#pragma once
// The quick-load folder the program finds below a test's data home, as the
// program's own rule places it.

#include "formats/files/UserFolders.h"
#include "tessaroui/browser/QuickLoadTree.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace app_test {

inline std::filesystem::path QuickLoadFolderBelow(const std::filesystem::path& home)
{
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::optional<std::string> before = saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ForgetUserFolders();
    const std::filesystem::path folder = QL::quickLoadFolder().ToFileSystemPath();
    if (before)
        setenv("XDG_DATA_HOME", before->c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    ForgetUserFolders();
    return folder;
}

} // namespace app_test

#pragma once
// The user's folders after the XDG conventions, and the system's shared folder.

#include <optional>
#include <string>

namespace platform {

enum class KnownFolder {
    kHome,
    kDocuments,
    kDesktop,
    kMusic,
    kPictures,
    kConfig,       // XDG_CONFIG_HOME, else ~/.config
    kLocalData,    // XDG_DATA_HOME, else ~/.local/share
    kSharedData,   // /usr/local/share, or the absolute folder of TESSARO_SYSTEM_DATA
    kProgramFiles, // the install prefix: the folder above the program's own
    kTemp,         // TMPDIR, else /tmp
    kCache,        // XDG_CACHE_HOME, else ~/.cache
};

// The folder's path without a trailing "/"; nothing when the home folder is unknown.
// The home is HOME when that is an absolute path, else the account's home in the
// password database: every folder below the home follows this one rule.
std::optional<std::string> knownFolderPath(KnownFolder folder);

} // namespace platform

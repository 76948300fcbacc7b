/*
 * Works out each folder afresh from the environment, the password database, user-dirs.dirs or the
 * program's own location, and neither creates a folder nor checks that it exists. knownFolderPath
 * picks the rule. The XDG base folders try their variable and then a path below the home; the
 * user's own folders also look in user-dirs.dirs between the two. Both rest on homeFolder, so an
 * unknown home makes them come back empty unless an XDG base variable settles the matter first.
 */
#include "platform/KnownFolders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Unset and empty variables both come back as an empty string, so callers have one case to test.
std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string withoutTrailingSeparators(std::string path)
{
    // The size test keeps the root folder: "/home/u//" becomes "/home/u", but "/" stays "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// home + "/" + rest without doubling the separator for the root folder.
std::string below(const std::string& home, const std::string& rest)
{
    return (home == "/" ? std::string() : home) + "/" + rest;
}

std::optional<std::string> homeFolder()
{
    std::string home = environment("HOME");
    if (!home.empty() && home.front() == '/')
        return withoutTrailingSeparators(home);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system sets no limit, hence the fallback size. The entry's strings
    // live in this buffer, so pw_dir must be copied out before it goes.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // A user without an entry is no error to getpwuid_r: it returns 0 and leaves `found` null, so
    // both are tested.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return withoutTrailingSeparators(found->pw_dir);
    return std::nullopt;
}

// A value of user-dirs.dirs: "$HOME/Documents" or "/abs/path", with shell quoting.
std::optional<std::string> userDirValue(const std::string& raw, const std::string& home)
{
    std::string value = raw;
    if (value.size() < 2 || value.front() != '"')
        return std::nullopt;
    // The last quote closes the value, and text after it is dropped. Position 0 means that the
    // opening quote is the only one.
    const size_t close = value.rfind('"');
    if (close == 0)
        return std::nullopt;
    value = value.substr(1, close - 1);
    std::string unescaped;
    for (size_t i = 0; i < value.size(); ++i) {
        // A backslash is skipped and the character after it kept as it is, even a quote or another
        // backslash.
        if (value[i] == '\\' && i + 1 < value.size())
            ++i;
        unescaped += value[i];
    }
    // "$HOME" must be the whole first component, so "$HOMEX/a" is refused. "$HOME" and "$HOME/" (5
    // and 6 characters) give the home itself; "$HOME/Music" gives "Music" from position 6, put
    // below the home.
    if (unescaped.rfind("$HOME", 0) == 0 && (unescaped.size() == 5 || unescaped[5] == '/'))
        return unescaped.size() <= 6 ? home : withoutTrailingSeparators(below(home, unescaped.substr(6)));
    if (!unescaped.empty() && unescaped.front() == '/')
        return withoutTrailingSeparators(unescaped);
    return std::nullopt; // relative entries are not allowed
}

// An absolute XDG variable, else the folder below the home.
std::optional<std::string> xdgFolder(const char* variable, const char* belowHome)
{
    const std::string fromEnvironment = environment(variable);
    if (!fromEnvironment.empty() && fromEnvironment.front() == '/')
        return withoutTrailingSeparators(fromEnvironment);
    const auto home = homeFolder();
    if (!home)
        return std::nullopt;
    return below(*home, belowHome);
}

std::optional<std::string> userDir(const char* key, const char* fallbackName)
{
    const auto home = homeFolder();
    if (!home)
        return std::nullopt;
    const std::string fromEnvironment = environment(key);
    if (!fromEnvironment.empty() && fromEnvironment.front() == '/')
        return withoutTrailingSeparators(fromEnvironment);

    // The dereference relies on the home check above: with a home known, xdgFolder always has a
    // value. If the file cannot be opened, the loop ends at once and the fallback name is used.
    std::ifstream file(*xdgFolder("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
    std::string line;
    std::optional<std::string> found;
    const std::string prefix = std::string(key) + "=";
    while (std::getline(file, line)) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        // The prefix includes "=", so a longer key that merely starts with this one does not
        // match. A value that userDirValue refuses leaves an earlier one in place.
        if (line.compare(start, prefix.size(), prefix) == 0) {
            if (auto value = userDirValue(line.substr(start + prefix.size()), *home))
                found = value; // the last assignment wins, as in the shell
        }
    }
    if (found)
        return found;
    return below(*home, fallbackName);
}

// "/usr/local" for a program at "/usr/local/bin/tessaro".
std::optional<std::string> installPrefix()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !program.has_parent_path())
        return std::nullopt;
    // The first parent_path drops the program's name, the second its folder. A program directly in
    // "/" gives "/", which is its own parent.
    const std::filesystem::path prefix = program.parent_path().parent_path();
    return prefix.empty() ? std::string("/") : prefix.string();
}

} // namespace

std::optional<std::string> knownFolderPath(KnownFolder folder)
{
    switch (folder) {
    case KnownFolder::kHome:
        return homeFolder();
    case KnownFolder::kDocuments:
        return userDir("XDG_DOCUMENTS_DIR", "Documents");
    case KnownFolder::kDesktop:
        return userDir("XDG_DESKTOP_DIR", "Desktop");
    case KnownFolder::kMusic:
        return userDir("XDG_MUSIC_DIR", "Music");
    case KnownFolder::kPictures:
        return userDir("XDG_PICTURES_DIR", "Pictures");
    case KnownFolder::kConfig:
        return xdgFolder("XDG_CONFIG_HOME", ".config");
    case KnownFolder::kLocalData:
        return xdgFolder("XDG_DATA_HOME", ".local/share");
    case KnownFolder::kSharedData: {
        // The system data root is configurable, so that a test home can hold
        // the machine-wide folders too.
        const std::string root = environment("TESSARO_SYSTEM_DATA");
        return !root.empty() && root.front() == '/' ? withoutTrailingSeparators(root) : std::string("/usr/local/share");
    }
    case KnownFolder::kProgramFiles:
        return installPrefix();
    case KnownFolder::kTemp: {
        const std::string temp = environment("TMPDIR");
        return temp.empty() ? std::string("/tmp") : withoutTrailingSeparators(temp);
    }
    case KnownFolder::kCache:
        return xdgFolder("XDG_CACHE_HOME", ".cache");
    }
    // Reached only by a value that is none of the enumerators, since every case returns.
    return std::nullopt;
}

} // namespace platform

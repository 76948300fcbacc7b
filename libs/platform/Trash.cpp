/*
 * Moves a file system entry into a trash folder and writes the info file that goes with it.
 * moveToTrash compares device numbers to choose between the home trash and one on the entry's own
 * volume, and trashInto then does the work for the chosen trash. There writeInfo claims a free
 * name by creating the info file, and only then is the entry moved under that name, so the order
 * of the two steps matters. The functions share no state: failure travels back as false or an
 * empty string, and for an entry on another volume it leads on to the next choice of trash.
 */
#include "platform/Trash.h"

#include "platform/FileMove.h"
#include "platform/KnownFolders.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace trash_detail {

constexpr size_t kMaxNameBytes = 255;
constexpr std::string_view kInfoSuffix = ".trashinfo";
// Enough tries for a trash full of entries of one name.
constexpr int kMaxNameTries = 10000;

// Empty when the data folder is unknown; prepareTrash and moveToTrash both treat an empty path as
// no trash.
std::string homeTrash()
{
    const std::optional<std::string> dataHome = knownFolderPath(KnownFolder::kLocalData);
    return dataHome ? *dataHome + "/Trash" : std::string();
}

bool makeFolder(const std::string& path)
{
    // An existing entry is acceptable only if it is itself a folder: lstat does not follow links,
    // so a symbolic link or a plain file of that name gives false.
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) {
        struct stat status {};
        return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    }
    return false;
}

bool makeFolders(const std::string& path)
{
    // Starts the search at 1 to skip the root slash. "/a/b/files" makes "/a", then "/a/b", and the
    // return line makes the whole path.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        if (!makeFolder(path.substr(0, slash))) return false;
    return makeFolder(path);
}

bool prepareTrash(const std::string& trash)
{
    return !trash.empty() && makeFolders(trash + "/files") && makeFolders(trash + "/info");
}

// The nearest existing folder at or above `path`.
std::string existingFolder(std::string path)
{
    struct stat status {};
    while (!path.empty() && (stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))) {
        const size_t slash = path.rfind('/');
        path = slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
    }
    return path;
}

std::string parentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The highest folder above the entry on the entry's file system.
std::string volumeTop(const std::string& path, dev_t device)
{
    // Climbs while the parent folder has the same device number. With a volume mounted at
    // "/mnt/usb", an entry "/mnt/usb/docs/a.txt" starts at "/mnt/usb/docs" and stops at
    // "/mnt/usb", because "/mnt" is on another device.
    std::string top = parentOf(path);
    while (top != "/") {
        const std::string up = parentOf(top);
        struct stat status {};
        if (stat(up.c_str(), &status) != 0 || status.st_dev != device) break;
        top = up;
    }
    return top;
}

// ".Trash/<uid>" when the administrator made ".Trash" a sticky folder, else ".Trash-<uid>".
std::string volumeTrash(const std::string& top)
{
    const std::string base = top == "/" ? std::string() : top;
    const std::string uid = std::to_string(getuid());
    struct stat shared {};
    const std::string sharedTrash = base + "/.Trash";
    // lstat makes a symbolic link named ".Trash" fail the folder test. If the shared folder does
    // not qualify, or the user's folder in it cannot be prepared, the per-user folder below is
    // tried.
    if (lstat(sharedTrash.c_str(), &shared) == 0 && S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX) != 0) {
        const std::string own = sharedTrash + "/" + uid;
        if (prepareTrash(own)) return own;
    }
    const std::string own = base + "/.Trash-" + uid;
    return prepareTrash(own) ? own : std::string();
}

// The path as the info file stores it: escaped as a URI path.
std::string escapedPath(std::string_view path)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        // Works byte by byte, so each byte of a multi-byte character gets its own escape; a space
        // (0x20) becomes "%20". The unsigned type keeps bytes above 127 from giving a negative
        // index into kDigits. Newlines are escaped too, so a name cannot add lines to the info
        // file.
        const auto byte = static_cast<unsigned char>(c);
        const bool alphanumeric =
            (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
        const bool plain = alphanumeric || std::string_view("/-_.!~*'()").find(c) != std::string_view::npos;
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += kDigits[byte >> 4];
            out += kDigits[byte & 15];
        }
    }
    return out;
}

std::string localTimeText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// A name short enough to carry the info suffix, cut at a character's start.
std::string trashName(std::string name)
{
    // The 6 leaves room for a dot and up to five digits, as in ".10000", the last try. That makes
    // 255 - 10 - 6 = 239 bytes for the name itself.
    const size_t room = kMaxNameBytes - kInfoSuffix.size() - 6;
    if (name.size() <= room) return name;
    // name[cut] is the first byte dropped. If it continues a UTF-8 character, the cut moves back
    // to that character's first byte: a two-byte character at 238 and 239 gives a cut at 238.
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut);
}

// Reserves a name in the trash by creating its info file; the info file's
// name is the entry's name there.
bool writeInfo(const std::string& trash, const std::string& name, const std::string& recordedPath,
               std::string& reserved)
{
    const std::string base = trashName(name);
    const std::string content =
        "[Trash Info]\nPath=" + escapedPath(recordedPath) + "\nDeletionDate=" + localTimeText() + "\n";
    for (int attempt = 1; attempt <= kMaxNameTries; ++attempt) {
        // The first try uses the plain name, later ones add a number from 2 on: "a.txt",
        // "a.txt.2", "a.txt.3".
        const std::string candidate = attempt == 1 ? base : base + "." + std::to_string(attempt);
        const std::string info = trash + "/info/" + candidate + std::string(kInfoSuffix);
        // O_EXCL makes creation fail if the info file exists, so two processes trashing the same
        // name cannot both claim it.
        const int fd = open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        struct stat taken {};
        // An entry can lie in "files" without an info file. The name is then taken as well: the
        // info file just created is removed and the next number tried. A failed write ends the
        // search instead.
        const bool free = lstat((trash + "/files/" + candidate).c_str(), &taken) != 0;
        const bool written = free && write(fd, content.data(), content.size()) == ssize_t(content.size());
        close(fd);
        if (written) {
            reserved = candidate;
            return true;
        }
        unlink(info.c_str());
        if (free) return false;
    }
    return false;
}

bool trashInto(const std::string& trash, const std::string& path, const std::string& recordedPath,
               bool acrossFileSystems, std::string* trashedAs)
{
    if (!prepareTrash(trash)) return false;
    const std::string name = path.substr(path.rfind('/') + 1);
    std::string reserved;
    if (!writeInfo(trash, name, recordedPath, reserved)) return false;
    const std::string target = trash + "/files/" + reserved;
    if (!moveEntry(path, target, acrossFileSystems)) {
        // Gives the reserved name back, so that no info file remains for an entry that was not
        // moved.
        unlink((trash + "/info/" + reserved + std::string(kInfoSuffix)).c_str());
        return false;
    }
    if (trashedAs != nullptr) *trashedAs = target;
    return true;
}

} // namespace trash_detail

bool moveToTrash(const std::string& path, std::string* trashedAs)
{
    using namespace trash_detail;
    if (path.empty() || path.front() != '/') return false;
    // Trailing slashes must go, since trashInto takes the name after the last slash, which would
    // be empty for "/a/b/".
    std::string entry = path;
    while (entry.size() > 1 && entry.back() == '/') entry.pop_back();
    struct stat status {};
    // lstat looks at the entry itself, so a symbolic link is accepted even when its target is
    // gone.
    if (entry == "/" || lstat(entry.c_str(), &status) != 0) return false;

    const std::string home = homeTrash();
    struct stat homeStatus {};
    // The home trash may not exist yet, so the device is read from its nearest existing folder,
    // where it would be created.
    const bool homeKnown = !home.empty() && stat(existingFolder(home).c_str(), &homeStatus) == 0;
    if (homeKnown && homeStatus.st_dev == status.st_dev) return trashInto(home, entry, entry, false, trashedAs);

    // A volume's trash records the path from the volume's top.
    const std::string top = volumeTop(entry, status.st_dev);
    const std::string volume = volumeTrash(top);
    if (!volume.empty()) {
        // With top "/mnt/usb", "/mnt/usb/docs/a.txt" is recorded as "docs/a.txt". The root needs
        // its own case because its slash is already part of top.
        const std::string relative = top == "/" ? entry.substr(1) : entry.substr(top.size() + 1);
        if (trashInto(volume, entry, relative, false, trashedAs)) return true;
    }
    // Reached when the volume has no usable trash or the move into it failed. This is the one call
    // that lets moveEntry cross file systems, and it records the absolute path.
    return homeKnown && trashInto(home, entry, entry, true, trashedAs);
}

} // namespace platform

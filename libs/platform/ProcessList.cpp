/*
 * Walks the numbered folders of /proc and keeps the last path part of each exe link; only a
 * failure to open /proc sets the error.
 */
#include "platform/ProcessList.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <unistd.h>

namespace platform {

ProcessNameList listProcessExecutableNames()
{
    ProcessNameList list;
    DIR* folder = opendir("/proc");
    if (folder == nullptr) {
        list.error = std::string("Can not read the process list: ") + std::strerror(errno);
        return list;
    }
    while (const dirent* entry = readdir(folder)) {
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0])))
            continue;
        char target[4096];
        const std::string link = std::string("/proc/") + entry->d_name + "/exe";
        const ssize_t length = readlink(link.c_str(), target, sizeof target);
        // readlink adds no terminator and cuts silently, so a completely filled buffer counts as
        // truncated and is skipped.
        if (length <= 0 || static_cast<size_t>(length) >= sizeof target)
            continue;
        std::string path(target, static_cast<size_t>(length));
        // Without a slash, npos + 1 wraps to 0 and keeps the whole text.
        list.names.push_back(path.substr(path.rfind('/') + 1));
    }
    closedir(folder);
    return list;
}

} // namespace platform

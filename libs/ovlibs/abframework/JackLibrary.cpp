#include "abframework/JackLibrary.h"

#include "uia/DynamicLibrary.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace OV::HAF {

void* loadJackLibrary() { return UIA::loadLibrary(platform::jack::kLibraryName); }

bool bindJackApi(void* module, JackApi& api) { return module != nullptr && platform::jack::bindApi(module, api); }

namespace {

bool jackLoaderHas(const std::string& path, bool socket)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && (!socket || S_ISSOCK(status.st_mode));
}

// The server's name as JACK_DEFAULT_SERVER gives it; `plain` when the
// servers build their paths from it unchanged.
std::string serverNameLookedFor(bool& plain)
{
    const char* given = std::getenv("JACK_DEFAULT_SERVER");
    const std::string name = given != nullptr && *given != '\0' ? given : "default";
    plain = std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.';
    });
    return name;
}

// jackd2's request sockets for the name: per user, then shared by all users.
std::vector<std::string> jackd2SocketPaths(const std::string& name)
{
    const std::string user = std::to_string(::getuid());
    return {"/dev/shm/jack_" + name + "_" + user + "_0", "/dev/shm/jack_" + name + "_0"};
}

bool socketTakesConnections(const std::string& path)
{
    sockaddr_un address{};
    if (path.size() >= sizeof(address.sun_path))
        return false;
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // A full backlog (EAGAIN) is a live server too; the socket a killed
    // server left refuses.
    const bool takes = ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 ||
                       errno == EAGAIN;
    ::close(descriptor);
    return takes;
}

} // namespace

bool jackServerMayRun()
{
    // PipeWire's Jack library talks to PipeWire: whenever that may run, so may
    // its Jack server.
    if (std::getenv("PIPEWIRE_REMOTE") != nullptr)
        return true;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0')
        if (jackLoaderHas(std::string(runtime) + "/pipewire-0", false))
            return true;
    bool plain = false;
    const std::string name = serverNameLookedFor(plain);
    // Names the servers rewrite into their paths are not followed: try the library.
    if (!plain)
        return true;
    for (const std::string& path : jackd2SocketPaths(name))
        if (jackLoaderHas(path, true))
            return true;
    // jackd1: the server's folder, in either temporary place it is built for.
    const std::string user = std::to_string(::getuid());
    return jackLoaderHas("/dev/shm/jack-" + user + "/" + name, false) ||
           jackLoaderHas("/tmp/jack-" + user + "/" + name, false);
}

bool jackServerAnswers()
{
    bool plain = false;
    const std::string name = serverNameLookedFor(plain);
    if (!plain)
        return false;
    const std::vector<std::string> paths = jackd2SocketPaths(name);
    return std::any_of(paths.begin(), paths.end(), socketTakesConnections);
}

} // namespace OV::HAF

#include "abframework/JackLibrary.h"

#include "uia/DynamicLibrary.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace OV::HAF {

void* loadJackLibrary() { return UIA::loadLibrary(platform::jack::kLibraryName); }

bool bindJackApi(void* module, JackApi& api) { return module != nullptr && platform::jack::bindApi(module, api); }

namespace {

bool jackLoaderHas(const std::string& path, bool socket)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && (!socket || S_ISSOCK(status.st_mode));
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
    const char* given = std::getenv("JACK_DEFAULT_SERVER");
    const std::string name = given != nullptr && *given != '\0' ? given : "default";
    // Names the servers rewrite into their paths are not followed: try the library.
    if (!std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                   c == '_' || c == '.';
        }))
        return true;
    const std::string user = std::to_string(::getuid());
    // jackd2: the server's request socket, per user or shared by all users.
    if (jackLoaderHas("/dev/shm/jack_" + name + "_" + user + "_0", true) ||
        jackLoaderHas("/dev/shm/jack_" + name + "_0", true))
        return true;
    // jackd1: the server's folder, in either temporary place it is built for.
    return jackLoaderHas("/dev/shm/jack-" + user + "/" + name, false) ||
           jackLoaderHas("/tmp/jack-" + user + "/" + name, false);
}

} // namespace OV::HAF

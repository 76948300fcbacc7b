#include "platform/JackClientTurn.h"

#include "platform/FileLock.h"

#include <fcntl.h>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace platform::jack {

namespace {

// Where jackd2 keeps its sockets, so every process of the user that may meet
// them sees the same file whatever its temporary folder is; the characters a
// path cannot hold become '_'.
std::string turnFilePath(const char* kind, const char* name)
{
    std::string text;
    for (const char* c = name; *c != '\0'; ++c)
        text += *c == '/' ? '_' : *c;
    return "/dev/shm/tessaro-jack-" + std::string(kind) + "-" + std::to_string(::getuid()) + "-" + text + ".lock";
}

int takeTurn(const std::string& path)
{
    int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor >= 0 && !lockWholeFile(descriptor, true)) {
        ::close(descriptor);
        descriptor = -1;
    }
    return descriptor;
}

void endTurn(int descriptor)
{
    if (descriptor < 0)
        return;
    unlockWholeFile(descriptor);
    ::close(descriptor);
}

} // namespace

ClientTurn::ClientTurn(const char* clientName, const char* server)
{
    if (server == nullptr || *server == '\0')
        server = std::getenv("JACK_DEFAULT_SERVER");
    if (server == nullptr || *server == '\0')
        server = "default";
    serverDescriptor_ = takeTurn(turnFilePath("server", server));
    nameDescriptor_ = takeTurn(turnFilePath("client", clientName));
}

ClientTurn::~ClientTurn()
{
    endTurn(nameDescriptor_);
    endTurn(serverDescriptor_);
}

} // namespace platform::jack

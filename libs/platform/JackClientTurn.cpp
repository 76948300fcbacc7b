#include "platform/JackClientTurn.h"

#include "platform/FileLock.h"

#include <fcntl.h>
#include <cctype>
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

// A server gives a client a name it already has with "-01" to "-99" added,
// and the library's socket bears the name given: an open of "name" may bind
// the socket of "name-01", which another process may be opening or closing on
// another server. Every name of one stem takes one turn.
std::string nameStem(const char* clientName)
{
    std::string name = clientName;
    const auto digit = [&name](size_t at) { return std::isdigit(static_cast<unsigned char>(name[at])) != 0; };
    while (name.size() > 3 && name[name.size() - 3] == '-' && digit(name.size() - 2) && digit(name.size() - 1))
        name.resize(name.size() - 3);
    return name;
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
    nameDescriptor_ = takeTurn(turnFilePath("client", nameStem(clientName).c_str()));
}

ClientTurn::~ClientTurn()
{
    endTurn(nameDescriptor_);
    endTurn(serverDescriptor_);
}

} // namespace platform::jack

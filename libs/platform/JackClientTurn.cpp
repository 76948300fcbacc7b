#include "platform/JackClientTurn.h"

#include "platform/FileLock.h"

#include <fcntl.h>
#include <cctype>
#include <cstdlib>
#include <string>
#include <thread>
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

int takeTurn(const std::string& path, std::chrono::steady_clock::time_point giveUp)
{
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
        return -1;
    for (;;) {
        if (lockWholeFile(descriptor, false))
            return descriptor;
        if (std::chrono::steady_clock::now() >= giveUp)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::close(descriptor);
    return -1;
}

void endTurn(int descriptor)
{
    if (descriptor < 0)
        return;
    unlockWholeFile(descriptor);
    ::close(descriptor);
}

} // namespace

ClientTurn::ClientTurn(const char* clientName, const char* server, std::chrono::milliseconds patience)
{
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    if (server == nullptr || *server == '\0')
        server = std::getenv("JACK_DEFAULT_SERVER");
    if (server == nullptr || *server == '\0')
        server = "default";
    serverDescriptor_ = takeTurn(turnFilePath("server", server), giveUp);
    nameDescriptor_ = takeTurn(turnFilePath("client", nameStem(clientName).c_str()), giveUp);
}

ClientTurn::~ClientTurn()
{
    endTurn(nameDescriptor_);
    endTurn(serverDescriptor_);
}

} // namespace platform::jack

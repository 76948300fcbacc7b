#include "platform/JackClientTurn.h"

#include "platform/FileLock.h"

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace platform::jack {

namespace {

// Where jackd2 keeps its sockets, so every process of the user that may meet
// them sees the same file whatever its temporary folder is.
std::string turnFilePath()
{
    return "/dev/shm/tessaro-jack-clients-" + std::to_string(::getuid()) + ".lock";
}

} // namespace

ClientTurn::ClientTurn()
{
    descriptor_ = ::open(turnFilePath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor_ >= 0 && !lockWholeFile(descriptor_, true)) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
}

ClientTurn::~ClientTurn()
{
    if (descriptor_ < 0)
        return;
    unlockWholeFile(descriptor_);
    ::close(descriptor_);
}

} // namespace platform::jack

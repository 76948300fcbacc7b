#include "platform/Uuid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstddef>
#include <random>

namespace platform {

namespace {

void fillRandom(uint8_t* bytes, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t got = getrandom(bytes + done, size - done, 0);
        if (got > 0) {
            done += size_t(got);
        } else if (got < 0 && errno != EINTR) {
            // A kernel without the call: the library's device still reads the kernel pool.
            std::random_device device;
            for (; done < size; ++done)
                bytes[done] = uint8_t(device());
        }
    }
}

} // namespace

UuidBytes randomUuid()
{
    UuidBytes uuid;
    fillRandom(uuid.data(), uuid.size());
    uuid[6] = uint8_t((uuid[6] & 0x0F) | 0x40);
    uuid[8] = uint8_t((uuid[8] & 0x3F) | 0x80);
    return uuid;
}

} // namespace platform

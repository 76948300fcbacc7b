#include "gp/FileLock.h"

#include "platform/FileLock.h"

namespace OV::GP {

int FileLock::handle() const
{
    if (descriptor_ >= 0)
        return descriptor_;
    if (stream_ == nullptr)
        return -1;
    return platform::descriptorOf(stream_);
}

bool FileLock::lock()
{
    const int fd = handle();
    return fd >= 0 && platform::lockWholeFile(fd, true);
}

bool FileLock::tryLock()
{
    const int fd = handle();
    return fd >= 0 && platform::lockWholeFile(fd, false);
}

bool FileLock::unlock()
{
    const int fd = handle();
    return fd >= 0 && platform::unlockWholeFile(fd);
}

} // namespace OV::GP

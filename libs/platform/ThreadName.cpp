/*
 * Sets and reads thread names through pthreads, with an empty string standing for a name that
 * could not be read.
 */
#include "platform/ThreadName.h"

#include <pthread.h>

namespace platform {

namespace {
constexpr size_t kMaxNameBytes = 15;
}

void setCurrentThreadName(const std::string& name)
{
    // pthread_setname_np rejects a longer name outright instead of cutting it. The count is in
    // bytes, so a multi-byte character may be split.
    const std::string cut = name.substr(0, kMaxNameBytes);
    pthread_setname_np(pthread_self(), cut.c_str());
}

std::string getCurrentThreadName()
{
    char buffer[kMaxNameBytes + 1] = {};
    if (pthread_getname_np(pthread_self(), buffer, sizeof buffer) != 0)
        return {};
    return buffer;
}

std::string getThreadName(std::thread& thread)
{
    if (!thread.joinable())
        return {};
    char buffer[kMaxNameBytes + 1] = {};
    if (pthread_getname_np(thread.native_handle(), buffer, sizeof buffer) != 0)
        return {};
    return buffer;
}

} // namespace platform

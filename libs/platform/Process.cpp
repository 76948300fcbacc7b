#include "platform/Process.h"

#include <atomic>
#include <cstdio>
#include <stdio.h>
#include <unistd.h>

namespace platform {

namespace {
std::atomic<int> parkedThreads{0};
}

void closeStreamsAndExit(int code)
{
    std::fflush(nullptr);
    fcloseall();
    _exit(code);
}

void parkThreadForever()
{
    parkedThreads.fetch_add(1);
    for (;;)
        pause();
}

int parkedThreadCount()
{
    return parkedThreads.load();
}

} // namespace platform

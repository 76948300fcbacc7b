#include "platform/ThreadPriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// Two steps above normal, as the disk thread asks.
constexpr int kThreadPriorityRaise = 2;
constexpr int kLowestNiceValue = 19;
std::atomic<bool> gThreadPriorityRefusalLogged{false};

} // namespace

int32_t currentKernelThreadId() { return static_cast<int32_t>(::syscall(SYS_gettid)); }

bool raiseThreadPriority(int32_t kernelThreadId)
{
    if (kernelThreadId <= 0)
        return false;
    // -1 is a valid nice value: errno tells a failure apart.
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, static_cast<id_t>(kernelThreadId));
    if (current == -1 && errno != 0)
        return false;
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(kernelThreadId), current - kThreadPriorityRaise) == 0)
        return true;
    if (!gThreadPriorityRefusalLogged.exchange(true))
        std::fprintf(stderr, "a worker thread keeps its normal priority: %s\n", std::strerror(errno));
    return false;
}

bool setLowestThreadPriority(int32_t kernelThreadId)
{
    if (kernelThreadId > 0 && ::setpriority(PRIO_PROCESS, static_cast<id_t>(kernelThreadId), kLowestNiceValue) == 0)
        return true;
    std::fprintf(stderr, "Could not set thread priority! error: %d\n", kernelThreadId > 0 ? errno : ESRCH);
    return false;
}

void CaptureAudioThreadPriority(AudioThreadPriority& record)
{
    constexpr int32_t kTimeCritical = 15;
    int policy = SCHED_OTHER;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) {
        record.valid.store(false);
        return;
    }
    int32_t priority = kTimeCritical;
    if (policy != SCHED_FIFO && policy != SCHED_RR) {
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(currentKernelThreadId()));
        if (nice == -1 && errno != 0) {
            record.valid.store(false);
            return;
        }
        priority = nice < -9 ? 2 : nice < 0 ? 1 : nice == 0 ? 0 : kTimeCritical;
    }
    record.priority.store(priority);
    record.valid.store(true);
}

} // namespace platform

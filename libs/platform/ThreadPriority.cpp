/*
 * Reads and changes the scheduling of single threads, relying on Linux applying nice values per
 * kernel thread id. The audio thread stores its policy and value in a record with
 * CaptureAudioThreadPriority; helper threads apply that to themselves with
 * FollowAudioThreadPriority. Raising and lowering a worker go by its id instead and need no
 * record.
 */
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

bool isRealTime(int policy) { return policy == SCHED_FIFO || policy == SCHED_RR; }

void logFirstRefusal(int error)
{
    // exchange returns the former value, so one thread alone prints even when several are refused
    // at once.
    if (!gThreadPriorityRefusalLogged.exchange(true))
        std::fprintf(stderr, "a worker thread keeps its normal priority: %s\n", std::strerror(error));
}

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
    // A lower nice value means a larger share of the processor: 0 becomes -2.
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(kernelThreadId), current - kThreadPriorityRaise) == 0)
        return true;
    logFirstRefusal(errno);
    return false;
}

bool setLowestThreadPriority(int32_t kernelThreadId)
{
    if (kernelThreadId > 0 && ::setpriority(PRIO_PROCESS, static_cast<id_t>(kernelThreadId), kLowestNiceValue) == 0)
        return true;
    // For an id of 0 or less no call was made and errno would be stale, so ESRCH is reported.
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
    int32_t value = param.sched_priority;
    if (!isRealTime(policy)) {
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(currentKernelThreadId()));
        if (nice == -1 && errno != 0) {
            record.valid.store(false);
            return;
        }
        // Nice -12 gives 2, -5 gives 1, 0 gives 0 and 5 gives 15. The raw nice value is kept
        // beside it, and that is what followers apply.
        priority = nice < -9 ? 2 : nice < 0 ? 1 : nice == 0 ? 0 : kTimeCritical;
        value = nice;
    }
    record.priority.store(priority);
    record.policy.store(policy);
    record.schedulingValue.store(value);
    record.valid.store(true);
    // Counted after the other stores: a follower that sees the count with its acquire load also
    // sees the fields written before it.
    record.captures.fetch_add(1, std::memory_order_release);
}

bool FollowAudioThreadPriority(const AudioThreadPriority& record)
{
    if (record.captures.load(std::memory_order_acquire) == 0 || !record.valid.load())
        return false;
    const int policy = record.policy.load();
    const int value = record.schedulingValue.load();
    int ownPolicy = SCHED_OTHER;
    sched_param own{};
    if (pthread_getschedparam(pthread_self(), &ownPolicy, &own) != 0)
        return false;
    if (isRealTime(policy)) {
        // A helper at real-time priority 80 keeps it when 70 is recorded, even under the other
        // real-time policy.
        if (isRealTime(ownPolicy) && own.sched_priority >= value)
            return true;
        sched_param wanted{};
        wanted.sched_priority = value;
        const int error = pthread_setschedparam(pthread_self(), policy, &wanted);
        if (error != 0)
            logFirstRefusal(error);
        return error == 0;
    }
    // A real-time thread already runs ahead of any nice value.
    if (isRealTime(ownPolicy))
        return true;
    const auto self = static_cast<id_t>(currentKernelThreadId());
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, self);
    if (nice == -1 && errno != 0)
        return false;
    if (nice <= value)
        return true;
    if (::setpriority(PRIO_PROCESS, self, value) == 0)
        return true;
    logFirstRefusal(errno);
    return false;
}

} // namespace platform

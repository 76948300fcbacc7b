#include "NotificationThreadHooks.h"

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace jackclose_test {

namespace {

struct Armed {
    std::mutex mutex;
    bool armed = false;
    pthread_t thread{};
    pid_t task = 0;
    std::function<pid_t()> arrive;
    CancelMoment moment;
    pid_t arrived = -1;
};

Armed& state()
{
    static Armed armed;
    return armed;
}

// Set while the armed cancel waits for an arrival on the armed thread.
std::atomic<pid_t> awaitedTask{0};
std::atomic<bool> arrivalUnderWay{false};

bool taskRuns(pid_t task) { return ::access(("/proc/self/task/" + std::to_string(task)).c_str(), F_OK) == 0; }

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

void armNotificationThread(pthread_t thread, pid_t task, std::function<pid_t()> arrive)
{
    std::lock_guard lock(state().mutex);
    state().armed = true;
    state().thread = thread;
    state().task = task;
    state().arrive = std::move(arrive);
    state().moment = {};
    state().arrived = -1;
    arrivalUnderWay.store(false);
}

void disarm()
{
    std::lock_guard lock(state().mutex);
    state().armed = false;
    state().arrive = nullptr;
}

CancelMoment cancelMoment()
{
    std::lock_guard lock(state().mutex);
    return state().moment;
}

pid_t arrivedClient()
{
    std::lock_guard lock(state().mutex);
    return state().arrived;
}

} // namespace jackclose_test

using namespace jackclose_test;

extern "C" int pthread_cancel(pthread_t thread)
{
    static const auto real = next<int (*)(pthread_t)>("pthread_cancel");
    Armed& armed = state();
    std::unique_lock lock(armed.mutex);
    if (!armed.armed || !pthread_equal(thread, armed.thread))
        return real(thread);
    armed.armed = false;
    CancelMoment moment;
    moment.cancelled = true;
    if (taskRuns(armed.task)) {
        awaitedTask.store(armed.task);
        armed.arrived = armed.arrive();
        // Until the arrival is under way on the thread or the thread has
        // ended. A client that ended has sent its news, which comes; one that
        // failed sent none.
        for (;;) {
            if (arrivalUnderWay.load()) {
                moment.duringArrival = true;
                break;
            }
            if (!taskRuns(armed.task))
                break;
            int status = 0;
            if (armed.arrived < 0 || waitpid(armed.arrived, &status, WNOHANG) == armed.arrived) {
                const bool failed = armed.arrived < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
                armed.arrived = -1;
                if (failed) {
                    moment.arrivalFailed = true;
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        awaitedTask.store(0);
    }
    armed.moment = moment;
    lock.unlock();
    return real(thread);
}

// On the awaited thread, during the arrival: it stays here, where the cancel
// finds it (pause is a cancellation point).
extern "C" int shm_open(const char* name, int flags, mode_t mode)
{
    static const auto real = next<int (*)(const char*, int, mode_t)>("shm_open");
    const pid_t awaited = awaitedTask.load();
    if (awaited != 0 && awaited == gettid()) {
        arrivalUnderWay.store(true);
        for (;;)
            pause();
    }
    return real(name, flags, mode);
}

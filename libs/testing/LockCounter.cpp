#include "LockCounter.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>

namespace {

// Constant-initialised, so touching them inside a lock call allocates nothing.
thread_local int32_t lockWindows = 0;
thread_local uint64_t countedLocks = 0;

void recordLock()
{
    if (lockWindows > 0)
        ++countedLocks;
}

// The C library's function of that name, found once; the atomic, not a
// function-local static, because a static's guard would itself lock.
template <typename Function>
Function nextDefinition(std::atomic<Function>& cached, const char* name)
{
    Function function = cached.load(std::memory_order_acquire);
    if (function == nullptr)
    {
        function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
        cached.store(function, std::memory_order_release);
    }
    return function;
}

using MutexFunction = int (*)(pthread_mutex_t*);
using ReaderWriterFunction = int (*)(pthread_rwlock_t*);
std::atomic<MutexFunction> nextMutexLock{nullptr};
std::atomic<ReaderWriterFunction> nextReadLock{nullptr};
std::atomic<ReaderWriterFunction> nextWriteLock{nullptr};

} // namespace

// This program's definitions take precedence over the C library's, to which
// they forward.
extern "C" {
int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    recordLock();
    return nextDefinition(nextMutexLock, "pthread_mutex_lock")(mutex);
}

int pthread_rwlock_rdlock(pthread_rwlock_t* lock)
{
    recordLock();
    return nextDefinition(nextReadLock, "pthread_rwlock_rdlock")(lock);
}

int pthread_rwlock_wrlock(pthread_rwlock_t* lock)
{
    recordLock();
    return nextDefinition(nextWriteLock, "pthread_rwlock_wrlock")(lock);
}
}

namespace testing_support {

LockScope::LockScope() : start_(countedLocks) { ++lockWindows; }

LockScope::~LockScope() { --lockWindows; }

uint64_t LockScope::count() const { return countedLocks - start_; }

} // namespace testing_support

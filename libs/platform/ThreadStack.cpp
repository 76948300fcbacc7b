/*
 * Runs one function to its end on a pthread with a chosen stack size, since std::thread offers no
 * way to set one.
 */
#include "platform/ThreadStack.h"

#include <pthread.h>
#include <unistd.h>

namespace platform {

namespace {

void* runWork(void* work)
{
    (*static_cast<const std::function<void()>*>(work))();
    return nullptr;
}

} // namespace

bool runOnThreadWithStack(size_t bytes, const std::function<void()>& work)
{
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // With 4096-byte pages, 10000 bytes become 3 pages, 12288 bytes.
    const size_t size = (bytes + page - 1) / page * page;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    pthread_t thread;
    // A refused size skips the creation. Passing the address of work is enough, because the join
    // below waits until the thread is done with it.
    const bool started = pthread_attr_setstacksize(&attributes, size) == 0 &&
                         pthread_create(&thread, &attributes, runWork, const_cast<std::function<void()>*>(&work)) == 0;
    pthread_attr_destroy(&attributes);
    if (started)
        pthread_join(thread, nullptr);
    return started;
}

} // namespace platform

#pragma once
// The Jack library's calls this test program stands between: the cancel of a
// thread (pthread_cancel) and the opening of a client's semaphore (shm_open),
// which the library's notification thread makes while it takes in the news of
// another client's arrival, holding the library's own lock. Armed for one
// thread, the cancel of that thread waits until another client's arrival is
// under way on it, or until the thread has ended: the worst moment for a close.

#include <pthread.h>
#include <sys/types.h>

#include <functional>

namespace jackclose_test {

struct CancelMoment {
    // The library cancelled the armed thread.
    bool cancelled = false;
    // ... while it took in another client's arrival.
    bool duringArrival = false;
    // The client that arrived could not be started.
    bool arrivalFailed = false;
};

// `arrive` starts another client on the server and returns its process id.
void armNotificationThread(pthread_t thread, pid_t task, std::function<pid_t()> arrive);
void disarm();
// What the cancel of the armed thread met; valid once `cancelled` is.
CancelMoment cancelMoment();
// The process of the client that arrived while it runs, -1 for none.
pid_t arrivedClient();

} // namespace jackclose_test

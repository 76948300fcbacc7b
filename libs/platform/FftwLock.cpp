/*
 * Holds the one process-wide planner mutex, created thread-safely on first use.
 */
#include "platform/FftwLock.h"

namespace platform {

std::mutex& fftwPlannerMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace platform

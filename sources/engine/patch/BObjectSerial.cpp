/*
 * Draws serial numbers from one atomic counter.
 */
#include "engine/patch/BObjectSerial.h"

#include <atomic>

namespace {
std::atomic<int64_t> lastSerial{0};
}

int64_t NextObjectSerial()
{
    // fetch_add returns the previous value, hence the + 1; uniqueness needs no stronger ordering.
    return lastSerial.fetch_add(1, std::memory_order_relaxed) + 1;
}

#pragma once
// Milliseconds of the monotonic clock, for stream-page deadlines and CPU-time budgets.

#include <chrono>

inline double MonotonicMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

#pragma once
// FFTW's planner is not thread-safe: every code that makes or destroys an FFTW
// plan holds this one lock. Executing a plan needs no lock.

#include <mutex>

namespace platform {

std::mutex& fftwPlannerMutex();

}  // namespace platform

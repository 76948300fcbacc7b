#pragma once
// A worker that should be served before the ordinary threads of the process
// (the engine's disk thread): two nice steps higher where the system permits
// it. Real-time scheduling is for the audio card's thread alone.

#include <cstdint>

namespace platform {

// The calling thread's kernel id (what raiseThreadPriority takes).
int32_t currentKernelThreadId();

// The thread's nice value lowered by two. False, and the thread unchanged,
// for id 0 (no running thread) or when the system does not permit it; the
// first refusal of the process is logged.
bool raiseThreadPriority(int32_t kernelThreadId);

// A background worker that must never hold up the others: the lowest nice
// value the system has. On failure "Could not set thread priority! error: "
// and the error number go to standard error.
bool setLowestThreadPriority(int32_t kernelThreadId);

} // namespace platform

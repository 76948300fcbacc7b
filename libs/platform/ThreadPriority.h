#pragma once
// A worker that should be served before the ordinary threads of the process
// (the engine's disk thread): two nice steps higher where the system permits
// it. Real-time scheduling is for the audio card's thread alone.

#include <atomic>
#include <cstdint>

namespace platform {

// The audio thread's priority as its helpers follow it, on the scale 0 normal,
// 1 and 2 above, 15 time critical. Written by the audio thread, read by others.
struct AudioThreadPriority {
    std::atomic<bool> valid{false};
    std::atomic<int32_t> priority{0};
    // The thread's own scheduling, for the helpers that take it over: the
    // policy and its real-time priority, or the nice value of an ordinary
    // thread. `captures` counts the records made; it is stored last.
    std::atomic<int32_t> policy{0};
    std::atomic<int32_t> schedulingValue{0};
    std::atomic<uint32_t> captures{0};
};

// Records the calling thread's priority: real-time scheduling is time critical,
// a nice value below 0 is 1 (or 2 from -10 on), 0 is normal, and a thread below
// normal is stored as time critical too, so that helpers never lag the thread
// they serve. `valid` is false when the system did not tell. A system call:
// once per audio thread, not per block.
void CaptureAudioThreadPriority(AudioThreadPriority& record);

// The calling helper thread takes over the recorded scheduling: the audio
// thread's real-time policy and priority, or its nice value when that is
// above the helper's own. A helper is never lowered, since the audio thread
// waits for its share. False when nothing valid was recorded or the system
// refused (the first refusal of the process is logged); the thread is then
// unchanged. A system call: once per record, not per block.
bool FollowAudioThreadPriority(const AudioThreadPriority& record);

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

#pragma once
// The C library's heap shared by every thread.

namespace platform {

// Main thread, before any other thread starts. Without it each thread that
// allocates gets a heap of its own, whose unused tail and caches stay resident
// for the life of the process; the threads that would contend for the one
// heap are editing and loading threads, as the audio path never allocates.
void shareOneMallocArena();

} // namespace platform

#pragma once
// Threads with a stack of a given size, and the least stack that a thread
// running the engine's audio path has.

#include <cstddef>
#include <functional>

namespace platform {

// Jack's client threads get 512 KB, less than the threads the program starts
// itself; code that runs in the audio path (the scripts' evaluator above all)
// must fit in it.
constexpr size_t kSmallestAudioThreadStack = 512 * 1024;

// Runs `work` on a new thread whose stack holds `bytes` (rounded up to whole
// pages) and waits for it to end. False when no such thread could be started.
bool runOnThreadWithStack(size_t bytes, const std::function<void()>& work);

} // namespace platform

#pragma once
// A full fence split between two threads: one that passes it every block
// (the audio thread, between its store of "in a block" and its load of the
// other side's word) pays only a compiler barrier, and the rare other side
// pays a process-wide barrier instead. Where the system offers none, both
// sides take an ordinary full fence.

#include <atomic>

namespace platform {

namespace detail {
// Set once the process-wide barrier is registered; never cleared.
extern std::atomic<bool> gProcessBarrierReady;
} // namespace detail

// The frequent side: orders the stores before it against the loads after it,
// against every thread that passes heavyFence.
inline void lightFence() noexcept
{
    if (detail::gProcessBarrierReady.load(std::memory_order_relaxed))
        std::atomic_signal_fence(std::memory_order_seq_cst);
    else
        std::atomic_thread_fence(std::memory_order_seq_cst);
}

// The rare side: a system call of a few microseconds; never on the audio thread.
void heavyFence() noexcept;

} // namespace platform

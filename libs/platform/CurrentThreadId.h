#pragma once
// The calling thread's id, asked of the system once per thread: the audio
// thread compares it several times a buffer, and every ask is a call.

#include <thread>

namespace platform {

inline std::thread::id currentThreadId() noexcept
{
    thread_local const std::thread::id self = std::this_thread::get_id();
    return self;
}

} // namespace platform

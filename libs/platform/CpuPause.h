#pragma once
// The processor's spin-wait hint: lets a sibling hyper-thread run and saves
// power while a thread polls a word another thread will soon change.

namespace platform {

inline void CpuPause() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield");
#endif
}

} // namespace platform

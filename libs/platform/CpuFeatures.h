#pragma once
// The processor-feature word read once from the processor identification:
// bit 1 SSE, bit 3 SSE2, bit 4 SSE3. Other architectures report none, so
// callers take their scalar paths there.

#include <cstdint>

namespace platform {

inline constexpr uint32_t kCpuFeatureSse = 1u << 1;
inline constexpr uint32_t kCpuFeatureSse2 = 1u << 3;
inline constexpr uint32_t kCpuFeatureSse3 = 1u << 4;

inline uint32_t ProcessorFeatureWord() noexcept
{
    uint32_t word = 0;
#if defined(__x86_64__) || defined(__i386__)
    // A shared object's static initialisers may run before the runtime's own.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("sse"))
        word |= kCpuFeatureSse;
    if (__builtin_cpu_supports("sse2"))
        word |= kCpuFeatureSse2;
    if (__builtin_cpu_supports("sse3"))
        word |= kCpuFeatureSse3;
#endif
    return word;
}

// The wide kernels ask the compiler's runtime, which answers no where the
// system does not save the wide registers. Safe before main.
inline bool ProcessorHasAvx() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
#else
    return false;
#endif
}

inline bool ProcessorHasAvx2() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

// The sixteen-lane forms need the foundation set with its 256-bit forms.
inline bool ProcessorHasAvx512() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512vl") != 0;
#else
    return false;
#endif
}

} // namespace platform

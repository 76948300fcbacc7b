#pragma once
// The processor-feature word read once from the processor identification:
// bit 1 SSE, bit 3 SSE2, bit 4 SSE3. Other architectures report none, so
// callers take their scalar paths there.

#include <cstdint>
#include <cstdlib>
#include <cstring>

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

// The widest forms the program may take: the environment variable
// TESSARO_SIMD at "avx2" passes over the AVX-512 forms, at "sse2" the AVX and
// AVX2 forms too, so that one machine runs, tests and measures the paths of
// the narrower ones (renders keep their bits on every path). Unset or any
// other word: the machine's own. Read where a choice is made, before main
// too; a program sets it before it starts.
enum class SimdCeiling { Sse2, Avx2, Avx512 };

inline SimdCeiling SimdCeilingAsked() noexcept
{
    const char* asked = std::getenv("TESSARO_SIMD");
    if (asked != nullptr && std::strcmp(asked, "avx2") == 0)
        return SimdCeiling::Avx2;
    if (asked != nullptr && std::strcmp(asked, "sse2") == 0)
        return SimdCeiling::Sse2;
    return SimdCeiling::Avx512;
}

// The wide kernels ask the compiler's runtime, which answers no where the
// system does not save the wide registers. Safe before main.
inline bool ProcessorHasAvx() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0 && SimdCeilingAsked() >= SimdCeiling::Avx2;
#else
    return false;
#endif
}

inline bool ProcessorHasAvx2() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0 && SimdCeilingAsked() >= SimdCeiling::Avx2;
#else
    return false;
#endif
}

// The sixteen-lane forms need the foundation set with its 256-bit forms.
inline bool ProcessorHasAvx512() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512vl") != 0 &&
           SimdCeilingAsked() >= SimdCeiling::Avx512;
#else
    return false;
#endif
}

// The widest path the program takes here, as TESSARO_SIMD names them.
inline const char* SimdPathName() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    if (ProcessorHasAvx2() && ProcessorHasAvx512())
        return "avx512";
    if (ProcessorHasAvx2())
        return "avx2";
    if (ProcessorHasAvx())
        return "avx";
    return "sse2";
#else
    return "portable";
#endif
}

} // namespace platform

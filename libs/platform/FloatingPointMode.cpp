#include "platform/FloatingPointMode.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#define TESSARO_HAS_MXCSR 1
#endif

namespace platform {

uint32_t FloatingPointMode::controlRegister() noexcept
{
#ifdef TESSARO_HAS_MXCSR
    return _mm_getcsr();
#else
    return 0;
#endif
}

FloatingPointMode::FloatingPointMode() noexcept : savedControl_(controlRegister())
{
    std::fegetenv(&saved_);
    // The default environment: all exceptions masked, round to nearest,
    // flags clear.
    std::fesetenv(FE_DFL_ENV);
#ifdef TESSARO_HAS_MXCSR
    _mm_setcsr(kAudioControlRegister);
#endif
}

FloatingPointMode::~FloatingPointMode()
{
    // fesetenv also loads the SSE register from the saved environment, but
    // not every C library restores its denormal bits; set it explicitly.
    std::fesetenv(&saved_);
#ifdef TESSARO_HAS_MXCSR
    _mm_setcsr(savedControl_);
#endif
}

void enableDenormalFlushing() noexcept
{
#ifdef TESSARO_HAS_MXCSR
    constexpr uint32_t kFlushToZero = 0x8000;
    constexpr uint32_t kDenormalsAreZero = 0x0040;
    _mm_setcsr(_mm_getcsr() | kFlushToZero | kDenormalsAreZero);
#endif
}

} // namespace platform

#include "platform/FloatingPointMode.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#define TESSARO_HAS_MXCSR 1
#endif

namespace platform {

namespace detail {
constinit thread_local bool tAudioThread = false;
} // namespace detail

uint32_t FloatingPointMode::controlRegister() noexcept
{
#ifdef TESSARO_HAS_MXCSR
    return _mm_getcsr();
#else
    return 0;
#endif
}

#if defined(__x86_64__)
namespace {

// All exceptions masked, round to nearest, extended precision.
constexpr uint16_t kX87DefaultControl = 0x037F;
// The exception flags, the stack fault and the summary bit.
constexpr uint16_t kX87Flags = 0x00FF;

uint16_t x87Control() noexcept
{
    uint16_t word = 0;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}

uint16_t x87Status() noexcept
{
    uint16_t word = 0;
    asm volatile("fnstsw %0" : "=m"(word));
    return word;
}

} // namespace
#endif

void FloatingPointMode::enter() noexcept
{
    savedControl_ = controlRegister();
#if defined(__x86_64__)
    // The audio thread calls this every buffer with the x87 unit untouched:
    // saving and loading its whole environment would change nothing there.
    x87Default_ = x87Control() == kX87DefaultControl && (x87Status() & kX87Flags) == 0;
    if (x87Default_) {
        _mm_setcsr(kAudioControlRegister);
        return;
    }
#endif
    std::fegetenv(&saved_);
    setAudioFloatingPointMode();
}

void FloatingPointMode::leave() noexcept
{
#if defined(__x86_64__)
    if (x87Default_) {
        // Flags raised inside the scope were not the caller's.
        if ((x87Status() & kX87Flags) != 0)
            asm volatile("fnclex");
        _mm_setcsr(savedControl_);
        return;
    }
#endif
    // fesetenv also loads the SSE register from the saved environment, but
    // not every C library restores its denormal bits; set it explicitly.
    std::fesetenv(&saved_);
#ifdef TESSARO_HAS_MXCSR
    _mm_setcsr(savedControl_);
#endif
}

uint32_t setAudioFloatingPointMode() noexcept
{
    const int raised = std::fetestexcept(FE_ALL_EXCEPT);
    // The default environment: all exceptions masked, round to nearest, flags clear.
    std::fesetenv(FE_DFL_ENV);
#ifdef TESSARO_HAS_MXCSR
    _mm_setcsr(FloatingPointMode::kAudioControlRegister);
#endif
    return static_cast<uint32_t>(raised);
}

AudioThreadScope::AudioThreadScope() noexcept : savedControl_(FloatingPointMode::controlRegister()), wasMarked_(detail::tAudioThread)
{
    std::fegetenv(&saved_);
    setAudioFloatingPointMode();
    detail::tAudioThread = true;
}

AudioThreadScope::~AudioThreadScope()
{
    detail::tAudioThread = wasMarked_;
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

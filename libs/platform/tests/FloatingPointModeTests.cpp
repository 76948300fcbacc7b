#include "platform/FloatingPointMode.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <thread>

namespace {

// Inside the scope: the audio mode whatever the caller had; afterwards the
// caller's rounding, unmasked exception, raised flag and SSE register again.
TEST(FloatingPointMode, SetsTheAudioModeAndRestoresTheCallers)
{
    std::fesetround(FE_UPWARD);
    feenableexcept(FE_DIVBYZERO);
    std::feraiseexcept(FE_INEXACT);
    const uint32_t before = platform::FloatingPointMode::controlRegister();
    {
        platform::FloatingPointMode mode;
        EXPECT_EQ(std::fegetround(), FE_TONEAREST);
        EXPECT_EQ(fegetexcept(), 0);
        EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
#if defined(__x86_64__) || defined(__i386__)
        EXPECT_EQ(platform::FloatingPointMode::controlRegister(), 0x9FC0u);
        // Flush-to-zero: a product below the normal range is zero.
        volatile float tiny = 1e-36f;
        volatile float product = tiny * 1e-5f;
        EXPECT_EQ(product, 0.0f);
#endif
        {
            // A nested scope gives back the outer audio mode.
            platform::FloatingPointMode inner;
        }
        EXPECT_EQ(std::fegetround(), FE_TONEAREST);
#if defined(__x86_64__) || defined(__i386__)
        // The flushed product above raised status flags (the low six bits).
        EXPECT_EQ(platform::FloatingPointMode::controlRegister() & ~0x3Fu, 0x9FC0u);
#endif
    }
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
    EXPECT_EQ(fegetexcept(), FE_DIVBYZERO);
    EXPECT_NE(std::fetestexcept(FE_INEXACT), 0);
    EXPECT_EQ(platform::FloatingPointMode::controlRegister(), before);

    fedisableexcept(FE_ALL_EXCEPT);
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetround(FE_TONEAREST);
}

// A caller already in the default mode (the audio thread's every buffer):
// flags raised inside the scope, on either unit, do not leak out, and the
// caller's own raised flag stays.
TEST(FloatingPointMode, ACallerInTheDefaultModeGetsItsFlagsBack)
{
    std::feclearexcept(FE_ALL_EXCEPT);
    std::feraiseexcept(FE_DIVBYZERO);
    const uint32_t before = platform::FloatingPointMode::controlRegister();
    {
        platform::FloatingPointMode mode;
        EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
        volatile long double third = 1.0L;
        third = third / 3.0L;
        volatile float inexact = 1.0f;
        inexact = inexact / 3.0f;
        EXPECT_NE(std::fetestexcept(FE_INEXACT), 0);
    }
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), FE_DIVBYZERO);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    EXPECT_EQ(platform::FloatingPointMode::controlRegister(), before);
    std::feclearexcept(FE_ALL_EXCEPT);
}

// A device's thread enters the audio mode once and is marked: a scope there
// neither saves nor restores, so what happens on the thread stays (here a
// rounding mode set by hand), while another thread's scope still sets the
// mode and gives its own back. A marked scope on a thread ends with the
// thread's mode and mark as they were.
TEST(FloatingPointMode, AnAudioThreadKeepsItsModeAndOtherCallersGetTheirsBack)
{
    bool markedInside = false;
    int roundingAfterScope = 0;
    uint32_t registerOnThread = 0;
    std::thread device([&] {
        platform::enterAudioThreadMode();
        platform::enterAudioThreadMode();
        markedInside = platform::isAudioThread();
        registerOnThread = platform::FloatingPointMode::controlRegister();
        std::fesetround(FE_DOWNWARD);
        {
            platform::FloatingPointMode mode;
        }
        roundingAfterScope = std::fegetround();
    });
    device.join();
    EXPECT_TRUE(markedInside);
    EXPECT_EQ(roundingAfterScope, FE_DOWNWARD);
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_EQ(registerOnThread & ~0x3Fu, 0x9FC0u);
#endif

    EXPECT_FALSE(platform::isAudioThread());
    std::fesetround(FE_UPWARD);
    const uint32_t before = platform::FloatingPointMode::controlRegister();
    {
        const platform::AudioThreadScope audioThread;
        EXPECT_TRUE(platform::isAudioThread());
        EXPECT_EQ(std::fegetround(), FE_TONEAREST);
#if defined(__x86_64__) || defined(__i386__)
        EXPECT_EQ(platform::FloatingPointMode::controlRegister() & ~0x3Fu, 0x9FC0u);
#endif
        {
            platform::FloatingPointMode mode;
            std::fesetround(FE_TOWARDZERO);
        }
        // The scope on the marked thread gave nothing back.
        EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);
    }
    EXPECT_FALSE(platform::isAudioThread());
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
    EXPECT_EQ(platform::FloatingPointMode::controlRegister(), before);
    {
        platform::FloatingPointMode mode;
        EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    }
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetround(FE_TONEAREST);
}

// For good, as the audio callback asks it: a denormal operand reads as zero,
// an underflowing result is flushed, and the flags raised before come back.
TEST(FloatingPointMode, TheAudioModeReadsADenormalAsZero)
{
    std::fenv_t caller;
    std::fegetenv(&caller);
    std::fesetround(FE_UPWARD);
    std::feraiseexcept(FE_INEXACT);
    volatile float denormal = 1e-40f;
    volatile float large = 1e30f;
    volatile float tiny = 1e-36f;
    ASSERT_NE(denormal * large, 0.0f);
    ASSERT_NE(tiny * 1e-5f, 0.0f);
    const uint32_t raised = platform::setAudioFloatingPointMode();
    const int flagsAfter = std::fetestexcept(FE_INEXACT);
    const int roundingAfter = std::fegetround();
    const float product = denormal * large;
    const float underflow = tiny * 1e-5f;
    std::fesetenv(&caller);
    EXPECT_NE(raised & FE_INEXACT, 0u);
    EXPECT_EQ(flagsAfter, 0);
    EXPECT_EQ(roundingAfter, FE_TONEAREST);
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_EQ(product, 0.0f);
    EXPECT_EQ(underflow, 0.0f);
#else
    (void)product;
    (void)underflow;
#endif
}

} // namespace

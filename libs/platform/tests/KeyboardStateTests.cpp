/*
 * Checks how SDL's modifier bits become held-key flags, and that usages without a key give no
 * character or scan code. The bits are first converted from given values; then SDL's own modifier
 * state is set, read through heldKeys and put back, because the whole process shares it.
 */
#include "platform/KeyboardState.h"
#include "platform/KeyUsage.h"

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

namespace keyboard_state_tests {

// Compares flag by flag, so a flag added to HeldKeys goes unchecked until it is added here.
bool same(const platform::HeldKeys& a, const platform::HeldKeys& b)
{
    return a.shift == b.shift && a.ctrl == b.ctrl && a.alt == b.alt && a.win == b.win && a.capsLock == b.capsLock &&
           a.numLock == b.numLock;
}

TEST(KeyboardState, EitherSideOfAModifierCountsAndTogglesAreTheirOwn)
{
    struct Case {
        uint32_t mod;
        platform::HeldKeys held;
    };
    const Case cases[] = {
        {KMOD_NONE, {}},
        {KMOD_LSHIFT, {.shift = true}},
        {KMOD_RSHIFT, {.shift = true}},
        {KMOD_RCTRL, {.ctrl = true}},
        {KMOD_LALT, {.alt = true}},
        {KMOD_RGUI, {.win = true}},
        {KMOD_CAPS, {.capsLock = true}},
        {KMOD_NUM, {.numLock = true}},
        {KMOD_MODE | KMOD_SCROLL, {}},
        {KMOD_LCTRL | KMOD_RALT | KMOD_CAPS, {.ctrl = true, .alt = true, .capsLock = true}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(same(platform::heldKeysFromModState(c.mod), c.held)) << std::hex << c.mod;

    // What SDL tracks is what is held now.
    const SDL_Keymod before = SDL_GetModState();
    SDL_SetModState(SDL_Keymod(KMOD_LGUI | KMOD_CAPS));
    EXPECT_TRUE(same(platform::heldKeys(), {.win = true, .capsLock = true}));
    SDL_SetModState(before);
}

TEST(KeyboardState, UsagesOutsideTheKeyboardTypeNothingAndHaveNoScanCode)
{
    // SDL_NUM_SCANCODES is the first value past SDL's scancode range, so a bound that is off by
    // one shows here.
    for (const int32_t usage : {-1, 0, int32_t(SDL_NUM_SCANCODES), 100000}) {
        EXPECT_EQ(platform::keyCharacter(usage), U'\0') << usage;
        EXPECT_EQ(platform::setOneScanCode(usage), -1) << usage;
    }
    // In scan code set 1 the keypad's Enter is the main Enter's 0x1C behind an E0 prefix; the
    // value expected here carries no prefix.
    EXPECT_EQ(platform::setOneScanCode(SDL_SCANCODE_KP_ENTER), 0x1C);
    EXPECT_EQ(platform::setOneScanCode(SDL_SCANCODE_MUTE), -1) << "no key of a PC keyboard";
}

} // namespace keyboard_state_tests

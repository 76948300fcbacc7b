// The readers ask whether a frame maps to itself without wrapping it: the
// answer must be WrapPosition's for every kind of window and every side.

#include "engine/patch/BLoopWindow.h"

#include <gtest/gtest.h>

TEST(LoopWindow, MapsToItselfAgreesWithWrapPositionEverywhere)
{
    struct Window {
        int32_t start, end;
    };
    // Long and short loops, one of a frame, and empty and inverted ones.
    const Window windows[] = {{100, 140}, {0, 4}, {7, 8}, {50, 50}, {60, 20}};
    for (const Window& w : windows) {
        for (uint8_t flags = 0; flags < 4; ++flags) {
            for (uint8_t reflect = 0; reflect < 2; ++reflect) {
                BLoopWindow window;
                window.start = w.start;
                window.end = w.end;
                window.wrapFlags = flags;
                window.reflect = reflect;
                for (int32_t p = -300; p <= 400; ++p)
                    ASSERT_EQ(window.MapsToItself(p), window.WrapPosition(p) == p)
                        << w.start << ".." << w.end << " flags " << int(flags) << " reflect " << int(reflect)
                        << " at " << p;
            }
        }
    }
}

// The sideways glide of a row of columns (the database tab's attribute
// columns, the quick-load panel's folders): eased out from where it
// stood, whole pixels truncated toward zero, and on the target exactly once
// the time is over (a late tick too) or under a hundredth of the way remains.

#include "tessaroui/browser/ColumnScrollAnimation.h"

#include <gtest/gtest.h>

namespace column_scroll_animation_test {

using BRWS::ColumnScrollAnimation;

TEST(ColumnScrollAnimation, EasesOutTruncatesTowardZeroAndEndsOnTheTarget)
{
    const struct {
        OV::GP::Point from;
        OV::GP::Point to;
        int64_t elapsedMs;
        OV::GP::Point expected;
    } cases[] = {
        {{-39, 0}, {0, 0}, 0, {-39, 0}},
        // 1 - 2^-1 of the way: -39 + 19.5.
        {{-39, 0}, {0, 0}, 50, {-20, 0}},
        // 1 - 2^-5 = 0.96875: 100 * 0.96875 toward -100.
        {{0, 7}, {-100, 7}, 250, {-96, 7}},
        // 1 - 2^-6.8 > 0.99: there.
        {{0, 0}, {-1000, 0}, 340, {-1000, 0}},
        // 1 - 2^-6.6 falls just short: 989 of the 1000.
        {{0, 0}, {-1000, 0}, 330, {-989, 0}},
        {{-40, 0}, {0, 0}, 499, {0, 0}},
        // A tick that comes late lands on the target all the same.
        {{0, 0}, {-39, 0}, 2000, {-39, 0}},
        // Before the start (a clock read early) stands at the start.
        {{-40, 0}, {0, 0}, -5, {-40, 0}},
    };
    for (const auto& c : cases) {
        const OV::GP::Point at = ColumnScrollAnimation::PointAt(c.from, c.to, c.elapsedMs,
                                                                 ColumnScrollAnimation::kDurationMs);
        EXPECT_EQ(at.x, c.expected.x) << c.elapsedMs << " ms";
        EXPECT_EQ(at.y, c.expected.y) << c.elapsedMs << " ms";
    }
}

} // namespace column_scroll_animation_test

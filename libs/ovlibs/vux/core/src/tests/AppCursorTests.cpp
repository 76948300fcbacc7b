#include "vux/core/src/AppCursors.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// The system kinds on the windowing layer's cursor numbers; no cursor outside
// 1..15, and none for a drawn kind without a display to make it on.
TEST(AppCursors, KindsGiveTheirCursorOrNone)
{
    struct Case {
        int32_t kind;
        int32_t cursor;
    };
    const Case cases[] = {
        {1, 0},  {2, 8},  {3, 6},   {4, 7},   {5, 9},   {6, 5},         {7, 1},         {10, 2},
        {11, 11}, {0, kNoCursor}, {16, kNoCursor}, {-1, kNoCursor}, {INT32_MAX, kNoCursor}, {INT32_MIN, kNoCursor},
        {8, kNoCursor}, {12, kNoCursor},
    };
    CreateAppCursors();
    for (const Case& c : cases)
        EXPECT_EQ(GetCursorForKind(c.kind), c.cursor) << c.kind;
    ReleaseAppCursors();
}

} // namespace

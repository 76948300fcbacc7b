#include "gp/Version.h"

#include <gtest/gtest.h>

namespace {

TEST(Version, UnpacksDecimalFields)
{
    struct Case {
        uint32_t packed;
        uint32_t major, minor, patch;
    };
    const Case cases[] = {
        {10700014, 1, 7, 14}, {1100016, 0, 11, 16}, {10300004, 1, 3, 4},
        {0, 0, 0, 0},         {99999, 0, 0, 99999}, {4294967295u, 429, 49, 67295},
    };
    for (const Case& c : cases) {
        const OV::GP::Version v(c.packed);
        EXPECT_EQ(v.majorNumber, c.major) << c.packed;
        EXPECT_EQ(v.minorNumber, c.minor) << c.packed;
        EXPECT_EQ(v.patchNumber, c.patch) << c.packed;
        EXPECT_EQ(v.buildNumber, 0u);
        EXPECT_FALSE(v.hasBuild);
    }
}

} // namespace

// The status bar's memory figures: the meminfo lines they are read from, and
// the system's own figures in the relations they must hold.

#include "platform/MemoryStatus.h"

#include <gtest/gtest.h>

namespace {

// A key must match up to its colon, so "Mem" and "MemAvail" find nothing although longer keys
// begin with them. -1 stands for a missing key or a line without a number, which keeps it apart
// from the real 0 of "SwapTotal".
TEST(MemoryStatusFigures, MeminfoValuesAreFoundByTheirWholeKey)
{
    const std::string text = "MemTotal:       16318500 kB\nMemFree:         1204312 kB\n"
                             "MemAvailable:    9876543 kB\nSwapTotal:  0 kB\nBroken: kB\n";
    const struct {
        const char* key;
        int64_t kilobytes;
    } cases[] = {{"MemTotal", 16318500}, {"MemAvailable", 9876543}, {"SwapTotal", 0}, {"Mem", -1},
                 {"MemAvail", -1},       {"Broken", -1},           {"Cached", -1}};
    for (const auto& c : cases) EXPECT_EQ(platform::findMeminfoKilobytes(text, c.key), c.kilobytes) << c.key;
    EXPECT_EQ(platform::findMeminfoKilobytes("", "MemTotal"), -1);
}

TEST(MemoryStatusFigures, TheSystemsFiguresHoldTogether)
{
    platform::MemoryStatus status;
    ASSERT_TRUE(platform::readMemoryStatus(status));
    EXPECT_GT(status.totalPhysical, 0u);
    EXPECT_LE(status.availablePhysical, status.totalPhysical);
    EXPECT_LE(status.loadPercent, 100u);
    // The page file figures may equal the physical ones, as on a system without swap, so these
    // comparisons are not strict.
    EXPECT_GE(status.totalPageFile, status.totalPhysical);
    EXPECT_GE(status.availablePageFile, status.availablePhysical);
    EXPECT_GT(status.availableVirtual, 0u) << "this process maps something, not everything";
    // Strict, because the code and stacks of this process already take up part of the address
    // space.
    EXPECT_LT(status.availableVirtual, status.totalVirtual);
}

} // namespace

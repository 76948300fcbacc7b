// Pages straight from the system, and the advice that backs a large area by
// large pages: what is written reads back, the pages around the advised part
// stay as they were, and where the system gives large pages on advice the
// advised part gets them.

#include "platform/ZeroPages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr size_t kLargePage = size_t(2) << 20;

// The system backs advised areas by large pages.
bool LargePagesOnAdvice()
{
    std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(file, modes);
    return modes.find("[madvise]") != std::string::npos || modes.find("[always]") != std::string::npos;
}

// The kilobytes of large pages in the mapping that holds `address`.
int64_t LargePageKilobytesAt(const void* address)
{
    std::ifstream maps("/proc/self/smaps");
    const auto at = reinterpret_cast<uintptr_t>(address);
    bool inside = false;
    for (std::string line; std::getline(maps, line);) {
        uintptr_t begin = 0, end = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> begin >> dash >> end && dash == '-' && line.find(' ') > line.find('-')) {
            inside = at >= begin && at < end;
            continue;
        }
        if (inside && line.rfind("AnonHugePages:", 0) == 0)
            return std::stoll(line.substr(14));
    }
    return -1;
}

} // namespace

TEST(ZeroPages, AdvisedLargePagesHoldWhatIsWrittenAndTheEdgesStaySmall)
{
    // Three large pages and a bit, from an address that need not be aligned.
    const size_t size = 3 * kLargePage + 12345;
    auto* memory = static_cast<uint8_t*>(platform::mapZeroPages(size + kLargePage));
    ASSERT_NE(memory, nullptr);
    uint8_t* area = memory + 4096 * 3;
    platform::adviseLargePages(area, size);
    // Too small to hold a large page: nothing to advise, nothing changes.
    platform::adviseLargePages(area, 4096);
    platform::adviseLargePages(nullptr, 0);
    for (size_t i = 0; i < size; ++i)
        ASSERT_EQ(area[i], 0) << i;
    for (size_t i = 0; i < size; ++i)
        area[i] = uint8_t(i * 7 + 3);
    for (size_t i = 0; i < size; ++i)
        ASSERT_EQ(area[i], uint8_t(i * 7 + 3)) << i;

    if (LargePagesOnAdvice()) {
        const auto first = (reinterpret_cast<uintptr_t>(area) + kLargePage - 1) & ~uintptr_t(kLargePage - 1);
        EXPECT_GE(LargePageKilobytesAt(reinterpret_cast<void*>(first)), int64_t(2 * kLargePage / 1024))
            << "the advised whole large pages are not backed by large pages";
        // The part before the first whole large page is not advised.
        EXPECT_EQ(LargePageKilobytesAt(area), 0);
    }
    platform::unmapZeroPages(memory, size + kLargePage);
}

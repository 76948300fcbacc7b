#include "gp/ExecutableMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The protection /proc/self/maps shows for the mapping holding `address` ("rw-p", "r-xp").
std::string protectionAt(const void* address)
{
    std::ifstream maps("/proc/self/maps");
    const auto at = reinterpret_cast<uintptr_t>(address);
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, protection;
        fields >> range >> protection;
        const uintptr_t start = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
        const uintptr_t end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
        if (at >= start && at < end)
            return protection;
    }
    return {};
}

#if defined(__x86_64__)
// mov eax, 42; ret
constexpr unsigned char kAnswer42[] = {0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3};

// Code written while the block is writable runs once it is executable; the
// pages are never writable and executable at once, and a write while
// executable faults.
TEST(ExecutableMemory, WrittenCodeRunsAfterSetExecutableAndCannotBeWrittenThen)
{
    std::unique_ptr<OV::GP::ExecutableMemory> block = OV::GP::ExecutableMemory::create(sizeof kAnswer42);
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(block->isWritable());
    EXPECT_EQ(protectionAt(block->base()), "rw-p");
    std::memcpy(block->base(), kAnswer42, sizeof kAnswer42);

    ASSERT_TRUE(block->setExecutable(sizeof kAnswer42));
    EXPECT_FALSE(block->isWritable());
    EXPECT_EQ(protectionAt(block->base()), "r-xp");
    const auto answer = reinterpret_cast<int (*)()>(block->base());
    EXPECT_EQ(answer(), 42);
    EXPECT_DEATH(static_cast<volatile unsigned char*>(block->base())[0] = 0xC3, "");

    // Writable again for the next code: no longer executable.
    ASSERT_TRUE(block->setWritable(sizeof kAnswer42));
    EXPECT_EQ(protectionAt(block->base()), "rw-p");
    EXPECT_FALSE(block->setExecutable(block->size() + 1));
}
#endif

} // namespace

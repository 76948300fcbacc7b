#include "gp/ExecutableMemory.h"

#include "MappingProtection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

std::string protectionAt(const void* address) { return testing_support::mappingProtectionAt(address); }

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

// The region object heads its own pages; sealing never leaves them writable.
TEST(ExecutableRegion, RefusesANegativeLengthAndSealsWithoutWriteAccess)
{
    EXPECT_EQ(OV::GP::allocateVirtualRegion(-1), nullptr);
    OV::GP::ExecutableRegion* region = OV::GP::allocateVirtualRegion(0);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(protectionAt(region), "rw-p");
    ASSERT_TRUE(OV::GP::sealRegion(region, region->sealedLength()));
    EXPECT_EQ(region->sealed, 1);
    EXPECT_EQ(protectionAt(region), "r-xp");
    ASSERT_TRUE(OV::GP::unsealRegion(region, region->sealedLength()));
    EXPECT_EQ(region->sealed, 0);
    EXPECT_EQ(protectionAt(region), "rw-p") << "never writable and executable at once";
    EXPECT_TRUE(OV::GP::freeVirtualRegion(region));
    EXPECT_EQ(protectionAt(region), "");
}

} // namespace

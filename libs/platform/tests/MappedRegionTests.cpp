/*
 * Looks up the mapped memory region around a function and around a global, and checks that
 * addresses with nothing mapped there yield none.
 */
#include "platform/MappedRegion.h"

#include <gtest/gtest.h>

namespace {

// Non-const and initialised, so it lies in writable data.
int dataObject = 7;

void codeMarker() {}

} // namespace

TEST(MappedRegion, FindsTheCodeAndDataRegionsOfTheProgram)
{
    platform::MappedRegion code;
    ASSERT_TRUE(platform::findMappedRegion(reinterpret_cast<const void*>(&codeMarker), code));
    EXPECT_TRUE(code.executable);
    EXPECT_LE(code.begin, reinterpret_cast<uintptr_t>(&codeMarker));
    // The end is exclusive, hence strictly greater here while the begin may equal the address.
    EXPECT_GT(code.end, reinterpret_cast<uintptr_t>(&codeMarker));

    platform::MappedRegion data;
    ASSERT_TRUE(platform::findMappedRegion(&dataObject, data));
    EXPECT_TRUE(data.writable);
    EXPECT_FALSE(data.executable);
    EXPECT_GT(data.size(), 0u);
}

TEST(MappedRegion, AnUnmappedAddressHasNoRegion)
{
    platform::MappedRegion region;
    EXPECT_FALSE(platform::findMappedRegion(nullptr, region));
    EXPECT_FALSE(platform::findMappedRegion(reinterpret_cast<const void*>(uintptr_t(16)), region));
}

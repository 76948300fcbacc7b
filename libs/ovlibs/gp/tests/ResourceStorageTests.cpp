#include "gp/ResourceRegistry.h"
#include "gp/ResourceStorage.h"
#include "gp/ResourceStream.h"

#include <gtest/gtest.h>

using namespace OV::GP;

TEST(ResourceStorage, ReadsRegisteredBytesAndRefusesWrites)
{
    static const uint8_t bytes[] = {3, 0, 0, 0, 'a', 'b', 'c'};
    registerResource(internString("ResourceStorageTests/abc"), ResourceData{bytes, sizeof bytes});

    ResourceStream stream;
    ASSERT_TRUE(stream.openByName("ResourceStorageTests/abc"));
    EXPECT_EQ(stream.resource().mode(), kModeRead);
    EXPECT_EQ(stream.resource().size(), sizeof bytes);
    EXPECT_EQ(stream.readString(), "abc");
    EXPECT_EQ(stream.resource().state(), kStateEnd);

    stream.resource().seek(4, kSeekBegin);
    EXPECT_EQ(stream.resource().tell(), 4);
    EXPECT_EQ(stream.resource().write("x", 1), 0u);
    EXPECT_EQ(stream.resource().state(), kStateError);
    EXPECT_EQ(bytes[4], 'a');
    stream.resource().seek(1, kSeekCurrent); // refused in state 3
    EXPECT_EQ(stream.resource().tell(), 4);
    stream.resource().seek(-2, kSeekEnd);
    EXPECT_EQ(stream.resource().tell(), 5);
    EXPECT_EQ(stream.resource().state(), kStateGood);
}

TEST(ResourceStorage, UnknownNameFails)
{
    ResourceStorage storage;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(storage.openByName("ResourceStorageTests/none"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot resolve resource: ResourceStorageTests/none\n");
    EXPECT_FALSE(storage.isGood());
    EXPECT_EQ(storage.tell(), -1);
}

#include "tslibs/ovsound/Item.h"

#include "gp/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using OV::SOUND::Item;
using OV::SOUND::Uuid;

// The block is the UUID structure as it stands in memory: the version is the
// high nibble of its third field, which the stream writes in the file's order.
TEST(RandomUuid, ItemUuidsAreVersionFourInTheirThirdField)
{
    for (int i = 0; i < 64; ++i) {
        Item item;
        const Uuid& uuid = item.getUuid();
        uint16_t third = 0;
        std::memcpy(&third, uuid.data() + 6, 2);
        ASSERT_EQ(third >> 12, 4) << i;
        ASSERT_EQ(uuid[8] >> 6, 2) << i; // RFC 4122 variant

        OV::GP::MemoryStream stream;
        ASSERT_TRUE(stream.open(OV::GP::kModeUpdate, 64, 1.0f));
        OV::SOUND::writeUuid(uuid, stream);
        ASSERT_EQ(stream.memory().tell(), 16);
        const uint8_t* written = stream.memory().data();
        EXPECT_EQ(written[7] >> 4, 4) << i; // high byte of the little-endian third field
        EXPECT_EQ(written[8] >> 6, 2) << i;
    }
    EXPECT_NE(Item().getUuid(), Item().getUuid());
}

} // namespace

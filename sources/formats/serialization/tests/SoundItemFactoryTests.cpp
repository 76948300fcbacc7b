/*
 * Checks which classes the application's sound item factory builds, and that repositories written
 * to memory read back to the same bytes. Items are named by a type number together with a domain,
 * and a number paired with the wrong domain must not match. Repositories build their items through
 * a factory that is set for the whole process, so a test that replaces it has to put it back.
 */
#include "formats/serialization/BOVSRepository.h"

#include "gp/MemoryStream.h"
#include "tslibs/ovsound/ContainerItems.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace OV::SOUND;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes writeToMemory(BOVSRepository& repository)
{
    OV::GP::MemoryStream stream;
    EXPECT_TRUE(stream.open(OV::GP::kModeUpdate, 1024, 1.0f));
    EXPECT_TRUE(repository.Write(stream));
    const auto* data = stream.memory().data();
    return Bytes(data, data + size_t(stream.memory().tell()));
}

bool readFromMemory(BOVSRepository& repository, const Bytes& bytes)
{
    OV::GP::MemoryStream stream;
    stream.openConstBuffer(bytes.data(), bytes.size());
    // The result goes back to the caller unasserted, so that a test can restore shared state
    // before it judges the read.
    return repository.Read(stream);
}

} // namespace

TEST(SoundItemFactoryTest, BuildsTheApplicationsItemsAndLeavesTheRestToTheLibrary)
{
    BOVSRepository::InstallItemFactory();
    OVSItemFactory factory;
    // The caller owns what create returns, hence the unique_ptr.
    std::unique_ptr<Item> item(factory.create(BOVSoundPreset::kType, kAppItemDomain));
    auto* preset = dynamic_cast<BOVSoundPreset*>(item.get());
    ASSERT_NE(preset, nullptr);
    // The preset's own children, then the header under 1001.
    ASSERT_EQ(preset->getChildCount(), 4u);
    EXPECT_EQ(preset->getChildKey(preset->getChildAt(3)), BOVSoundPreset::kHeaderKey);
    ASSERT_NE(preset->GetSoundHeader(), nullptr);
    EXPECT_EQ(preset->GetSoundHeader()->getParent(), preset);
    EXPECT_NE(preset->getSoundInfoItem(), nullptr);
    EXPECT_NE(preset->getPresetChunkItem(), nullptr);

    // Of the preset kind and of the opaque level below it, which deferred loading looks for.
    for (auto [typeId, domain] : {std::pair{3u, kAppItemDomain}, {101u, kDomain}, {106u, kDomain}, {1u, kDomain}})
        EXPECT_TRUE(preset->isKindOf(typeId, domain)) << typeId;
    // Type numbers count only within their own domain: 3 belongs to the application's, 101 to the
    // library's.
    EXPECT_FALSE(preset->isKindOf(3, kDomain));
    EXPECT_FALSE(preset->isKindOf(101, kAppItemDomain));

    std::unique_ptr<Item> copy(preset->clone());
    auto* presetCopy = dynamic_cast<BOVSoundPreset*>(copy.get());
    ASSERT_NE(presetCopy, nullptr);
    ASSERT_NE(presetCopy->GetSoundHeader(), nullptr);
    // A shared header would be changed through either preset, so the clone must bring its own.
    EXPECT_NE(presetCopy->GetSoundHeader(), preset->GetSoundHeader());

    std::unique_ptr<Item> header(factory.create(BOVSoundHeader::kType, kAppItemDomain));
    ASSERT_NE(dynamic_cast<BOVSoundHeader*>(header.get()), nullptr);
    EXPECT_TRUE(header->isKindOf(4, kAppItemDomain));
    EXPECT_FALSE(header->isKindOf(4, kDomain));

    // The same factory also answers for library types. A known number in the wrong domain gives
    // null, and so does 5 in the application's domain.
    std::unique_ptr<Item> bank(factory.create(kTypeBank, kDomain));
    EXPECT_NE(dynamic_cast<Bank*>(bank.get()), nullptr);
    EXPECT_EQ(factory.create(BOVSoundPreset::kType, kDomain), nullptr);
    EXPECT_EQ(factory.create(5, kAppItemDomain), nullptr);
}

TEST(SoundItemFactoryTest, TheInstalledFactoryDecidesWhatAHeaderBecomes)
{
    BOVSRepository::InstallItemFactory();
    BOVSRepository written;
    // With a null first argument the item ends up as the root's first child, which is where the
    // reading side looks for it.
    auto* header = dynamic_cast<BOVSoundHeader*>(written.CreateItem(nullptr, BOVSoundHeader::kType, kAppItemDomain));
    ASSERT_NE(header, nullptr);
    // The cast wraps at 256: index 85 holds 255 and index 86 holds 2.
    for (size_t i = 0; i < header->header.size(); ++i) header->header[i] = uint8_t(i * 3);
    const Bytes bytes = writeToMemory(written);

    BOVSRepository read;
    ASSERT_TRUE(readFromMemory(read, bytes));
    auto* readHeader = dynamic_cast<BOVSoundHeader*>(read.getRoot()->getChildAt(0));
    ASSERT_NE(readHeader, nullptr);
    EXPECT_EQ(readHeader->header, header->header);
    EXPECT_EQ(writeToMemory(read), bytes);

    // With only the library's factory the same child is a generic item that keeps its bytes.
    ItemFactory& installed = installedFactory();
    setItemFactory(&getRepositoryFactory());
    BOVSRepository plain;
    // The result is only stored here. An ASSERT that failed before the factory was put back would
    // leave the test at once, and later tests would run with the library's factory.
    const bool readPlain = readFromMemory(plain, bytes);
    setItemFactory(&installed);
    ASSERT_TRUE(readPlain);
    Item* generic = plain.getRoot()->getChildAt(0);
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(generic->getItemName(), "GenericItem");
    EXPECT_EQ(generic->getTypeId(), BOVSoundHeader::kType);
    EXPECT_EQ(generic->getDomain(), kAppItemDomain);
    // A generic item writes back the bytes it was read from, so a repository survives a round trip
    // even where its header class is not known.
    EXPECT_EQ(writeToMemory(plain), bytes);
}

TEST(SoundItemFactoryTest, AShortHeaderIsRefused)
{
    BOVSoundHeader header;
    OV::GP::MemoryStream out;
    ASSERT_TRUE(out.open(OV::GP::kModeUpdate, 1024, 1.0f));
    WriteContext writeContext;
    ASSERT_EQ(writeItem(header, out, writeContext), kStatusOk);
    Bytes bytes(out.memory().data(), out.memory().data() + size_t(out.memory().tell()));
    // Header, two entries, the Item payload, 222 bytes, the children block.
    ASSERT_EQ(bytes.size(), 40u + 40 + 4 + 222 + 8);

    // One byte cuts into the 8-byte children block. Nine remove that block and the last header
    // byte. A hundred remove the block and 92 header bytes, which leaves 130 of 222.
    for (size_t cut : {size_t(1), size_t(9), size_t(100)}) {
        const Bytes shortBytes(bytes.begin(), bytes.end() - std::ptrdiff_t(cut));
        OV::GP::MemoryStream in;
        in.openConstBuffer(shortBytes.data(), shortBytes.size());
        BOVSoundHeader read;
        ReadContext readContext;
        EXPECT_EQ(readItem(read, in, readContext), kStatusMalformed) << cut;
    }
}

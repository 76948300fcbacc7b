/*
 * Checks which object a factory builds, either from one type id and domain or from the list of
 * levels in a record's header. create answers to exact pairs, while createGeneric picks a library
 * class by a fixed order and lets the first level of the list give the item its identity. The
 * later tests follow what depends on this: default children come from whichever factory is
 * installed while a constructor runs, and an unknown class passes through peeking, generic
 * creation, reading and writing without losing bytes.
 */
#include "tslibs/ovsound/ContainerItems.h"
#include "tslibs/ovsound/GenericItem.h"
#include "tslibs/ovsound/ItemFactory.h"
#include "tslibs/ovsound/PropertyList.h"
#include "tslibs/ovsound/ResourceItems.h"

#include "gp/MemoryStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace OV::SOUND;

namespace {

constexpr uint32_t kOtherDomain = 0x4F565434;

// The pairs are written type id first, while the entries store the domain first. Sizes stay 0, so
// these lists describe the levels alone and not a readable record.
HeaderEntries entriesOf(std::initializer_list<std::pair<uint32_t, uint32_t>> levels)
{
    HeaderEntries entries;
    for (const auto& [typeId, domain] : levels) entries.push_back({0, domain, typeId, 1});
    return entries;
}

} // namespace

TEST(ItemFactoryTest, RepositoryFactoryBuildsEveryLibraryClass)
{
    struct Case {
        uint32_t typeId;
        const char* name;
    };
    const Case cases[] = {
        {1, "Item"},
        {100, "Bank"},
        {101, "Preset"},
        {102, "BankContainer"},
        {103, "PresetContainer"},
        {104, "BinaryChunkItem"},
        {106, "OpaqueBlockItem"},
        {108, "SoundInfoItem"},
        {109, "PresetChunkItem"},
        {110, "ExternalFileReference"},
        {111, "Resources"},
        {112, "AudioSampleItem"},
        {113, "InternalResourceReferenceItem"},
        {114, "PictureItem"},
        {115, "SubtreeItem"},
        {117, "AppSpecific"},
        {118, "RepositoryRoot"},
        {120, "AutomationParameters"},
        {121, "ControllerAssignments"},
        {122, "Module"},
        {123, "ModuleBank"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Item> item(getRepositoryFactory().create(c.typeId, kDomain));
        ASSERT_NE(item, nullptr) << c.typeId;
        EXPECT_EQ(item->getTypeId(), c.typeId);
        EXPECT_EQ(item->getDomain(), kDomain);
        EXPECT_EQ(item->getItemName(), c.name);
        EXPECT_TRUE(item->isKindOf(c.typeId, kDomain));
        EXPECT_EQ(item->getParent(), nullptr);
        // The clone is a separate object with its own owner, so both pointers delete what they
        // hold.
        std::unique_ptr<Item> copy(item->clone());
        EXPECT_EQ(copy->getItemName(), c.name);
        // Another domain, or the base factory, builds none of them.
        EXPECT_EQ(getRepositoryFactory().create(c.typeId, kOtherDomain), nullptr);
        // Type 1 is left out because the base factory does build a plain Item, as the end of this
        // test checks.
        if (c.typeId != 1) {
            EXPECT_EQ(ItemFactory().create(c.typeId, kDomain), nullptr);
        }
    }
    // The gaps between the known ids and the number just past the last one must give null, not a
    // substitute item.
    for (uint32_t unused : {0u, 2u, 3u, 4u, 105u, 107u, 116u, 119u, 124u})
        EXPECT_EQ(getRepositoryFactory().create(unused, kDomain), nullptr) << unused;
    std::unique_ptr<Item> plain(ItemFactory().create(1, kDomain));
    EXPECT_NE(plain, nullptr);
}

TEST(ItemFactoryTest, GenericItemsTakeTheFirstClassInTheListOrder)
{
    struct Case {
        HeaderEntries entries;
        const char* name;
        uint32_t typeId;
        uint32_t domain;
    };
    // Each list runs from the most derived level down to Item. In the first case both 101 and 106
    // could match, and the preset wins. In the case of 301, level 122 is passed over for 106,
    // although it stands nearer to the front. An empty list still gives an item, with id 0 and
    // domain 0.
    const Case cases[] = {
        {entriesOf({{200, kDomain}, {101, kDomain}, {106, kDomain}, {1, kDomain}}), "GenericPreset", 200, kDomain},
        {entriesOf({{500, 7}, {100, kDomain}, {1, kDomain}}), "GenericBank", 500, 7},
        // The order, not the nearest base: a picture's descendant is a binary chunk item,
        {entriesOf({{300, kDomain}, {114, kDomain}, {104, kDomain}, {1, kDomain}}), "GenericBinaryChunkItem", 300, kDomain},
        // a module's or a root's an opaque block item, an application item's a subtree item.
        {entriesOf({{301, kDomain}, {122, kDomain}, {106, kDomain}, {1, kDomain}}), "GenericOpaqueBlockItem", 301, kDomain},
        {entriesOf({{302, kDomain}, {118, kDomain}, {106, kDomain}, {1, kDomain}}), "GenericOpaqueBlockItem", 302, kDomain},
        {entriesOf({{303, kDomain}, {117, kDomain}, {115, kDomain}, {1, kDomain}}), "GenericSubtreeItem", 303, kDomain},
        {entriesOf({{304, kDomain}, {112, kDomain}, {1, kDomain}}), "GenericAudioSampleItem", 304, kDomain},
        {entriesOf({{305, kDomain}, {123, kDomain}, {1, kDomain}}), "GenericModuleBank", 305, kDomain},
        {entriesOf({{250, kDomain}, {1, kDomain}}), "GenericItem", 250, kDomain},
        // A library type id under another domain is no library class.
        {entriesOf({{250, 9}, {100, 9}, {1, 9}}), "GenericItem", 250, 9},
        {{}, "GenericItem", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeId);
        std::unique_ptr<Item> item(getRepositoryFactory().createGeneric(c.entries));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->getItemName(), c.name);
        EXPECT_EQ(item->getTypeId(), c.typeId);
        EXPECT_EQ(item->getDomain(), c.domain);
        EXPECT_TRUE(item->isKindOf(c.typeId, c.domain));
        // Holds for the empty list and for the list whose levels are all in domain 9 too, because
        // the object built is an Item whatever its header said.
        EXPECT_TRUE(item->isKindOf(1, kDomain));
        EXPECT_EQ(std::unique_ptr<Item>(item->clone())->getItemName(), c.name);
    }
    // The base factory has no library classes to choose from, so even a list with a preset level
    // gives the plain generic item.
    std::unique_ptr<Item> base(ItemFactory().createGeneric(entriesOf({{200, kDomain}, {101, kDomain}, {1, kDomain}})));
    EXPECT_EQ(base->getItemName(), "GenericItem");
}

TEST(ItemFactoryTest, AGenericBankAnswersForItsFirstLevelAndItsClass)
{
    std::unique_ptr<Item> item(getRepositoryFactory().createGeneric(entriesOf({{130, kDomain}, {100, kDomain}, {1, kDomain}})));
    // The cast checks the real C++ type, which isKindOf cannot prove, since a generic item also
    // answers for the id of its first level.
    auto* bank = dynamic_cast<GenericItem<Bank>*>(item.get());
    ASSERT_NE(bank, nullptr);
    // Built by the bank's constructor, default child included.
    EXPECT_NE(dynamic_cast<PresetContainer*>(bank->findChild(0)), nullptr);
    EXPECT_TRUE(bank->isKindOf(130, kDomain));
    EXPECT_TRUE(bank->isKindOf(100, kDomain));
    // Neither a neighbouring unknown id nor another library class is accepted; the item answers
    // for 130, for what a Bank is, and nothing wider.
    EXPECT_FALSE(bank->isKindOf(131, kDomain));
    EXPECT_FALSE(bank->isKindOf(101, kDomain));
    PropertyList properties;
    bank->getProperties(properties);
    std::string size;
    ASSERT_TRUE(properties.findText("generic-item-size", size));
    EXPECT_EQ(size, "0");
}

TEST(ItemFactoryTest, InstalledFactoryMakesTheDefaultChildren)
{
    // A factory that cannot make sound information: presets simply lack it.
    struct NoSoundInfo : RepositoryFactory {
        Item* create(uint32_t typeId, uint32_t domain) override
        {
            // Declines a single type and leaves the rest to the normal factory, so the other
            // default children are still made.
            return typeId == kTypeSoundInfoItem ? nullptr : RepositoryFactory::create(typeId, domain);
        }
    } factory;
    setItemFactory(&factory);
    Preset preset;
    Module module;
    // Put back before the checks, since the installed factory is shared by later tests and this
    // one is a local that ends with the function.
    setItemFactory(&getRepositoryFactory());
    EXPECT_EQ(preset.findChild(0), nullptr);
    // The missing child leaves a hole: findChild(0) is null although two children exist, so the
    // others keep their own keys and do not move up.
    EXPECT_EQ(preset.getChildCount(), 2u);
    EXPECT_EQ(module.findChild(0), nullptr);
    EXPECT_NE(module.findChild(1), nullptr);
}

TEST(ItemFactoryTest, APicturesDescendantTravelsAsABinaryChunkItemWithTwoKeptLevels)
{
    // Another program's class 700 derived from a picture, with a payload of its own.
    struct PictureDerived : PictureItem {
        uint32_t getDomain() const override { return 0x0BADC0DE; }
        uint32_t getTypeId() const override { return 700; }
        Status write(OV::GP::Stream& stream, WriteContext& context) const override
        {
            // Opens level 700 before the picture writes its own levels, so the header lists 700
            // first and the number below lands behind the picture's data.
            ItemFrameWriter frame(stream, 0x0BADC0DE, 700);
            const Status status = PictureItem::write(stream, context);
            stream.writeUInt32(0xFEEDFACE);
            return status;
        }
    } source;
    const uint8_t pixels[] = {10, 20, 30, 40};
    ASSERT_TRUE(source.chunk.assign(pixels, sizeof pixels));
    source.pictureType = 3;

    auto record = [](const Item& item) {
        OV::GP::MemoryStream stream;
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda returns a
        // vector.
        EXPECT_TRUE(stream.open(OV::GP::kModeUpdate, 1024, 1.0f));
        WriteContext context;
        EXPECT_EQ(writeItem(item, stream, context), kStatusOk);
        return std::vector<uint8_t>(stream.memory().data(), stream.memory().data() + size_t(stream.memory().tell()));
    };
    const std::vector<uint8_t> bytes = record(source);

    OV::GP::MemoryStream in;
    in.openConstBuffer(bytes.data(), bytes.size());
    // The peek has to leave the stream at the start of the record, because readItem reads the same
    // record from it next.
    std::unique_ptr<Item> item(getRepositoryFactory().createGeneric(peekHeaderEntries(in)));
    ASSERT_NE(item, nullptr);
    ReadContext context;
    ASSERT_EQ(readItem(*item, in, context), kStatusOk);
    EXPECT_EQ(item->getItemName(), "GenericBinaryChunkItem");
    EXPECT_TRUE(item->isKindOf(700, 0x0BADC0DE));
    EXPECT_FALSE(item->isKindOf(kTypePictureItem, kDomain)); // only the first level is recognised
    auto* chunk = dynamic_cast<BinaryChunkItem*>(item.get());
    ASSERT_NE(chunk, nullptr);
    ASSERT_EQ(chunk->chunk.length(), 4u);
    EXPECT_EQ(chunk->chunk.data()[3], 40);
    // Byte equality covers the levels the item does not understand, here 700 and the picture's, as
    // well as the identifier, which reading takes from the record.
    EXPECT_EQ(record(*item), bytes);
    // A copy carries the kept levels too; only its identifier is new.
    std::unique_ptr<Item> copy(item->clone());
    std::vector<uint8_t> copied = record(*copy);
    // Stops the test on a size mismatch, before the copy below writes at fixed offsets.
    ASSERT_EQ(copied.size(), bytes.size());
    // The identifier fills bytes 24 to 39, behind the 8-byte size and four 4-byte words. Putting
    // the source's identifier there lets the rest be compared in one step.
    std::copy(bytes.begin() + 24, bytes.begin() + 40, copied.begin() + 24);
    EXPECT_EQ(copied, bytes);
}

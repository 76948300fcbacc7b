/*
 * Exercises the item tree: how children get keys, positions and owners, what each container
 * admits, what new items hold and what clones carry over, plus kind tests, property lookup and
 * version text. Children are created with new and belong to the parent that accepts them, while a
 * refusal leaves them with the caller, which is why refused items sit on the stack or in a
 * unique_ptr. A check uses ASSERT where later lines depend on its result. The item factory is
 * shared by the whole process, so the test that swaps it has to put it back.
 */
#include "tslibs/ovsound/ContainerItems.h"
#include "tslibs/ovsound/GenericItem.h"
#include "tslibs/ovsound/ItemFactory.h"
#include "tslibs/ovsound/PropertyList.h"
#include "tslibs/ovsound/ResourceItems.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <vector>

using namespace OV::SOUND;

namespace {

// Keys come back in position order, not sorted, so comparing the result checks both which keys
// exist and where each child stands.
std::vector<int32_t> keysOf(const Item& item)
{
    std::vector<int32_t> keys;
    for (uint32_t i = 0; i < item.getChildCount(); ++i) keys.push_back(item.getChildKey(item.getChildAt(i)));
    return keys;
}

// Installs a factory for the scope of a test and puts the library's back afterwards.
struct ScopedFactory {
    // Only the pointer is handed over, so declare the factory before this object: it is then
    // destroyed after the library's factory is back. The destructor does not remember the previous
    // factory, so an inner scope would not bring back an outer one.
    explicit ScopedFactory(ItemFactory* factory) { setItemFactory(factory); }
    ~ScopedFactory() { setItemFactory(&getRepositoryFactory()); }
};

} // namespace

TEST(ItemTreeTest, AddChildSearchesFromTheChildCount)
{
    struct Case {
        std::vector<int32_t> taken;
        int32_t expected;
    };
    // The count is only where the upward search starts, so a gap below it stays open: with {0, 1,
    // 5} there are three children and the new key is 3, although 2 is free.
    const Case cases[] = {
        {{}, 0},
        {{0, 1, 3}, 4}, // starts at 3, taken
        {{0, 1, 5}, 3},
        {{7}, 1},
    };
    for (const Case& c : cases) {
        Item parent;
        for (int32_t key : c.taken) ASSERT_TRUE(parent.insertChildAt(key, new Item()));
        Item* child = new Item();
        ASSERT_TRUE(parent.addChild(child));
        EXPECT_EQ(parent.getChildKey(child), c.expected);
        EXPECT_EQ(child->getParent(), &parent);
    }
}

TEST(ItemTreeTest, KeysAndPositions)
{
    Item parent;
    Item other;
    EXPECT_FALSE(parent.addChild(nullptr));
    // -1 is the answer for an item that is not a child here, so it cannot serve as an ordinary
    // key.
    EXPECT_EQ(parent.getChildKey(&other), -1);
    for (int32_t key : {5, 2, 9}) ASSERT_TRUE(parent.insertChildAt(key, new Item()));
    // The refused item lives on the stack. Had the parent kept it, the parent would later delete
    // an object that was never allocated with new.
    EXPECT_FALSE(parent.insertChildAt(2, &other)); // taken, whatever it holds
    EXPECT_EQ(keysOf(parent), (std::vector<int32_t>{5, 2, 9}));
    // Positions run from 0 to 2 here; asking for the position equal to the count gives null.
    EXPECT_EQ(parent.getChildAt(3), nullptr);
    EXPECT_EQ(parent.findChild(9), parent.getChildAt(2));
    EXPECT_EQ(parent.findChild(3), nullptr);
    // The search begins at the given key itself and goes up: 2 is taken, 3 is free. Position plays
    // no part in it.
    EXPECT_EQ(parent.nextFreeKey(2), 3);
    EXPECT_EQ(parent.nextFreeKey(9), 10);

    // The search ends when the last key before -1 is taken.
    Item full;
    ASSERT_TRUE(full.insertChildAt(-2, new Item()));
    EXPECT_EQ(full.nextFreeKey(-2), -1);
}

TEST(ItemTreeTest, MovingKeepsTheKeyAndAppends)
{
    Item parent;
    for (int32_t key : {0, 1, 2}) ASSERT_TRUE(parent.insertChildAt(key, new Item()));
    Item* first = parent.getChildAt(0);
    ASSERT_TRUE(first->moveTo(&parent));
    // Moving within the same parent still detaches first and then appends, so the child at
    // position 0 ends up last while its key stays 0.
    EXPECT_EQ(keysOf(parent), (std::vector<int32_t>{1, 2, 0}));
    EXPECT_EQ(first->getParent(), &parent);

    // Into another parent under the same key; refused there when the key is taken.
    Item target;
    ASSERT_TRUE(target.insertChildAt(1, new Item()));
    Item* second = parent.findChild(1);
    EXPECT_FALSE(second->moveTo(&target));
    // The old parent lets go before the new one is asked, so a refused move does not put the item
    // back. It now has no parent and the caller must delete it, hence the unique_ptr below.
    EXPECT_EQ(second->getParent(), nullptr);
    EXPECT_EQ(parent.getChildCount(), 2u);
    std::unique_ptr<Item> detached(second);

    // A detached item goes in through the new parent's kind rules.
    Bank bank;
    EXPECT_FALSE(detached->moveTo(&bank));
    auto* preset = new Preset();
    ASSERT_TRUE(preset->moveTo(&bank));
    // The bank passes a preset on to its preset list at key 0, so the preset's parent is that list
    // and not the bank. Its key comes from the list's own numbering, which starts at 100.
    EXPECT_EQ(preset->getParent(), bank.findChild(0));
    EXPECT_EQ(bank.findChild(0)->getChildKey(preset), 100);

    // No new parent: detached, owned by the caller.
    Item* third = parent.findChild(2);
    ASSERT_TRUE(third->moveTo(nullptr));
    EXPECT_EQ(third->getParent(), nullptr);
    EXPECT_EQ(parent.findChild(2), nullptr);
    delete third;
}

TEST(ItemTreeTest, DestroyingAnAttachedItemUnlinksIt)
{
    Bank bank;
    Preset* preset = bank.addPreset();
    ASSERT_NE(preset, nullptr);
    Item* presets = bank.findChild(0);
    // The destructor takes the preset out of its parent's list. Without that the list would keep a
    // dangling pointer and delete it a second time.
    delete preset;
    EXPECT_EQ(presets->getChildCount(), 0u);
    EXPECT_EQ(presets->findChild(100), nullptr);
    // The bank's own destruction must not meet the preset again.
}

TEST(ItemTreeTest, ContainersTakeOnlyTheirKinds)
{
    struct Case {
        const char* what;
        std::unique_ptr<Item> parent;
        uint32_t childType;
        bool accepted;
    };
    std::vector<Case> cases;
    // The cases are pushed one by one because an initializer list can only be copied from, and a
    // unique_ptr cannot be copied.
    cases.push_back({"bank takes a preset", std::make_unique<Bank>(), kTypePreset, true});
    cases.push_back({"bank refuses a bank", std::make_unique<Bank>(), kTypeBank, false});
    cases.push_back({"bank list takes a bank", std::make_unique<BankContainer>(), kTypeBank, true});
    cases.push_back({"bank list refuses a preset", std::make_unique<BankContainer>(), kTypePreset, false});
    cases.push_back({"preset list takes a preset", std::make_unique<PresetContainer>(), kTypePreset, true});
    cases.push_back({"preset list refuses an item", std::make_unique<PresetContainer>(), kTypeItem, false});
    cases.push_back({"module bank takes a module", std::make_unique<ModuleBank>(), kTypeModule, true});
    cases.push_back({"module bank refuses a preset", std::make_unique<ModuleBank>(), kTypePreset, false});
    cases.push_back({"resources refuse a bank", std::make_unique<Resources>(), kTypeBank, false});
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Item> child(getRepositoryFactory().create(c.childType, kDomain));
        ASSERT_NE(child, nullptr);
        // The unique_ptr keeps the child through the call and gives it up only in the accepted
        // case. Releasing it earlier would leak a refused child; not releasing it would delete an
        // accepted one twice.
        EXPECT_EQ(c.parent->addChild(child.get()), c.accepted);
        if (c.accepted) child.release();
        // Creating a child in place has to follow the same rules as adding one. When it succeeds,
        // the parent owns this further child, so the pointer needs no cleanup here.
        EXPECT_EQ(c.parent->createChild(c.childType, kDomain) != nullptr, c.accepted);
    }
    Bank bank;
    EXPECT_FALSE(bank.addChild(nullptr));
    // Deleting the list unlinks it from the bank. Presets have no other place in a bank, so from
    // here on both ways of adding one fail.
    delete bank.findChild(0);
    Preset loose;
    EXPECT_FALSE(bank.addChild(&loose)); // no preset list left
    EXPECT_EQ(bank.addPreset(), nullptr);
}

TEST(ItemTreeTest, BanksAndPresetListsReuseFreedKeys)
{
    Bank bank;
    ASSERT_EQ(bank.getChildCount(), 1u);
    auto* presets = dynamic_cast<PresetContainer*>(bank.findChild(0));
    ASSERT_NE(presets, nullptr);
    EXPECT_EQ(presets->getParent(), &bank);
    Preset* first = bank.addPreset();
    Preset* second = bank.addPreset();
    // Adding through the bank and adding through the list share one key sequence, here 100, 101
    // and 102.
    Preset* third = presets->addPreset();
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(keysOf(*presets), (std::vector<int32_t>{100, 101, 102}));
    EXPECT_EQ(presets->getPresetCount(), 3u);
    EXPECT_EQ(first->getParent(), presets);
    delete first;
    // Key 100 is free again and is the one handed out, although 101 and 102 are still taken.
    // Item's own addChild would have started from the child count, 2.
    Preset* again = bank.addPreset();
    EXPECT_EQ(presets->getChildKey(again), 100);

    BankContainer banks;
    Bank* a = banks.addBank();
    Bank* b = banks.addBank();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(keysOf(banks), (std::vector<int32_t>{100, 101}));
    EXPECT_EQ(b->getParent(), &banks);
}

TEST(ItemTreeTest, ARefusedPresetIsNotLeftOver)
{
    // A factory that gives something else for a preset: nothing comes back and nothing leaks.
    struct WrongPresets : RepositoryFactory {
        // Only presets are replaced; other types still come from the library's factory, so banks
        // and their preset lists can be built as usual.
        Item* create(uint32_t typeId, uint32_t domain) override
        {
            return typeId == kTypePreset ? new Item() : RepositoryFactory::create(typeId, domain);
        }
    } factory;
    ScopedFactory scoped(&factory);
    PresetContainer presets;
    EXPECT_EQ(presets.addPreset(), nullptr);
    EXPECT_EQ(presets.getChildCount(), 0u);
    BankContainer banks;
    // The bank itself is still made, and a factory that cannot supply presets just leaves its
    // preset list empty.
    ASSERT_NE(banks.addBank(), nullptr);
    EXPECT_EQ(banks.getChildAt(0)->findChild(0)->getChildCount(), 0u);
}

TEST(ItemTreeTest, DefaultChildren)
{
    Preset preset;
    // Position and key differ here: position 1 holds key 2, the controller assignments, and
    // position 2 holds key 1, the subtree item. Look these children up by key, not by position.
    EXPECT_EQ(keysOf(preset), (std::vector<int32_t>{0, 2, 1}));
    EXPECT_EQ(preset.getChildAt(0)->getTypeId(), kTypeSoundInfoItem);
    EXPECT_EQ(preset.getChildAt(1)->getTypeId(), kTypeControllerAssignments);
    EXPECT_EQ(preset.getChildAt(2)->getTypeId(), kTypeSubtreeItem);
    ASSERT_NE(preset.getPresetChunkItem(), nullptr);
    EXPECT_NE(preset.getControllerAssignments(), nullptr);

    Module module;
    EXPECT_EQ(keysOf(module), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(module.getChildAt(0)->getTypeId(), kTypeSoundInfoItem);
    ASSERT_EQ(module.getChildAt(1)->getTypeId(), kTypeSubtreeItem);
    ASSERT_EQ(module.getChildAt(1)->getChildCount(), 1u);
    // The module's chunk sits one level down, inside the subtree item, not directly under the
    // module.
    EXPECT_EQ(module.getChildAt(1)->getChildAt(0)->getTypeId(), kTypeBinaryChunkItem);

    Resources resources;
    EXPECT_EQ(keysOf(resources), (std::vector<int32_t>{100, 101, 102}));
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(resources.getChildAt(i)->getTypeId(), kTypeItem);

    EXPECT_EQ(BankContainer().value, -1);
    InternalResourceReferenceItem reference;
    EXPECT_EQ(reference.resourceType, 0);
    EXPECT_EQ(reference.referenceId, 0xFFFFFFFFu);
    AutomationParameter entry;
    // The floats are compared as bit patterns, so the match is exact. 0x00800000 is the smallest
    // positive normal float and 0x7F7FFFFF the largest finite one.
    EXPECT_EQ(std::bit_cast<uint32_t>(entry.firstValue), 0x00800000u);
    EXPECT_EQ(std::bit_cast<uint32_t>(entry.secondValue), 0x7F7FFFFFu);
    EXPECT_EQ(std::bit_cast<uint32_t>(entry.thirdValue), 0x00800000u);
}

TEST(ItemTreeTest, ResourcesSortEachKindIntoItsList)
{
    Resources resources;
    auto* picture = new PictureItem();
    auto* binary = new BinaryChunkItem();
    auto* sample = new AudioSampleItem();
    ASSERT_TRUE(resources.addChild(picture));
    ASSERT_TRUE(resources.addChild(binary));
    ASSERT_TRUE(resources.addChild(sample));
    // addChild on the resources chooses a list by the item's kind, so the new parent is that inner
    // list and never the resources item itself.
    EXPECT_EQ(picture->getParent(), resources.findChild(Resources::kPicturesKey));
    EXPECT_EQ(binary->getParent(), resources.findChild(Resources::kGenericBinariesKey));
    EXPECT_EQ(sample->getParent(), resources.findChild(Resources::kSamplesKey));

    // With its list gone, a sample is refused rather than placed in another list, and the caller
    // keeps it.
    delete resources.findChild(Resources::kSamplesKey);
    AudioSampleItem loose;
    EXPECT_FALSE(resources.addSample(&loose));
}

TEST(ItemTreeTest, SoundInfoOnlyWhenLoaded)
{
    Preset preset;
    ASSERT_NE(preset.getSoundInfo(), nullptr);
    // The result points into the sound info item rather than at a copy, so it is valid only as
    // long as that item lives.
    EXPECT_EQ(preset.getSoundInfo(), &preset.getSoundInfoItem()->info);
    // The item at key 0 still exists after this; the flag alone makes getSoundInfo give null, so
    // callers have to check the result even on a complete preset.
    preset.findChild(0)->setFlags(Item::kFlagNotLoaded);
    EXPECT_EQ(preset.getSoundInfo(), nullptr);
    EXPECT_EQ(Bank().getSoundInfo(), nullptr);
}

TEST(ItemTreeTest, ClonesCopyTheirOwnFieldsAndChildren)
{
    Bank bank;
    bank.name = "Strings";
    Preset* preset = bank.addPreset();
    ASSERT_NE(preset, nullptr);
    preset->factoryFlag = 1;
    // The clone is detached and owned by the caller. It takes the whole subtree with the same
    // keys, so the preset is found under 100 again, but each copied item checked here has a new
    // uuid.
    std::unique_ptr<Item> copy(bank.clone());
    auto* bankCopy = dynamic_cast<Bank*>(copy.get());
    ASSERT_NE(bankCopy, nullptr);
    EXPECT_EQ(bankCopy->name, "Strings");
    EXPECT_EQ(bankCopy->getParent(), nullptr);
    EXPECT_NE(bankCopy->getUuid(), bank.getUuid());
    Item* presetsCopy = bankCopy->findChild(0);
    ASSERT_NE(presetsCopy, nullptr);
    EXPECT_EQ(presetsCopy->getParent(), bankCopy);
    auto* presetCopy = dynamic_cast<Preset*>(presetsCopy->findChild(100));
    ASSERT_NE(presetCopy, nullptr);
    EXPECT_EQ(presetCopy->factoryFlag, 1);
    EXPECT_NE(presetCopy->getUuid(), preset->getUuid());

    ModuleBank modules;
    modules.name = "Strings";
    // Unlike a bank, a module bank does not hand its name to the clone.
    EXPECT_EQ(std::unique_ptr<ModuleBank>(static_cast<ModuleBank*>(modules.clone()))->name, "");

    RepositoryRoot root;
    root.repositoryMagic = 7;
    root.repositoryType = 3;
    root.reference.value = 1;
    root.reference.text1 = "elsewhere";
    root.referencedItem.fill(9);
    root.referenceCount = 1;
    // The clone keeps the magic and the type, while everything about the reference goes back to
    // its defaults, so a copied root refers to nothing.
    std::unique_ptr<RepositoryRoot> rootCopy(static_cast<RepositoryRoot*>(root.clone()));
    EXPECT_EQ(rootCopy->repositoryMagic, 7u);
    EXPECT_EQ(rootCopy->repositoryType, 3u);
    EXPECT_EQ(rootCopy->reference, Reference{});
    EXPECT_EQ(rootCopy->referencedItem, Uuid{});
    EXPECT_EQ(rootCopy->referenceCount, 0);

    BinaryChunkItem chunk;
    const uint8_t bytes[] = {1, 2, 3};
    ASSERT_TRUE(chunk.chunk.assign(bytes, sizeof bytes));
    chunk.value = 5;
    std::unique_ptr<BinaryChunkItem> chunkCopy(static_cast<BinaryChunkItem*>(chunk.clone()));
    ASSERT_EQ(chunkCopy->chunk.length(), 3u);
    EXPECT_EQ(chunkCopy->chunk.data()[2], 3);
    EXPECT_EQ(chunkCopy->value, 5u);

    PresetChunkItem presetChunk;
    presetChunk.chunk.presetValue = 4;
    ASSERT_TRUE(presetChunk.chunk.assign(bytes, sizeof bytes));
    std::unique_ptr<PresetChunkItem> presetChunkCopy(static_cast<PresetChunkItem*>(presetChunk.clone()));
    EXPECT_EQ(presetChunkCopy->chunk.presetValue, 4u);
    // Only presetValue is carried over. The bytes are left behind, whereas the binary chunk item
    // above copies both its value and its bytes.
    EXPECT_EQ(presetChunkCopy->chunk.length(), 0u);
}

TEST(ItemTreeTest, ASampleCloneHoldsEveryFrame)
{
    AudioSampleItem sample;
    sample.sampleRate = 44100;
    sample.block.resize(2, 5);
    // Every sample gets its own value, channel * 10 + frame, so the last frame of channel 1 is 14.
    // A copy that stopped early or mixed up the channels would show there.
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < 5; ++i) sample.block.getChannel(c)[i] = float(c * 10 + i);
    std::unique_ptr<AudioSampleItem> copy(static_cast<AudioSampleItem*>(sample.clone()));
    EXPECT_EQ(copy->sampleRate, 44100u);
    ASSERT_EQ(copy->block.getChannelCount(), 2u);
    ASSERT_EQ(copy->block.getFrames(), 5u);
    // Different addresses show that the clone has its own sample memory, so changing or deleting
    // one does not touch the other.
    EXPECT_NE(copy->block.getChannel(1), sample.block.getChannel(1));
    EXPECT_EQ(copy->block.getChannel(1)[4], 14.0f);

    AudioSampleItem empty;
    std::unique_ptr<Item> emptyCopy(empty.clone());
    EXPECT_EQ(static_cast<AudioSampleItem*>(emptyCopy.get())->block.getChannelCount(), 0u);
}

TEST(ItemTreeTest, KindTestsNeedTheDomainToo)
{
    struct Case {
        uint32_t itemType;
        uint32_t askedType;
        uint32_t domain;
        bool expected;
    };
    // The relation runs one way: a picture counts as a binary chunk, but not the reverse. A
    // matching type number under another domain is not a match, and a bank of modules is not
    // itself a module.
    const Case cases[] = {
        {kTypePictureItem, kTypeBinaryChunkItem, kDomain, true},
        {kTypeBinaryChunkItem, kTypePictureItem, kDomain, false},
        {kTypeBank, kTypeBank, 0x4F565434, false},
        {kTypeModule, kTypeOpaqueBlockItem, kDomain, true},
        {kTypeRepositoryRoot, kTypeOpaqueBlockItem, kDomain, true},
        {kTypeAppSpecific, kTypeSubtreeItem, kDomain, true},
        {kTypeModuleBank, kTypeModule, kDomain, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Item> item(getRepositoryFactory().create(c.itemType, kDomain));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->isKindOf(c.askedType, c.domain), c.expected) << c.itemType << " as " << c.askedType;
        EXPECT_TRUE(item->isKindOf(kTypeItem, kDomain));
    }
}

TEST(ItemTreeTest, PropertyListFindsTheFirstPair)
{
    PropertyList list;
    list.addString("name", "first");
    // Adding a name twice keeps both pairs, and lookups give the one added first.
    list.addString("name", "second");
    list.addUnsigned("count", 4000000000u);
    list.addFloat("gain", 0.5f);
    list.addText("padded", "  42 dB");
    list.addText("word", "abc");
    list.addText("huge", "4294967296");
    std::string text;
    EXPECT_TRUE(list.findText("name", text));
    EXPECT_EQ(text, "first");
    EXPECT_FALSE(list.findText("Name", text));
    // Numbers can be read back as text too. Names, as the line before shows, must match in case.
    EXPECT_TRUE(list.findText("gain", text));
    EXPECT_EQ(text, "0.5");

    struct Case {
        const char* name;
        bool found;
        uint32_t expected;
    };
    // Text is read as a number from its leading digits after any spaces, so "  42 dB" gives 42.
    // "abc" has no digits and 4294967296 is one more than 32 bits can hold; both pairs count as
    // found but leave the value alone.
    const Case cases[] = {
        {"count", true, 4000000000u}, {"padded", true, 42}, {"word", true, 77}, {"huge", true, 77}, {"none", false, 77},
    };
    for (const Case& c : cases) {
        // 77 marks an untouched output, so a lookup that wrote 0 on failure would be noticed. A
        // true result therefore does not prove that the value was set.
        uint32_t value = 77;
        EXPECT_EQ(list.findValue(c.name, value), c.found) << c.name;
        EXPECT_EQ(value, c.expected) << c.name;
    }
}

TEST(ItemTreeTest, VersionTextsGiveTheirLeadingNumbers)
{
    struct Case {
        std::string text;
        uint32_t major, minor, patch, build;
        bool hasBuild;
    };
    // Missing numbers are 0, hasBuild tells a missing build from a build of 0, and a fifth number
    // is ignored. One unacceptable byte discards the whole text, even the numbers before it. The
    // last case passes its length, 8, because a plain literal would end at the embedded zero and
    // read as "1.2".
    const std::vector<Case> cases = {
        {"5.1.0.12", 5, 1, 0, 12, true},
        {"5.1.0.12.7", 5, 1, 0, 12, true},
        {"3.2", 3, 2, 0, 0, false},
        {"", 0, 0, 0, 0, false},
        {"1.2.3.\xC3\xA9", 0, 0, 0, 0, false}, // a byte above 127: empty
        {std::string("1.2\0.3.4", 8), 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        const OV::GP::Version v = OV::SOUND::parseVersionText(c.text);
        EXPECT_EQ(v.majorNumber, c.major) << c.text;
        EXPECT_EQ(v.minorNumber, c.minor) << c.text;
        EXPECT_EQ(v.patchNumber, c.patch) << c.text;
        EXPECT_EQ(v.buildNumber, c.build) << c.text;
        EXPECT_EQ(v.hasBuild, c.hasBuild) << c.text;
    }
}

#include "tslibs/ovsound/ContainerItems.h"
#include "tslibs/ovsound/GenericItem.h"
#include "tslibs/ovsound/ItemHandle.h"
#include "tslibs/ovsound/ItemIterator.h"
#include "tslibs/ovsound/Repository.h"

#include <gtest/gtest.h>

#include <vector>

using namespace OV::SOUND;

namespace {

// root: A (with S2 below), S1, B -> C -> D -> E -> S5; S are sound-info items.
struct IterationTree {
    IterationTree()
    {
        a = root.createChild(kTypeItem, kDomain);
        s2 = a->createChild(kTypeSoundInfoItem, kDomain);
        s1 = root.createChild(kTypeSoundInfoItem, kDomain);
        Item* b = root.createChild(kTypeItem, kDomain);
        Item* level = b;
        for (int i = 0; i < 3; ++i) level = level->createChild(kTypeItem, kDomain);
        s5 = level->createChild(kTypeSoundInfoItem, kDomain);
    }
    Item root;
    Item* a = nullptr;
    Item* s1 = nullptr;
    Item* s2 = nullptr;
    Item* s5 = nullptr;
};

template <class H>
std::vector<Item*> visit(Item* root, uint32_t maxDepth = ItemIterator<H>::kNoLimit)
{
    std::vector<Item*> seen;
    for (ItemIterator<H> it(root, maxDepth); !it.atEnd(); it.next()) seen.push_back(it.current().get());
    return seen;
}

} // namespace

TEST(ItemIteratorTest, BreadthFirstDownToTheDepthLimit)
{
    IterationTree tree;
    using HInfo = TypedHandle<SoundInfoItem>;
    // Matches of a shallower level come first, also when a deeper one lies below an earlier item.
    EXPECT_EQ(visit<HInfo>(&tree.root), (std::vector<Item*>{tree.s1, tree.s2, tree.s5}));
    EXPECT_EQ(visit<HInfo>(&tree.root, 1), (std::vector<Item*>{tree.s1}));
    EXPECT_EQ(visit<HInfo>(&tree.root, 4), (std::vector<Item*>{tree.s1, tree.s2}));
    EXPECT_EQ(visit<HInfo>(&tree.root, 5).size(), 3u);
    EXPECT_TRUE(visit<HItem>(&tree.root, 0).empty());
    EXPECT_EQ(visit<HItem>(&tree.root).size(), 8u);
    EXPECT_EQ(visit<HItem>(&tree.root, 1).size(), 3u);
    EXPECT_TRUE(visit<HItem>(nullptr).empty());
    EXPECT_TRUE(visit<HItem>(tree.s5).empty()); // the root itself is never visited

    ItemIterator<HInfo> it(&tree.root);
    it.next();
    EXPECT_EQ(it.current().get(), tree.s2);
    EXPECT_EQ(it.currentDepth(), 2u);
    it.next();
    it.next();
    EXPECT_TRUE(it.atEnd());
    it.next(); // stays at the end
    EXPECT_TRUE(it.atEnd());
}

// Wide levels make the pending ring grow while it has wrapped: the walk
// still meets every item once, level by level, in child order.
TEST(ItemIteratorTest, WideTreesAreWalkedLevelByLevelThroughAWrappedQueue)
{
    Item root;
    std::vector<Item*> level{&root};
    std::vector<Item*> expected;
    for (int depth = 0; depth < 3; ++depth) {
        std::vector<Item*> next;
        for (size_t i = 0; i < level.size(); ++i)
            for (size_t c = 0; c < (i % 3) + 5; ++c)
                next.push_back(level[i]->createChild((c % 4) == 0 ? kTypeSoundInfoItem : kTypeItem, kDomain));
        expected.insert(expected.end(), next.begin(), next.end());
        level = next;
    }
    EXPECT_EQ(visit<HItem>(&root), expected);
    std::vector<Item*> infos;
    for (Item* item : expected)
        if (item->getTypeId() == kTypeSoundInfoItem) infos.push_back(item);
    EXPECT_EQ(visit<TypedHandle<SoundInfoItem>>(&root), infos);
}

TEST(ItemHandleTest, TypedHandlesHoldOnlyTheirKind)
{
    Bank bank;
    Preset preset;
    EXPECT_FALSE(TypedHandle<SoundInfoItem>(nullptr).isValid());
    EXPECT_FALSE(TypedHandle<SoundInfoItem>(&bank).isValid());
    EXPECT_FALSE(HItem(nullptr).isValid());
    EXPECT_EQ(HItem(&bank).get(), &bank);

    TypedHandle<SoundInfoItem> info(preset.findChild(0));
    ASSERT_TRUE(info.isValid());
    EXPECT_EQ(&info->info, preset.getSoundInfo());
    HSubtreeItem subtree(preset.findChild(1));
    ASSERT_TRUE(subtree.isValid());
    EXPECT_EQ(subtree->getChildCount(), 1u);
    // A base-class handle takes a derived item.
    EXPECT_TRUE(TypedHandle<OpaqueBlockItem>(&preset).isValid());
    EXPECT_FALSE(TypedHandle<Preset>(&bank).isValid());

    // A generic item that claims the kind through its first level is no such object.
    GenericItem<Item> claims({{0, kDomain, kTypeSoundInfoItem, 1}, {0, kDomain, kTypeItem, 1}});
    ASSERT_TRUE(claims.isKindOf(kTypeSoundInfoItem, kDomain));
    EXPECT_FALSE(TypedHandle<SoundInfoItem>(&claims).isValid());
}

TEST(RepositoryHoldTest, TheRootIsHeldAndAnswersForTheRepository)
{
    Repository repository;
    HItem root = repository.getRoot();
    ASSERT_TRUE(root.isValid());
    auto* typed = dynamic_cast<RepositoryRoot*>(root.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->referenceCount, 1);
    EXPECT_EQ(repository.getRepositoryType(), 1u);

    OV::GP::FilePath path;
    EXPECT_FALSE(repository.getReferencedRepository(path));
    typed->reference.value = 1;
    EXPECT_FALSE(repository.getReferencedRepository(path)); // no text
    typed->reference.text1 = "/tmp/other.ovs";
    ASSERT_TRUE(repository.getReferencedRepository(path));
    EXPECT_EQ(path.fullPath(), "/tmp/other.ovs");
    typed->reference.value = 2; // inside a product's content: not resolvable here
    EXPECT_FALSE(repository.getReferencedRepository(path));

    // A root whose payload was not read answers nothing.
    typed->reference.value = 1;
    typed->repositoryType = 5;
    typed->setFlags(Item::kFlagNotLoaded);
    EXPECT_EQ(repository.getRepositoryType(), 0u);
    EXPECT_FALSE(repository.getReferencedRepository(path));
}

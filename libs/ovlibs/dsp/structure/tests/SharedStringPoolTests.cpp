/*
 * Checks a pool that keeps one counted element for each text in a balanced tree ordered by hash
 * and then by text. Interning a text gives a holder, and the element leaves the tree when its last
 * holder lets go. The helpers walk the whole tree and check its links, heights, balance and order
 * after the steps that could disturb them. The later tests remove a hundred thousand names in
 * random order and release holders on a second thread.
 */
#include "dsp/structure/pool/SharedStringPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace OV::SD;

struct TreeCheck {
    int nodes = 0;
    std::vector<std::pair<int32_t, std::string>> inOrder;
};

// Answers the subtree's height after checking its balance, heights and links.
int32_t checkSubtree(const StringPoolElement* node, const AVLParent<StringPoolElement, StringSharedValueData>* parent,
                     TreeCheck& check)
{
    if (node == nullptr)
        return 0;
    // The root's parent is the pool itself, which is why the parent has the base type and not the
    // element type.
    EXPECT_EQ(node->parent, parent);
    const int32_t left = checkSubtree(node->left, node, check);
    // Recorded between the left and the right subtree, so the list comes out in tree order and
    // neighbours can be compared.
    check.inOrder.emplace_back(node->data.hash, node->data.text.get());
    ++check.nodes;
    const int32_t right = checkSubtree(node->right, node, check);
    EXPECT_LE(std::abs(left - right), 1) << node->data.text.get();
    EXPECT_EQ(node->height, std::max(left, right) + 1) << node->data.text.get();
    EXPECT_EQ(StringSharedValueData::hashOf(node->data.text.get()), node->data.hash);
    return node->height;
}

// Balanced, linked, and in (hash, text) order with texts compared as unsigned bytes.
TreeCheck checkTree(const SharedStringPool& pool)
{
    TreeCheck check;
    checkSubtree(pool.root, &pool, check);
    for (size_t i = 1; i < check.inOrder.size(); ++i) {
        const auto& [hashBefore, textBefore] = check.inOrder[i - 1];
        const auto& [hash, text] = check.inOrder[i];
        EXPECT_TRUE(hashBefore < hash || (hashBefore == hash && std::strcmp(textBefore.c_str(), text.c_str()) < 0))
            << textBefore << " before " << text;
    }
    return check;
}

TEST(SharedStringPool, HashesBytesAsSigned)
{
    // The hash multiplies by 5 and adds the next byte. "Af" is 65 * 5 + 102 and "Ba" is 66 * 5 +
    // 97, both 427. As signed bytes C3 A9 are -61 and -87, and FF FF gives -1 * 5 - 1 = -6.
    const std::pair<const char*, int32_t> rows[] = {
        {"", 0}, {"A", 65}, {"Af", 427}, {"Ba", 427}, {"\xC3\xA9", -61 * 5 - 87}, {"\xFF\xFF", -6},
    };
    for (const auto& [text, hash] : rows)
        EXPECT_EQ(StringSharedValueData::hashOf(text), hash) << text;
}

TEST(SharedStringPool, EqualTextsShareOneElementThatLeavesWithItsLastHolder)
{
    SharedStringPool pool;
    SharedString first, second, other;
    intern(pool, "Bus 1", first);
    intern(pool, "Bus 1", second);
    intern(pool, "Bus 2", other);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, other);
    EXPECT_EQ(first.element()->holderCount, 2);
    EXPECT_STREQ(second.text(), "Bus 1");

    // Re-interning what it holds keeps the element, alive, at the same count.
    const StringPoolElement* held = first.element();
    // Letting go of the old text before taking the new one could drop an element that both need,
    // so the address and the count are compared.
    intern(pool, "Bus 1", first);
    EXPECT_EQ(first.element(), held);
    EXPECT_EQ(held->holderCount, 2);

    SharedString copy = other;
    EXPECT_EQ(other.element()->holderCount, 2);
    intern(pool, "Bus 1", other); // lets go of "Bus 2" once
    EXPECT_EQ(copy.element()->holderCount, 1);
    // This was the last holder of "Bus 2", so its element leaves and "Bus 1" remains alone in the
    // tree.
    copy.reset();
    EXPECT_EQ(checkTree(pool).nodes, 1);
    first.reset();
    second.reset();
    other = SharedString();
    EXPECT_EQ(pool.root, nullptr);
    EXPECT_STREQ(first.text(), "");

    SharedString empty, none;
    intern(pool, "", empty);
    intern(pool, nullptr, none);
    // An empty text and a null one must give equal holders.
    EXPECT_EQ(empty, none);
}

TEST(SharedStringPool, TextsOfOneHashAreKeptApartInTextOrder)
{
    SharedStringPool pool;
    SharedString ba, af, a;
    // "Ba" goes in first but must come second, since both hash to 427 and the text decides. "Afx"
    // hashes to 427 * 5 + 120 = 2255 and comes last.
    intern(pool, "Ba", ba);
    intern(pool, "Af", af);
    intern(pool, "Afx", a);
    EXPECT_NE(ba, af);
    const TreeCheck check = checkTree(pool);
    ASSERT_EQ(check.nodes, 3);
    EXPECT_EQ(check.inOrder[0].second, "Af");
    EXPECT_EQ(check.inOrder[1].second, "Ba");
    SharedString again;
    intern(pool, "Ba", again);
    EXPECT_EQ(again, ba);
}

TEST(SharedStringPool, StaysBalancedThroughAHundredThousandRandomRemovals)
{
    SharedStringPool pool;
    constexpr int kNames = 100000;
    std::vector<SharedString> holders(kNames);
    for (int i = 0; i < kNames; ++i)
        intern(pool, ("fiber " + std::to_string(i)).c_str(), holders[i]);
    EXPECT_EQ(checkTree(pool).nodes, kNames);
    // For 100000 names log2 is about 16.6, which allows a height of about 23.9, so 25 leaves a
    // little room.
    EXPECT_LE(pool.root->height, 25) << "about 1.44 log2 n at most";

    std::mt19937 random(134);
    // Shuffling the holders, not the names, makes the removals hit the tree in an order unrelated
    // to insertion.
    std::shuffle(holders.begin(), holders.end(), random);
    for (int i = 0; i < kNames; ++i) {
        holders[i].reset();
        // A check visits the whole tree, so it runs at every 9973rd removal and at each of the
        // last 39, where the tree becomes small and then empty.
        if (i % 9973 == 0 || i > kNames - 40) {
            ASSERT_EQ(checkTree(pool).nodes, kNames - 1 - i) << "after " << i + 1 << " removals";
        }
    }
    EXPECT_EQ(pool.root, nullptr);
}

// Holders let go on another thread while the editing thread interns the same names.
TEST(SharedStringPool, HoldersMayLetGoFromAnyThread)
{
    // Declared before the holders, so it is destroyed after them.
    SharedStringPool pool;
    constexpr int kNames = 2000;
    std::vector<SharedString> released(kNames);
    for (int i = 0; i < kNames; ++i)
        intern(pool, ("bus " + std::to_string(i % 50)).c_str(), released[i]);
    // The thread touches just the holders in released, while this thread fills kept; what they
    // share is the pool and its elements.
    std::thread letGo([&] {
        for (SharedString& holder : released)
            holder.reset();
    });
    std::vector<SharedString> kept(kNames);
    for (int i = 0; i < kNames; ++i)
        intern(pool, ("bus " + std::to_string(i % 50)).c_str(), kept[i]);
    // checkTree reads the nodes without taking a lock, so the other thread must have finished.
    letGo.join();
    const TreeCheck check = checkTree(pool);
    EXPECT_EQ(check.nodes, 50);
    // 2000 holders over 50 names leave 40 each; another number would mean that a release or an
    // intern was lost in the overlap.
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(kept[i].element()->holderCount, kNames / 50);
}

} // namespace

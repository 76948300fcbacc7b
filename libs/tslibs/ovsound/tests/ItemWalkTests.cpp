// The walk around the items: hooks and listeners, subtree items packed and
// shown, and loading on demand what a filtered read skipped.

#include "tslibs/ovsound/ItemFactory.h"
#include "tslibs/ovsound/Repository.h"

#include "gp/MemoryStream.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace OV::SOUND;

namespace {

using WalkBytes = std::vector<uint8_t>;

// Records every event as "<begin|end><item|children> <key of the item in its parent>".
class RecordingListener : public ReadListener {
public:
    explicit RecordingListener(std::string name) : name_(std::move(name)) {}
    void onItemBegin(const Item& item) override { add("item+", item); }
    void onChildrenBegin(const Item& item) override { add("children+", item); }
    void onChildrenEnd(const Item& item) override { add("children-", item); }
    void onItemEnd(const Item& item) override { add("item-", item); }

    std::vector<std::string> events;

private:
    void add(const char* what, const Item& item)
    {
        const Item* parent = item.getParent();
        events.push_back(name_ + " " + what + " " + std::to_string(parent ? parent->getChildKey(&item) : -1));
    }
    std::string name_;
};

class RecordingWriteListener : public WriteListener {
public:
    void onItemBegin(const Item&) override { events.push_back("item+"); }
    void onChildrenBegin(const Item&) override { events.push_back("children+"); }
    void onChildrenEnd(const Item&) override { events.push_back("children-"); }
    void onItemEnd(const Item&) override { events.push_back("item-"); }
    std::vector<std::string> events;
};

// An item whose level cannot be written.
class UnwritableItem : public Item {
public:
    Status write(OV::GP::Stream&, WriteContext&) const override { return kStatusMalformed; }
};

WalkBytes writeToBytes(const Item& item, WriteContext& context, Status expected = kStatusOk)
{
    OV::GP::MemoryStream stream;
    EXPECT_TRUE(stream.open(OV::GP::kModeUpdate, 1024, 1.0f));
    EXPECT_EQ(writeItem(item, stream, context), expected);
    return WalkBytes(stream.memory().data(), stream.memory().data() + stream.memory().tell());
}

WalkBytes writeToBytes(const Item& item)
{
    WriteContext context;
    return writeToBytes(item, context);
}

Status readFromBytes(Item& item, const WalkBytes& bytes, ReadContext& context)
{
    OV::GP::MemoryStream stream;
    stream.openConstBuffer(bytes.data(), bytes.size());
    return readItem(item, stream, context);
}

Status readFromBytes(Item& item, const WalkBytes& bytes)
{
    ReadContext context;
    return readFromBytes(item, bytes, context);
}

WalkBytes randomBytes(size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    WalkBytes bytes(n);
    for (auto& b : bytes) b = uint8_t(random());
    return bytes;
}

// A subtree item whose hidden tree serialises to exactly `plainSize` bytes of
// incompressible data, the worst case for the packed buffer.
std::unique_ptr<SubtreeItem> subtreeOfPlainSize(uint32_t plainSize)
{
    auto subtree = std::make_unique<SubtreeItem>();
    auto* chunk = dynamic_cast<BinaryChunkItem*>(subtree->innerRoot().createChild(kTypeBinaryChunkItem, kDomain));
    WriteContext context;
    const size_t overhead = writeToBytes(subtree->innerRoot(), context).size();
    const WalkBytes data = randomBytes(plainSize - overhead, plainSize);
    chunk->chunk.assign(data.data(), data.size());
    EXPECT_EQ(writeToBytes(subtree->innerRoot(), context).size(), plainSize);
    return subtree;
}

// Offsets inside a subtree item's record: header, entries 115 and 1, Item's
// payload, the subtree payload version, then the flag and the packed form.
constexpr size_t kSubtreeFlagAt = 40 + 20 + 20 + 4 + 4;
constexpr size_t kSubtreePlainSizeAt = kSubtreeFlagAt + 1;
constexpr size_t kSubtreeStoredSizeAt = kSubtreePlainSizeAt + 4;
constexpr size_t kSubtreeBlockAt = kSubtreeStoredSizeAt + 4;

uint32_t u32At(const WalkBytes& bytes, size_t at)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

} // namespace

TEST(ItemWalkTest, ListenersHearEveryItemAndChildrenBlockInOrder)
{
    Item root;
    Item* a = new Item();
    ASSERT_TRUE(root.insertChildAt(4, a));
    ASSERT_TRUE(a->insertChildAt(9, new Item()));

    RecordingWriteListener writeListener;
    RecordingWriteListener secondWriteListener;
    WriteContext writeContext;
    writeContext.writeListener = &writeListener;
    writeContext.itemListener = &secondWriteListener;
    const WalkBytes bytes = writeToBytes(root, writeContext);
    const std::vector<std::string> writeEvents = {
        "item+", "children+", "item+", "children+", "item+", "children+", "children-", "item-",
        "children-", "item-", "children-", "item-"};
    EXPECT_EQ(writeListener.events, writeEvents);
    EXPECT_EQ(secondWriteListener.events, writeEvents);

    // Reading tells the same events, the first listener before the second.
    RecordingListener first("1");
    RecordingListener second("2");
    ReadContext readContext;
    readContext.readListener = &first;
    readContext.itemListener = &second;
    Item read;
    ASSERT_EQ(readFromBytes(read, bytes, readContext), kStatusOk);
    std::vector<std::string> firstEvents;
    for (const auto& event : writeEvents) firstEvents.push_back("1 " + event + " -1");
    EXPECT_EQ(first.events, firstEvents);
    EXPECT_EQ(second.events.size(), firstEvents.size());
    EXPECT_EQ(readContext.depth, 0u);
}

TEST(ItemWalkTest, EndHooksRunOnEveryWayOut)
{
    // The third child fails: the first two records stay complete, the count
    // still names three children, and every begin has its end.
    Item root;
    ASSERT_TRUE(root.insertChildAt(0, new Item()));
    ASSERT_TRUE(root.insertChildAt(1, new Item()));
    ASSERT_TRUE(root.insertChildAt(2, new UnwritableItem()));
    RecordingWriteListener listener;
    WriteContext context;
    context.writeListener = &listener;
    const WalkBytes bytes = writeToBytes(root, context, kStatusMalformed);
    EXPECT_EQ(context.depth, 0u);
    EXPECT_EQ(std::count(listener.events.begin(), listener.events.end(), "item+"),
              std::count(listener.events.begin(), listener.events.end(), "item-"));
    EXPECT_EQ(std::count(listener.events.begin(), listener.events.end(), "children+"),
              std::count(listener.events.begin(), listener.events.end(), "children-"));
    uint64_t itemSize = 0;
    std::memcpy(&itemSize, bytes.data(), 8);
    EXPECT_EQ(itemSize, bytes.size());
    EXPECT_EQ(u32At(bytes, 68), 3u); // the count after the header, Item frame and block version

    // A read that fails in the third child ends every hook it began as well.
    WalkBytes damaged = writeToBytes(Item(root));
    damaged[damaged.size() - 72 + 60] = 2; // the third child's Item payload version
    RecordingListener readListener("r");
    ReadContext readContext;
    readContext.readListener = &readListener;
    Item read;
    EXPECT_EQ(readFromBytes(read, damaged, readContext), kStatusVersion);
    EXPECT_EQ(read.getChildCount(), 0u);
    EXPECT_EQ(readContext.depth, 0u);
    EXPECT_EQ(readContext.nesting, 0u);
    size_t begins = 0, ends = 0;
    for (const auto& event : readListener.events) {
        begins += event.find("+ ") != std::string::npos;
        ends += event.find("- ") != std::string::npos;
    }
    EXPECT_EQ(begins, ends);
}

TEST(ItemWalkTest, PackedSubtreesUseTheLevelTheirSizeCalls)
{
    const struct {
        uint32_t plainSize;
        uint8_t levelBits;
    } cases[] = {{60000, 0}, {65535, 0}, {65536, 1}, {70000, 1}};
    for (const auto& c : cases) {
        const auto subtree = subtreeOfPlainSize(c.plainSize);
        const WalkBytes bytes = writeToBytes(*subtree);
        ASSERT_EQ(bytes[kSubtreeFlagAt], 1);
        EXPECT_EQ(u32At(bytes, kSubtreePlainSizeAt), c.plainSize);
        EXPECT_EQ(bytes[kSubtreeBlockAt] >> 5, c.levelBits) << c.plainSize;
        // Random data does not shrink: the packed block needs nearly 1.05 n.
        EXPECT_GT(u32At(bytes, kSubtreeStoredSizeAt), c.plainSize);

        SubtreeItem read;
        ASSERT_EQ(readFromBytes(read, bytes), kStatusOk) << c.plainSize;
        EXPECT_FALSE(read.isPacked());
        ASSERT_EQ(read.innerRoot().getChildCount(), 1u);
        EXPECT_EQ(writeToBytes(read.innerRoot()), writeToBytes(subtree->innerRoot()));
    }
}

TEST(ItemWalkTest, BlocksOfAnUnknownLevelStayPackedAndAreWrittenBackAsRead)
{
    const auto subtree = subtreeOfPlainSize(3000);
    const WalkBytes bytes = writeToBytes(*subtree);
    for (uint8_t level = 2; level < 8; ++level) {
        WalkBytes damaged = bytes;
        damaged[kSubtreeBlockAt] = uint8_t((damaged[kSubtreeBlockAt] & 0x1F) | (level << 5));
        SubtreeItem read;
        EXPECT_EQ(readFromBytes(read, damaged), kStatusExpand) << int(level);
        EXPECT_TRUE(read.isPacked());
        EXPECT_EQ(read.innerRoot().getChildCount(), 0u);
        EXPECT_EQ(writeToBytes(read), damaged) << int(level);
        // A copy carries the packed block too.
        std::unique_ptr<Item> copy(read.clone());
        const WalkBytes copied = writeToBytes(*copy);
        EXPECT_EQ(WalkBytes(copied.begin() + 40, copied.end()), WalkBytes(damaged.begin() + 40, damaged.end()));
    }

    // A plain size the block cannot reach, and one that is one byte off.
    WalkBytes huge = bytes;
    const uint32_t big = 0xFFFFFFF0u;
    std::memcpy(huge.data() + kSubtreePlainSizeAt, &big, 4);
    SubtreeItem read;
    EXPECT_EQ(readFromBytes(read, huge), kStatusExpand);
    WalkBytes off = bytes;
    const uint32_t plain = u32At(bytes, kSubtreePlainSizeAt) + 1;
    std::memcpy(off.data() + kSubtreePlainSizeAt, &plain, 4);
    EXPECT_EQ(readFromBytes(read, off), kStatusExpand);
}

TEST(ItemWalkTest, ApplicationItemsShowTheirChildrenOnlyToTheirOwnApplication)
{
    const uint32_t ownCode = authoringApp().code;
    for (const uint32_t code : {ownCode, ownCode + 1}) {
        AppSpecific written;
        written.appCode = code;
        ASSERT_TRUE(written.insertChildAt(7, new Item()));
        ASSERT_TRUE(written.insertChildAt(3, new Item()));
        const WalkBytes bytes = writeToBytes(written);
        // The children travel inside the payload, not in the children block.
        EXPECT_EQ(u32At(bytes, bytes.size() - 4), 0u);
        EXPECT_EQ(written.getChildCount(), code == ownCode ? 2u : 0u);

        AppSpecific read;
        ASSERT_EQ(readFromBytes(read, bytes), kStatusOk);
        if (code == ownCode) {
            ASSERT_EQ(read.getChildCount(), 2u);
            EXPECT_EQ(read.children().keyAt(0), 7);
            EXPECT_EQ(read.children().keyAt(1), 3);
            EXPECT_EQ(read.getChildAt(0)->getParent(), &read);
        } else {
            EXPECT_EQ(read.getChildCount(), 0u);
            EXPECT_EQ(read.innerRoot().getChildCount(), 2u);
        }
        // Written again, both give back the bytes read (the uuids are the read ones).
        EXPECT_EQ(writeToBytes(read), bytes) << code;
    }
}

TEST(ItemWalkTest, FilterModesChooseWhatIsRead)
{
    ReadContext context;
    context.setFilter(kTypeAppSpecific, kDomain, 0);
    EXPECT_TRUE(context.filterKinds.empty());
    const AppSpecific app;
    const Item plain;
    const struct {
        uint32_t mode;
        bool app;
        bool plain;
    } cases[] = {{0, true, true}, {1, false, true}, {2, true, false}, {3, true, true}};
    for (const auto& c : cases) {
        context.setFilter(kTypeSubtreeItem, kDomain, c.mode);
        EXPECT_EQ(context.admits(app), c.app) << c.mode;
        EXPECT_EQ(context.admits(plain), c.plain) << c.mode;
    }
}

TEST(ItemWalkTest, DeferredItemsLoadOnDemand)
{
    // root -> plain item (key 5) -> plain item (key 6); only the root is read.
    Item written;
    Item* middle = new Item();
    ASSERT_TRUE(written.insertChildAt(5, middle));
    ASSERT_TRUE(middle->insertChildAt(6, new Item()));
    const WalkBytes bytes = writeToBytes(written);

    OV::GP::MemoryStream stream;
    stream.openConstBuffer(bytes.data(), bytes.size());
    ReadContext context;
    context.setFilter(kTypeItem, kDomain, 1);
    Item read;
    ASSERT_EQ(readItem(read, stream, context), kStatusOk);
    ASSERT_EQ(context.deferredItems->size(), 3u);
    Item* readMiddle = read.findChild(5);
    ASSERT_NE(readMiddle, nullptr);
    EXPECT_FALSE(readMiddle->isLoaded());

    // A loaded item with levels 0 does nothing; an unknown one gives 14.
    Item stranger;
    stranger.setFlags(Item::kFlagNotLoaded);
    ReadContext all(context.deferredItems);
    EXPECT_EQ(readDeferred(stranger, stream, all, 0), kStatusUnknownDeferred);
    EXPECT_EQ(readDeferred(*readMiddle, stream, all, 0), kStatusOk);
    EXPECT_TRUE(readMiddle->isLoaded());
    EXPECT_FALSE(readMiddle->getChildAt(0)->isLoaded());
    // -1 reaches the whole subtree, the listener hearing every item it reads.
    RecordingListener listener("d");
    all.readListener = &listener;
    EXPECT_EQ(readDeferred(read, stream, all, -1), kStatusOk);
    EXPECT_TRUE(read.isLoaded());
    EXPECT_TRUE(readMiddle->getChildAt(0)->isLoaded());
    EXPECT_EQ(std::count(listener.events.begin(), listener.events.end(), "d item+ -1"), 1);
    EXPECT_EQ(std::count(listener.events.begin(), listener.events.end(), "d item+ 6"), 1);
    EXPECT_EQ(std::count(listener.events.begin(), listener.events.end(), "d item+ 5"), 0);

    // A damaged level fails the load, and still ends the hooks it began.
    WalkBytes damaged = bytes;
    const size_t firstPayload = 40 + 20;
    damaged[firstPayload] = 2; // the root's Item payload version
    OV::GP::MemoryStream damagedStream;
    damagedStream.openConstBuffer(damaged.data(), damaged.size());
    Item again;
    ReadContext skipAll;
    skipAll.setFilter(kTypeItem, kDomain, 1);
    stream.storage()->seekImpl(0, OV::GP::kSeekBegin);
    ASSERT_EQ(readItem(again, stream, skipAll), kStatusOk);
    RecordingListener failing("f");
    ReadContext load(skipAll.deferredItems);
    load.readListener = &failing;
    EXPECT_EQ(readDeferred(again, damagedStream, load, -1), kStatusVersion);
    EXPECT_FALSE(again.isLoaded());
    EXPECT_EQ(failing.events, (std::vector<std::string>{"f item+ -1", "f item- -1"}));
}

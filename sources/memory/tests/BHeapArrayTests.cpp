/*
 * Checks BHeapArray's storage rules: how its capacity follows the requested count, when elements
 * are constructed and destroyed, and which result codes refused requests give. The fixture offers
 * a pool and resets a count of live Tracked objects; its TearDown expects that count back at 0, so
 * a test must destroy what it creates. Some checks are tables of numbers run through a fresh array
 * per row, and several expect the pool's used bytes to return to 0 once the arrays are gone.
 */
#include "memory/BHeapArray.h"
#include "memory/BPoolMem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

// Counts live objects, so that construction and destruction can be checked.
struct Tracked {
    static inline int live = 0;
    Tracked() : value(7) { ++live; }
    // Counts as a birth, since the moved-from object still runs its own destructor; moving
    // elements to another block therefore leaves the total unchanged. The value is carried over,
    // so a kept element can be told from a new one holding 7.
    Tracked(Tracked&& other) noexcept : value(other.value) { ++live; }
    ~Tracked() { --live; }
    int value;
    char padding[20];
};

class BHeapArrayTest : public ::testing::Test {
protected:
    void SetUp() override { Tracked::live = 0; }
    void TearDown() override { EXPECT_EQ(Tracked::live, 0); }
    BPoolMemInstance<PMThreadSync::None> pool;
};

TEST_F(BHeapArrayTest, CapacityRules)
{
    struct Case {
        int32_t capacity;
        int32_t request;
        int32_t capacityAfter;
        int32_t count;
    };
    // Capacity doubles until the request fits: 4 goes to 8 and then 16 for a request of 9. A
    // capacity of -1 stays -1 and the block is exactly as large as the request.
    const Case cases[] = {
        {-1, 3, -1, 3}, {4, 9, 16, 9}, {4, 3, 4, 3}, {16, 16, 16, 16}, {0, 5, 8, 5}, {0, 0, 0, 0}, {1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.capacity << " " << c.request);
        BHeapArray<int32_t> array;
        array.SetAllocator(&pool);
        ASSERT_TRUE(array.SetCapacity(c.capacity));
        ASSERT_EQ(array.Resize(c.request), kMemOK);
        EXPECT_EQ(array.GetCapacity(), c.capacityAfter);
        EXPECT_EQ(array.GetCount(), c.count);
        const int32_t held = c.capacityAfter < 0 ? c.request : c.capacityAfter;
        EXPECT_EQ(array.GetSize(), static_cast<uint32_t>(held) * sizeof(int32_t));
        for (int32_t i = 0; i < c.count; ++i)
            EXPECT_EQ(array[i], 0);
        array.Free();
        // Free returns the capacity to the configured value, so the array that grew from 4 to 16
        // reports 4 again.
        EXPECT_EQ(array.GetCapacity(), c.capacity < 0 ? -1 : c.capacity);
        EXPECT_EQ(array.GetCount(), 0);
    }
    EXPECT_EQ(pool.GetUsedBytes(), 0u);
}

TEST_F(BHeapArrayTest, ResizingAnArrayThatHasABlockChangesNothing)
{
    BHeapArray<int32_t> array;
    array.SetCapacity(4);
    ASSERT_EQ(array.Resize(3), kMemOK);
    EXPECT_EQ(array.Resize(100), kMemAlreadyAllocated);
    EXPECT_EQ(array.GetCount(), 3);
    EXPECT_EQ(array.GetCapacity(), 4);
    EXPECT_FALSE(array.SetCapacity(8));
    // A block is held here, yet the out-of-memory code is expected rather than the
    // already-allocated one: a negative count is rejected first.
    EXPECT_EQ(array.Resize(-1), kMemOutOfMemory);
}

TEST_F(BHeapArrayTest, TheGenericInterfaceGivesAConsistentArray)
{
    BHeapArray<Tracked> array;
    BHeapMem& generic = array;
    // Tracked takes 24 bytes, so this asks for 71 and expects the byte count to round up to 3
    // elements.
    ASSERT_EQ(generic.Allocate(3 * sizeof(Tracked) - 1, false), kMemOK);
    EXPECT_TRUE(generic.IsAllocated());
    EXPECT_EQ(array.GetCount(), 3);
    EXPECT_EQ(Tracked::live, 3);
    EXPECT_EQ(generic.Allocate(10), kMemAlreadyAllocated);

    array[0].value = 1;
    array[2].value = 3;
    ASSERT_EQ(generic.Reallocate(5 * sizeof(Tracked), false), kMemOK);
    EXPECT_EQ(array.GetCount(), 5);
    EXPECT_EQ(Tracked::live, 5);
    EXPECT_EQ(array[0].value, 1);
    EXPECT_EQ(array[2].value, 3);
    EXPECT_EQ(array[4].value, 7);
    ASSERT_EQ(generic.Reallocate(sizeof(Tracked), false), kMemOK);
    EXPECT_EQ(array.GetCount(), 1);
    EXPECT_EQ(Tracked::live, 1);
    ASSERT_EQ(generic.Reallocate(0), kMemOK);
    EXPECT_EQ(Tracked::live, 0);
    EXPECT_EQ(generic.Reallocate(8), kMemNotAllocated);
}

TEST_F(BHeapArrayTest, ElementsLiveFromResizeToFreeOrDestruction)
{
    {
        BHeapArray<Tracked> array;
        array.SetAllocator(&pool);
        array.SetCapacity(4);
        ASSERT_EQ(array.Resize(6), kMemOK);
        EXPECT_EQ(array.GetCapacity(), 8);
        EXPECT_EQ(Tracked::live, 6); // only the elements in use exist
        array.Free();
        EXPECT_EQ(Tracked::live, 0);
        EXPECT_EQ(array.GetCapacity(), 4);
        ASSERT_EQ(array.Resize(2), kMemOK);
        EXPECT_EQ(Tracked::live, 2);
    }
    EXPECT_EQ(Tracked::live, 0);
    EXPECT_EQ(pool.GetUsedBytes(), 0u);

    // An array that does not own its block leaves the elements alone.
    void* block = nullptr;
    {
        BHeapArray<Tracked> borrowed(false);
        ASSERT_EQ(borrowed.Resize(2), kMemOK);
        block = borrowed.GetData();
    }
    // The borrowed array is gone but its two elements live on. They are destroyed by hand, or
    // TearDown would find 2 live objects; std::free fits because no pool was set.
    EXPECT_EQ(Tracked::live, 2);
    static_cast<Tracked*>(block)[0].~Tracked();
    static_cast<Tracked*>(block)[1].~Tracked();
    std::free(block);
}

TEST_F(BHeapArrayTest, ElementSizeSpacesTheElements)
{
    BHeapArray<Tracked> array;
    ASSERT_TRUE(array.SetElementSize(96));
    ASSERT_EQ(array.Resize(3), kMemOK);
    EXPECT_EQ(array.GetElementSize(), 96u);
    EXPECT_EQ(array.GetSize(), 3u * 96u);
    EXPECT_EQ(array.GetCount(), 3);
    EXPECT_EQ(reinterpret_cast<char*>(&array[2]) - reinterpret_cast<char*>(&array[0]), 192);
    EXPECT_EQ(array[2].value, 7);
    EXPECT_FALSE(array.SetElementSize(32));

    BHeapArray<Tracked> small;
    small.SetElementSize(4); // below the element's own size
    EXPECT_EQ(small.GetElementSize(), sizeof(Tracked));
}

TEST_F(BHeapArrayTest, AnExhaustedPoolLeavesTheArrayEmptyAndConstructsNothing)
{
    BPoolMemInstance<PMThreadSync::None> empty;
    empty.SetFixed(true); // no chunk, and none added on demand
    // The three capacities cover exact sizing, growth from nothing and doubling from 4 to 8, each
    // of which must fail without a trace.
    for (int32_t capacity : {-1, 0, 4}) {
        SCOPED_TRACE(capacity);
        BHeapArray<Tracked> array;
        array.SetAllocator(&empty);
        array.SetCapacity(capacity);
        EXPECT_EQ(array.Resize(5), kMemOutOfMemory);
        EXPECT_EQ(Tracked::live, 0);
        EXPECT_FALSE(array.IsAllocated());
        // The count never runs ahead of the storage.
        EXPECT_EQ(array.GetCount(), 0);
        EXPECT_EQ(array.GetCapacity(), capacity);
    }
}

TEST_F(BHeapArrayTest, GrowingToFiveFromFourDoublesOnce)
{
    BHeapArray<Tracked> array;
    array.SetAllocator(&pool);
    array.SetCapacity(4);
    ASSERT_EQ(array.Resize(4), kMemOK);
    ASSERT_EQ(array.SetCount(5), kMemOK);
    EXPECT_EQ(array.GetCapacity(), 8);
    EXPECT_EQ(array.GetCount(), 5);
    EXPECT_EQ(Tracked::live, 5);
    EXPECT_EQ(array.GetSize(), 8 * sizeof(Tracked));
}

TEST_F(BHeapArrayTest, OversizedRequestsFail)
{
    BHeapArray<uint8_t> bytes;
    bytes.SetElementSize(1 << 20);
    EXPECT_EQ(bytes.Resize(1 << 13), kMemOutOfMemory); // 8 GiB does not fit a buffer
    EXPECT_FALSE(bytes.IsAllocated());
    EXPECT_EQ(bytes.GetCount(), 0);

    BHeapArray<int32_t> doubling;
    // Doubling 2^29 once gives 2^30, one short of the request, and 2^31 no longer fits int32_t, so
    // growth must fail rather than overflow.
    doubling.SetCapacity(1 << 29);
    EXPECT_EQ(doubling.Resize((1 << 30) + 1), kMemOutOfMemory);
    EXPECT_EQ(doubling.GetCapacity(), 1 << 29);
    EXPECT_EQ(doubling.GetCount(), 0);
}

TEST_F(BHeapArrayTest, SetCountGrowsByDoublingAndShrinksByHalvingToTheMinimum)
{
    struct Case {
        int32_t capacity;
        int32_t minimum;
        std::vector<std::pair<int32_t, int32_t>> counts; // count, capacity after it
    };
    // Row one: 9 doubles 8 to 16, then 2 halves it to 8 and 4, where the minimum stops it. In row
    // two the count rises from 0 to 3 and 8 stays, though 4 would do; only the later drop to 1
    // halves it to 4.
    const Case cases[] = {
        {8, 4, {{9, 16}, {2, 4}, {0, 4}, {3, 4}}},
        {8, 4, {{3, 8}, {5, 8}, {8, 8}, {1, 4}, {17, 32}}},
        {16, 4, {{9, 16}, {5, 8}, {4, 4}, {3, 4}}},
        {8, 0, {{8, 8}, {1, 1}, {2, 2}, {3, 4}}},
        {0, 0, {{1, 1}, {5, 8}, {0, 0}}},
        {-1, 4, {{3, -1}, {5, -1}, {2, -1}, {0, -1}}},
    };
    for (const Case& c : cases) {
        BHeapArray<Tracked> array;
        array.SetAllocator(&pool);
        ASSERT_TRUE(array.SetCapacity(c.capacity));
        array.SetMinimumCapacity(c.minimum);
        for (const auto& [count, capacity] : c.counts) {
            SCOPED_TRACE(::testing::Message() << "capacity " << c.capacity << " minimum " << c.minimum << " count "
                                              << count);
            const int32_t before = array.GetCount();
            // Stamps each element with its index, so that survivors of the resize can be told from
            // new elements, which hold 7.
            for (int32_t i = 0; i < before; ++i)
                array[i].value = i;
            ASSERT_EQ(array.SetCount(count), kMemOK);
            EXPECT_EQ(array.GetCount(), count);
            EXPECT_EQ(array.GetCapacity(), capacity);
            EXPECT_EQ(Tracked::live, count);
            const int32_t held = capacity < 0 ? count : capacity;
            // At count 0 the expected size is 0 even where the capacity stays at 4: the capacity
            // is remembered without storage.
            EXPECT_EQ(array.GetSize(), count == 0 ? 0u : static_cast<uint32_t>(held) * sizeof(Tracked));
            // Kept elements keep their values; new ones are freshly constructed.
            for (int32_t i = 0; i < count; ++i)
                EXPECT_EQ(array[i].value, i < before ? i : 7) << i;
        }
    }
    EXPECT_EQ(pool.GetUsedBytes(), 0u);
}

TEST_F(BHeapArrayTest, SetCountGivesTrivialElementsAsZero)
{
    BHeapArray<int32_t> array;
    array.SetAllocator(&pool);
    ASSERT_TRUE(array.SetCapacity(8));
    ASSERT_EQ(array.SetCount(6), kMemOK);
    // Nonzero values make leftovers visible: after shrinking to 2, elements 2 to 5 would show 102
    // to 105 if growing again did not clear them.
    for (int32_t i = 0; i < 6; ++i)
        array[i] = 100 + i;
    ASSERT_EQ(array.SetCount(2), kMemOK);
    ASSERT_EQ(array.SetCount(6), kMemOK); // within the capacity: old bytes must not come back
    for (int32_t i = 2; i < 6; ++i)
        EXPECT_EQ(array[i], 0) << i;
    EXPECT_EQ(array.SetCount(-1), kMemOutOfMemory);
    EXPECT_EQ(array.GetCount(), 6);
}

} // namespace

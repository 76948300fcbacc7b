/*
 * Checks how ov::inplace_function stores, copies, moves, converts and destroys a callable, by
 * calling it or by counting live captures; an empty one is false, reports typeid(void) and throws
 * when called.
 */
#include "gp/InplaceFunction.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using Task = ov::inplace_function<void(), 128>;

// Counts live copies of itself, so that leaks and double destruction show.
struct Tracked {
    explicit Tracked(int* live) : live(live) { ++*live; }
    // Declaring this copy constructor suppresses the implicit move, so moving a Tracked also adds
    // a live object until its source is destroyed.
    Tracked(const Tracked& other) : live(other.live) { ++*live; }
    ~Tracked() { --*live; }
    int* live;
};

TEST(InplaceFunction, StoresCapturesInlineAndCallsThem)
{
    int calls = 0;
    int* target = &calls;
    Task task = [target] { ++*target; };
    ASSERT_TRUE(task);
    task();
    task();
    EXPECT_EQ(calls, 2);

    ov::inplace_function<int(int, int), 32> add = [](int a, int b) { return a + b; };
    EXPECT_EQ(add(2, 3), 5);
}

TEST(InplaceFunction, CopiesMovesAndDestroysEachHolderOnce)
{
    int live = 0;
    {
        Tracked tracked(&live);
        Task original = [tracked] {};
        // The local object and the capture inside the stored lambda.
        EXPECT_EQ(live, 2);
        Task copy = original;
        EXPECT_EQ(live, 3);
        Task moved = std::move(original);
        EXPECT_FALSE(original);
        // The capture left in original is already destroyed; tracked, copy and moved remain.
        EXPECT_EQ(live, 3);
        copy = nullptr;
        EXPECT_EQ(live, 2);
        moved = [] {};
        // Assigning another callable destroys the old capture, which leaves only tracked.
        EXPECT_EQ(live, 1);
        EXPECT_EQ(copy.target_type(), typeid(void));
    }
    EXPECT_EQ(live, 0);
}

TEST(InplaceFunction, SmallerConvertsToLargerAndReportsItsTarget)
{
    int value = 0;
    int* target = &value;
    auto body = [target] { *target = 7; };
    ov::inplace_function<void(), 32> small = body;
    Task large = small;
    large();
    EXPECT_EQ(value, 7);
    // The reported type is the lambda's, not that of the smaller holder it came through.
    EXPECT_EQ(large.target_type(), typeid(body));
    EXPECT_EQ(Task().target_type(), typeid(void));
}

TEST(InplaceFunction, EmptyCallThrows)
{
    Task task;
    EXPECT_FALSE(task);
    EXPECT_THROW(task(), std::bad_function_call);
}

TEST(InplaceFunction, SevenCapturedPointersFit)
{
    // The engine's largest tasks capture seven pointers or values.
    int a = 1, b = 2, c = 3, d = 4, e = 5, f = 6;
    int sum = 0;
    int* out = &sum;
    Task task = [&a, &b, &c, &d, &e, &f, out] { *out = a + b + c + d + e + f; };
    task();
    EXPECT_EQ(sum, 21);
}

} // namespace

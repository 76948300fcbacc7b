/*
 * Checks how an owner ends its objects while readers may still be inside them. A read guard counts
 * itself on the object; ending the owner refuses new guards and waits until the count is back to
 * zero. The single-threaded tests cover order and counting, the threaded ones the wait itself.
 */
#include "engine/core/AutoObjOwner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

// Records its id each time an instance is destroyed, copies and temporaries included, so the test
// must clear the list before it looks at the owner's own deletions.
struct AutoObjEndRecorder {
    std::vector<int>* ends;
    int id;
    ~AutoObjEndRecorder() { ends->push_back(id); }
};

struct AutoObjPattern {
    int values[64];
    explicit AutoObjPattern(int seed)
    {
        for (int& value : values)
            value = seed;
    }
};

} // namespace

TEST(AutoObjTest, OwnerDeletesEveryObjectInTheOrderAdded)
{
    std::vector<int> ends;
    {
        AutoObjOwner owner;
        owner.MakeAutoObj<AutoObjEndRecorder>(AutoObjEndRecorder{&ends, 1});
        owner.AddAutoObj(std::make_unique<AutoObj<AutoObjEndRecorder>>(AutoObjEndRecorder{&ends, 2}));
        // A null object is ignored: the count below is 3 after four calls.
        owner.AddAutoObj(nullptr);
        owner.MakeAutoObj<AutoObjEndRecorder>(AutoObjEndRecorder{&ends, 3});
        EXPECT_EQ(owner.GetAutoObjCount(), 3u);
        ends.clear(); // the temporaries' ends
    }
    EXPECT_EQ(ends, (std::vector<int>{1, 2, 3}));
}

TEST(AutoObjTest, GuardCountsItsReaderAndGivesItBack)
{
    AutoObj<AutoObjPattern> object(7);
    {
        AutoObjReadGuard<AutoObjPattern> outer(object);
        AutoObjReadGuard<AutoObjPattern> inner(object);
        ASSERT_TRUE(outer);
        EXPECT_EQ(inner.Get(), &object.Get());
        EXPECT_EQ(object.GetReaderCount(), 2);
    }
    EXPECT_EQ(object.GetReaderCount(), 0);
}

TEST(AutoObjTest, EndWaitsForTheReaderInsideAndTurnsNewReadersAway)
{
    auto owner = std::make_unique<AutoObjOwner>();
    AutoObj<AutoObjPattern>& object = owner->MakeAutoObj<AutoObjPattern>(5);
    // Held in an optional so that the test can release the guard at a chosen moment, before it
    // joins.
    std::optional<AutoObjReadGuard<AutoObjPattern>> reader;
    reader.emplace(object);
    ASSERT_TRUE(*reader);

    std::atomic<bool> ended{false};
    std::thread ender([&] {
        owner.reset();
        ended.store(true);
    });
    // Once the door is shut the end can only be waiting for our reader.
    for (;;) {
        // Each late guard leaves at the end of its iteration, so in the end only the outer reader
        // holds the owner back.
        AutoObjReadGuard<AutoObjPattern> late(object);
        if (!late) {
            EXPECT_EQ(late.Get(), nullptr);
            break;
        }
        std::this_thread::yield();
    }
    EXPECT_FALSE(ended.load());
    EXPECT_EQ(reader->Get()->values[63], 5); // still alive: ASan would object otherwise
    // This must come before the join: the ender cannot finish while the guard is held.
    reader.reset();
    ender.join();
    EXPECT_TRUE(ended.load());
}

TEST(AutoObjTest, ReaderThreadKeepsReadingWhileTheOwnerEnds)
{
    for (int round = 0; round < 20; ++round) {
        auto owner = std::make_unique<AutoObjOwner>();
        AutoObj<AutoObjPattern>& object = owner->MakeAutoObj<AutoObjPattern>(round);
        std::atomic<bool> inside{false};
        std::thread audio([&] {
            AutoObjReadGuard<AutoObjPattern> guard(object);
            ASSERT_TRUE(guard);
            inside.store(true);
            for (int pass = 0; pass < 2000; ++pass) {
                int sum = 0;
                for (int value : guard.Get()->values)
                    sum += value;
                // All 64 values equal the round, so round 3 must give 192 on each pass; memory
                // released too early could show another sum.
                ASSERT_EQ(sum, 64 * round);
            }
        });
        // The owner must not end before the reader is inside, or the guard would be refused.
        while (!inside.load())
            std::this_thread::yield();
        owner.reset(); // returns only after the reader left
        audio.join();
    }
}

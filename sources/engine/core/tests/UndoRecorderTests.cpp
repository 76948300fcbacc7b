/*
 * Checks the slot through which one thread offers an undo update and another takes it, and the
 * texts shown for undo codes. Offer keeps a request while none is pending and tells whether it
 * did; Take fills its two arguments and frees the slot, or returns false when it is empty. One
 * test walks through this in order, the next runs both sides at once.
 */
#include "engine/core/BUndoRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using HandOver = BUndoRecorder::UpdateHandOver;

TEST(UndoUpdateHandOver, APendingEventKeepsTheFirstRequestUntilTaken)
{
    HandOver handOver;
    int32_t channel = -1;
    int32_t programIndex = -1;
    EXPECT_FALSE(handOver.Take(channel, programIndex));

    int32_t channelReads = 0;
    EXPECT_TRUE(handOver.Offer(130, [&] { ++channelReads; return 2; }));
    // A refused offer does not call its channel function, so the read count stays at 1.
    EXPECT_FALSE(handOver.Offer(5, [&] { ++channelReads; return 9; }));
    EXPECT_EQ(channelReads, 1);

    ASSERT_TRUE(handOver.Take(channel, programIndex));
    EXPECT_EQ(channel, 2);
    EXPECT_EQ(programIndex, 130);
    EXPECT_FALSE(handOver.Take(channel, programIndex));

    // Taken: the next request is kept again.
    EXPECT_TRUE(handOver.Offer(7, [] { return 0; }));
    ASSERT_TRUE(handOver.Take(channel, programIndex));
    EXPECT_EQ(programIndex, 7);
}

TEST(UndoUpdateHandOver, TheTakerNeverSeesAHalfWrittenRequest)
{
    // Each request's channel is derived from its index: a torn read breaks the pair.
    constexpr int32_t kRequests = 20000;
    HandOver handOver;
    std::atomic<bool> done{false};
    std::thread offerer([&] {
        for (int32_t i = 0; i < kRequests; ++i)
            handOver.Offer(i, [i] { return i % 16; });
        done.store(true);
    });
    int32_t taken = 0;
    int32_t mismatches = 0;
    int32_t last = -1;
    int32_t outOfOrder = 0;
    auto takeOne = [&] {
        int32_t channel = -1;
        int32_t programIndex = -1;
        if (!handOver.Take(channel, programIndex))
            return;
        ++taken;
        mismatches += channel != programIndex % 16;
        // Offers made while one is pending are dropped, so taken indices may skip but must rise
        // strictly; an equal index would be the same request taken twice.
        outOfOrder += programIndex <= last;
        last = programIndex;
    };
    while (!done.load())
        takeOne();
    offerer.join();
    // The last request may arrive after the loop's final Take, so one more follows the join.
    takeOne();
    EXPECT_GT(taken, 0);
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(outOfOrder, 0);
}

TEST(UndoActionTexts, CodesShowTheirTextsAndOthersNone)
{
    const struct {
        int32_t code;
        const char* text;
    } cases[] = {{0, "value changed (%s)"}, {9, "sample end modified"}, {10, ""}, {13, "zone(s) modified"},
                 {35, "zone(s) auto-spread"}, {36, "unspecified action"}, {37, ""}, {-1, ""}};
    for (const auto& c : cases)
        EXPECT_STREQ(BUndoRecorder::GetUndoActionText(c.code), c.text) << c.code;
}

} // namespace

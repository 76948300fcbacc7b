// The request stack between the audio thread, which pushes pages, and the
// streaming side, which takes them all at once: a page pushed while a take
// runs is taken by that take or by the next one, never lost or taken twice.

#include "engine/patch/BStreamPage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(StreamRequestStack, APagePushedDuringATakeIsTakenOnceNowOrNext)
{
    constexpr int32_t kPages = 20000;
    std::vector<BStreamPage> pages(kPages);
    std::vector<int32_t> taken(kPages, 0);
    BStreamRequestStack stack;
    std::atomic<bool> pushing{true};

    auto collect = [&] {
        for (BStreamPage* p = stack.TakeAll(); p != nullptr; p = p->next)
            ++taken[static_cast<size_t>(p - pages.data())];
    };
    std::thread collector([&] {
        while (pushing.load(std::memory_order_acquire))
            collect();
    });
    for (BStreamPage& page : pages)
        stack.Push(&page);
    pushing.store(false, std::memory_order_release);
    collector.join();
    // What the last pass of the collector left waits for the next one.
    collect();

    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(taken, std::vector<int32_t>(kPages, 1));
}

} // namespace

/*
 * Checks that the missing-samples state admits one run at a time: of four threads racing to begin,
 * one gets true, and beginning works again after the run ends.
 */
#include "engine/core/BEngineDialogs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The using-declaration makes BeginMissingSamples public here, so the test's threads can call it
// directly.
class MissingSamplesDialogs : public BEngineDialogs {
public:
    using BEngineDialogs::BeginMissingSamples;
};

} // namespace

TEST(MissingSamplesStateTest, OnlyOneRunOpensTheDialogUntilItEnds)
{
    MissingSamplesDialogs dialogs;
    EXPECT_FALSE(dialogs.IsMissingSamplesActive());

    // Loads on several workers race to open it: exactly one wins.
    std::atomic<int> opened{0};
    std::vector<std::thread> loads;
    for (int i = 0; i < 4; ++i)
        loads.emplace_back([&] {
            if (dialogs.BeginMissingSamples())
                opened.fetch_add(1);
        });
    // Joining first makes the count final and keeps the threads from outliving the locals they
    // capture by reference.
    for (std::thread& load : loads)
        load.join();
    EXPECT_EQ(opened.load(), 1);
    EXPECT_TRUE(dialogs.IsMissingSamplesActive());

    dialogs.EndMissingSamples();
    EXPECT_FALSE(dialogs.IsMissingSamplesActive());
    EXPECT_TRUE(dialogs.BeginMissingSamples());
}

// The engine takes the priority of the thread a host renders on once for each
// such thread, through the host's block entry.

#include "engine/core/BInstrument.h"
#include "engine/core/tests/BEngineTestAccess.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BBank.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace audio_thread_priority_tests {

class AudioThreadPriorityTest : public EngineTest {};

// Nice values only rise for an ordinary user: each case runs on a thread of
// its own, which starts at the test thread's.
void onThreadAtNice(int nice, const std::function<void()>& work)
{
    std::thread thread([&] {
        ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(platform::currentKernelThreadId()), nice), 0);
        work();
    });
    thread.join();
}

TEST_F(AudioThreadPriorityTest, TakenOnceForEachThreadTheHostRendersOn)
{
    if (getpriority(PRIO_PROCESS, 0) != 0)
        GTEST_SKIP() << "the tests run below normal priority";
    auto engine = std::make_unique<BInstrument>(nullptr);
    engine->GetRack()->GetOutputConfiguration().partitions[0].numChannels = 2;
    ASSERT_EQ(engine->PrepareRender(), 0);
    std::vector<float> left(33), right(33);
    float* outputs[128] = {left.data(), right.data()};
    const platform::AudioThreadPriority& taken =
        BEngineTestAccess::HostBridge(*engine).GetBlockState().audioThreadPriority;

    onThreadAtNice(0, [&] {
        engine->ProcessBlock(outputs, 17);
        EXPECT_TRUE(taken.valid.load());
        EXPECT_EQ(taken.priority.load(), 0); // normal
        // The same thread lowered: its later blocks ask the system nothing.
        setpriority(PRIO_PROCESS, static_cast<id_t>(platform::currentKernelThreadId()), 19);
        engine->ProcessBlock(outputs, 17);
        engine->ProcessBlock(outputs, 33);
        EXPECT_EQ(taken.priority.load(), 0);
    });
    // Another thread, the lowest there is: stored as time critical.
    onThreadAtNice(19, [&] { engine->ProcessBlock(outputs, 17); });
    EXPECT_TRUE(taken.valid.load());
    EXPECT_EQ(taken.priority.load(), 15);
    onThreadAtNice(0, [&] { engine->ProcessBlock(outputs, 1); });
    EXPECT_EQ(taken.priority.load(), 0);
}

} // namespace audio_thread_priority_tests

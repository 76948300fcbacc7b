// The engine takes the priority of the thread a host renders on once for each
// such thread, through the host's block entry; the processing helpers woken
// for a block take it over: a real-time policy and priority, a raised nice
// value, never a lower one, and a new thread's priority at their next wake.

#include "engine/core/BInstrument.h"
#include "engine/core/tests/BEngineTestAccess.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BBank.h"
#include "engine/renderdata/BVoice.h"
#include "engine/render/BRenderPipeline.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <chrono>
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
        engine->GetRenderState().audioThreadPriority;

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

// A helper's scheduling as the system reports it: the policy with its
// real-time priority, or SCHED_OTHER with the nice value.
struct Scheduling {
    int policy = SCHED_OTHER;
    int value = 0;
    bool operator==(const Scheduling&) const = default;
};

Scheduling schedulingOf(int32_t kernelId)
{
    Scheduling s;
    s.policy = sched_getscheduler(kernelId);
    if (s.policy == SCHED_FIFO || s.policy == SCHED_RR) {
        sched_param param{};
        sched_getparam(kernelId, &param);
        s.value = param.sched_priority;
    } else {
        s.value = getpriority(PRIO_PROCESS, static_cast<id_t>(kernelId));
    }
    return s;
}

// Raising a thread takes a privilege the test may not have.
bool systemLetsThreadsRise()
{
    bool allowed = false;
    std::thread probe([&] {
        sched_param param{};
        param.sched_priority = 1;
        allowed = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0 &&
                  setpriority(PRIO_PROCESS, static_cast<id_t>(platform::currentKernelThreadId()), -5) == 0;
    });
    probe.join();
    return allowed;
}

void silentVoice(BVoiceRenderer&, BRenderThreadArea&, uint32_t, uint32_t, float* const* destination, BVoice& voice,
                 int32_t frames, bool)
{
    for (int32_t c = 0; c < voice.destinationChannels; ++c)
        std::fill(destination[c], destination[c] + frames, 0.0f);
}

// Blocks through the host's entry on a thread of the given scheduling, with
// enough voices that every helper is asked for its share, until `helper` has
// served two more stages: one may be the last thread's, late.
void renderOn(BInstrument& engine, const Scheduling& audio, int32_t frames, int32_t helper)
{
    BRenderPipeline::AuxProcessThread& aux = BEngineTestAccess::RenderPipeline(engine).GetAuxThread(helper);
    const int64_t before = aux.passes.load();
    std::thread thread([&] {
        const auto self = static_cast<id_t>(platform::currentKernelThreadId());
        if (audio.policy == SCHED_OTHER) {
            ASSERT_EQ(setpriority(PRIO_PROCESS, self, audio.value), 0);
        } else {
            sched_param param{};
            param.sched_priority = audio.value;
            ASSERT_EQ(pthread_setschedparam(pthread_self(), audio.policy, &param), 0);
        }
        std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
        float* outputs[128] = {left.data(), right.data()};
        // On a busy machine the helper may get no core for many blocks, and
        // the pipeline stops asking a late helper for a while: render until it
        // has served, resting between blocks so that a real-time audio thread
        // leaves it a core. The bound only ends a hung run.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (aux.passes.load() < before + 2 && std::chrono::steady_clock::now() < giveUp) {
            engine.ProcessBlock(outputs, frames);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    thread.join();
    ASSERT_GE(aux.passes.load(), before + 2) << "helper " << helper << " was not woken";
}

TEST_F(AudioThreadPriorityTest, TheProcessingHelpersTakeOverTheAudioThreadsPriority)
{
    if (getpriority(PRIO_PROCESS, 0) != 0 || sched_getscheduler(0) != SCHED_OTHER)
        GTEST_SKIP() << "the tests run at another priority";
    if (!systemLetsThreadsRise())
        GTEST_SKIP() << "the system lets no thread rise";
    struct Case {
        Scheduling audio;
        Scheduling helpers; // after their next wake
        int32_t frames;
    };
    const Case cases[] = {
        {{SCHED_OTHER, 0}, {SCHED_OTHER, 0}, 17},
        {{SCHED_OTHER, -6}, {SCHED_OTHER, -6}, 33},
        // A helper is never made to lag the thread it serves: kept, not lowered.
        {{SCHED_OTHER, 10}, {SCHED_OTHER, -6}, 100},
        {{SCHED_FIFO, 7}, {SCHED_FIFO, 7}, 441},
        {{SCHED_OTHER, 0}, {SCHED_FIFO, 7}, 1},
    };
    SetThreads(2);
    auto engine = std::make_unique<BInstrument>(nullptr);
    engine->SetVoiceCapacity(64);
    ASSERT_EQ(engine->Prepare(), 0);
    engine->GetRack()->GetOutputConfiguration().partitions[0].numChannels = 2;
    ASSERT_EQ(engine->PrepareRender(), 0);
    engine->GetRenderState().voiceRenderer = &silentVoice;
    for (int32_t k = 0; k < 16; ++k) {
        BVoice* voice = BEngineTestAccess::VoiceRenderer(*engine).AcquireVoice();
        ASSERT_NE(voice, nullptr);
        voice->key = 40 + k;
        voice->keyHeld = true;
        voice->destination = 0;
    }
    const int32_t helper = BEngineTestAccess::RenderPipeline(*engine).GetAuxThread(1).kernelId.load();
    ASSERT_GT(helper, 0);
    EXPECT_EQ(schedulingOf(helper), (Scheduling{SCHED_OTHER, 0})) << "before any block";
    for (const Case& c : cases) {
        renderOn(*engine, c.audio, c.frames, 1);
        const Scheduling now = schedulingOf(helper);
        EXPECT_EQ(now.policy, c.helpers.policy) << "audio thread " << c.audio.policy << "/" << c.audio.value;
        EXPECT_EQ(now.value, c.helpers.value) << "audio thread " << c.audio.policy << "/" << c.audio.value;
    }
}

} // namespace audio_thread_priority_tests

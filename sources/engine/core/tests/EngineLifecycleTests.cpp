#include "engine/core/tests/EngineTestSupport.h"
#include "engine/core/BEngineRegistry.h"
#include "engine/core/tests/RecordingProgressFrontend.h"
#include "engine/core/BInstrument.h"
#include "engine/control/BEngineServices.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSample.h"
#include "engine/core/BEngineLifecycle.h"
#include "engine/patch/BStreamPage.h"
#include "engine/processing/BStreamingThread.h"
#include "formats/serialization/BSerError.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Writes the rates it is given into a log that outlives it (a rebuild may
// take an object that nothing asks for out of service).
struct RateLog {
    float reset = 0.0f;   // SetValue: the rate with a reset
    float direct = 0.0f;  // SetValueDirect: the rate alone
    int32_t resets = 0;
};

struct RateRecorder : BSoundObj {
    explicit RateRecorder(RateLog* log) : log(log) {}
    void SetValue(float value) override
    {
        BSoundObj::SetValue(value);
        log->reset = value;
        ++log->resets;
    }
    void SetValueDirect(float value) override
    {
        BSoundObj::SetValueDirect(value);
        log->direct = value;
    }
    RateLog* log;
};

class EngineLifecycleTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        SetThreads(1);
    }
};

// The modules in service, the instrument's and the outputs', take the rate
// without a reset, an effect's second instance only behind a main one in
// service. The engine is not stopped for it (the scripts are not rebuilt),
// so held notes play on.
TEST_F(EngineLifecycleTest, RateChangeReachesProgramAndOutputObjectsUnlessLocked)
{
    auto engine = std::make_unique<BInstrument>(nullptr);
    BProgram* program = engine->GetRack()->CreateProgram(1 * BBank::kProgramsPerSlot + 2);
    ASSERT_NE(program, nullptr);
    const int32_t groupIndex = program->AddGroup();
    ASSERT_GE(groupIndex, 0);
    BGroup* group = program->GetGroup(groupIndex);
    BOutputConfiguration::OutputPartition& output = engine->GetRack()->GetOutputConfiguration().partitions[9];
    output.numChannels = 2;
    // The recreations after the rate may set up the bus and send effects
    // again (-1: not looked at).
    struct Entry {
        const char* what;
        BModuleSlot& slot;
        bool live;
        float direct;  // the rate it takes without a reset, 0 for none
        float reset;   // the rate it takes with one, 0 for none
    };
    Entry entries[] = {
        {"group effect", group->effectInstances[3], true, 48000.0f, 0.0f},
        {"group modulator", group->modulatorInstances[20], true, 48000.0f / 32.0f, 0.0f},
        {"bus effect", program->GetBus(5)->effectInstances[0], true, 48000.0f, -1.0f},
        {"its second instance", program->GetBus(5)->pendingEffectInstances[0], true, 48000.0f, -1.0f},
        {"second instance behind an empty main", program->GetMainBus().pendingEffectInstances[1], true, 0.0f, -1.0f},
        {"send effect", program->sendEffectInstances[7], true, 48000.0f, -1.0f},
        {"send effect out of service", program->sendEffectInstances[6], false, 0.0f, -1.0f},
        {"output effect", output.mainSlots[0], true, 48000.0f, 0.0f},
        {"its second instance", output.secondSlots[0], true, 48000.0f, 0.0f},
        {"output second instance behind an empty main", output.secondSlots[3], true, 0.0f, 0.0f},
    };
    std::vector<RateLog> logs(std::size(entries));
    for (size_t i = 0; i < std::size(entries); ++i) {
        entries[i].slot.Create<RateRecorder>(GetGlobalEnginePool(), &logs[i]);
        ASSERT_NE(entries[i].slot.object, nullptr) << entries[i].what;
        entries[i].slot.keep = entries[i].live ? 1 : 0;
    }

    engine->SetSampleRate(48000.0f);
    for (size_t i = 0; i < std::size(entries); ++i) {
        EXPECT_EQ(logs[i].direct, entries[i].direct) << entries[i].what;
        if (entries[i].reset >= 0.0f) {
            EXPECT_EQ(logs[i].reset, entries[i].reset) << entries[i].what;
        }
    }
    EXPECT_EQ(engine->GetServices().GetRequests().scriptRecompiles.load(), 0);
    EXPECT_EQ(engine->GetRenderState().processingLockCount.load(), 0);

    // Below the threshold: nothing is touched.
    engine->SetSampleRate(48000.05f);
    EXPECT_EQ(logs[0].direct, 48000.0f);

    // While locked the engine rate changes, the objects wait for their rebuild.
    engine->LockProcessing(false);
    engine->SetSampleRate(96000.0f);
    engine->UnlockProcessing();
    EXPECT_EQ(engine->GetSampleRate(), 96000.0f);
    EXPECT_EQ(logs[0].direct, 48000.0f);
    EXPECT_EQ(engine->GetServices().GetRequests().scriptRecompiles.load(), 0);
}

TEST_F(EngineLifecycleTest, HostParameterNotificationsFrameTheValueWithGestures)
{
    auto engine = std::make_unique<BInstrument>(nullptr);
    std::vector<std::string> seen;
    engine->SetHostParameterHook([&](BEngine::HostParameterEvent event, int32_t p, float value, int32_t token) {
        const char* names[] = {"begin", "value", "end"};
        seen.push_back(std::string(names[static_cast<int>(event)]) + " " + std::to_string(p) + " " +
                       std::to_string(static_cast<int>(value * 10)) + " " + std::to_string(token));
    });
    struct Case {
        int32_t parameter;
        int32_t kind;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {0, 0, {"value 0 5 9"}},
        {10, 1, {"begin 10 5 9", "value 10 5 9"}},
        {20, 2, {"value 20 5 9"}},
        {30, 3, {"value 30 5 9", "end 30 5 9"}},
        {511, 4, {"begin 511 5 9", "value 511 5 9", "end 511 5 9"}},
        {512, 4, {}},
        {-1, 0, {}},
    };
    for (const Case& c : cases) {
        seen.clear();
        engine->NotifyHostParameter(c.parameter, 0.5f, c.kind, 9);
        EXPECT_EQ(seen, c.expected) << c.parameter << " kind " << c.kind;
    }
    engine->SetHostParameterHook(nullptr);
    engine->NotifyHostParameter(1, 0.5f, 4, 9); // no host: nothing happens
}

BFormManager* notifiedManager = nullptr;
void recordNotify(BFormManager* manager) { notifiedManager = manager; }

TEST_F(EngineLifecycleTest, UserInterfaceNotificationGoesToTheFormManagerOrStaysPending)
{
    auto engine = std::make_unique<BInstrument>(nullptr);
    SetFormNotifyHook(&recordNotify);
    notifiedManager = nullptr;

    engine->NotifyUserInterface(); // no form manager yet
    EXPECT_EQ(notifiedManager, nullptr);
    EXPECT_TRUE(engine->TakePendingUINotification());
    EXPECT_FALSE(engine->TakePendingUINotification());

    auto* manager = reinterpret_cast<BFormManager*>(engine.get()); // any address: never dereferenced
    engine->SetFormManager(manager);
    engine->NotifyUserInterface();
    EXPECT_EQ(notifiedManager, manager);
    EXPECT_FALSE(engine->TakePendingUINotification());
    SetFormNotifyHook(nullptr);
    engine->SetFormManager(nullptr);
}

TEST(ProgressJob, StoresResultEngineErrorCodeOrFailure)
{
    engine_test::RecordingProgressFrontend progress;
    std::vector<int32_t> activities;
    bool prepared = false;
    BProgressJob job;
    job.activity = 14;
    job.prepare = [&] { prepared = true; };
    job.run = [&](VUXProgressDialogFrontend*) {
        EXPECT_TRUE(prepared); // context first
        return 2;
    };
    EXPECT_EQ(RunProgressJob(&progress, job), 2);
    EXPECT_EQ(job.result, 2);
    activities.push_back(progress.activity);

    job.activity = 9;
    job.run = [](VUXProgressDialogFrontend*) -> int32_t { throw SER::BStreamBadRead(); };
    EXPECT_EQ(RunProgressJob(&progress, job), SER::BStreamBadRead().GetCode());
    activities.push_back(progress.activity);

    job.activity = 30;
    job.run = [](VUXProgressDialogFrontend*) -> int32_t { throw std::runtime_error("disk gone"); };
    EXPECT_EQ(RunProgressJob(nullptr, job), kProgressJobFailed);
    EXPECT_EQ(RunProgressJob(&progress, job), kProgressJobFailed);
    activities.push_back(progress.activity);
    EXPECT_EQ(activities, (std::vector<int32_t>{14, 9, 30}));
}

TEST_F(EngineLifecycleTest, OneStreamingThreadServesAllEnginesAndEndsWithTheLast)
{
    BStreamingThread& disk = BEngineRegistry::GetStreamingThread();
    ASSERT_FALSE(disk.IsRunning());
    auto first = std::make_unique<BInstrument>(nullptr);
    ASSERT_TRUE(disk.IsRunning());
    const std::thread::id id = disk.GetThread().get_id();
    EXPECT_NE(GetStreamRequestStack().serveNow.load(), nullptr);
    auto second = std::make_unique<BInstrument>(nullptr);
    EXPECT_EQ(disk.GetThread().get_id(), id);

    first.reset();
    EXPECT_TRUE(disk.IsRunning());
    EXPECT_EQ(disk.GetThread().get_id(), id);

    // The thread serves a request while an engine lives: the page is taken
    // off the stack and may be queued again.
    BSample sample(BPath(), BSample::kFileWav);
    BStreamPage page;
    page.sample = &sample;
    page.Request(false);
    while (page.queued.load() != 0)
        std::this_thread::yield();

    second.reset();
    EXPECT_FALSE(disk.IsRunning());
    EXPECT_EQ(disk.GetStopCounter(), 1);
    // Nothing serves any more: synchronous requests are not served on the
    // caller's thread, and waiting ones are dropped.
    EXPECT_EQ(GetStreamRequestStack().serveNow.load(), nullptr);
    EXPECT_EQ(GetPendingStreamRequestCount(), 0);
}

TEST_F(EngineLifecycleTest, AStreamedSampleUnloadsItsPagesBeforeItGoes)
{
    BStreamPage pages[2];
    std::atomic<const uint8_t*> blocks[2] = {};
    auto sample = std::make_unique<BSample>(BPath(), BSample::kFileWav);
    sample->info.channelCount = 1;
    sample->info.frameCount = 1024;
    for (int32_t i = 0; i < 2; ++i) {
        pages[i].sample = sample.get();
        pages[i].firstBlock = i;
        pages[i].blockCount = 1;
    }
    pages[0].data = new uint8_t[1024]();
    blocks[0].store(pages[0].data);
    sample->streamPages = pages;
    sample->streamPageCount = 2;
    sample->streamBlocks = blocks;
    pages[1].Request(false); // waits in the request list: no thread serves it
    ASSERT_EQ(GetPendingStreamRequestCount(), 1);

    sample.reset();
    EXPECT_EQ(pages[0].data, nullptr);
    EXPECT_EQ(blocks[0].load(), nullptr);
    EXPECT_EQ(GetPendingStreamRequestCount(), 0); // no request names the freed sample
    EXPECT_EQ(pages[1].queued.load(), 0);
}

} // namespace

/*
 * Checks what building an engine creates and what destroying it gives back: memory, threads,
 * registration and the link to the host. Tests that depend on the number of processing threads set
 * it before they construct an engine, then inspect the result through its getters and
 * BEngineTestAccess. Pools, shared threads, the registry and the usage counters belong to the
 * whole process, so tests compare them with values read beforehand or first make sure that no
 * engine is alive. Smaller tests cover settings, growth of the voice lists, program look-up and
 * the counting of notifications.
 */
#include "EngineTestSupport.h"
#include "engine/core/BEngineRegistry.h"
#include "engine/core/tests/BEngineTestAccess.h"

#include "ab/IInstrument.h"
#include "ab/InterfaceBase.h"
#include "engine/core/BInstrument.h"
#include "engine/core/BLibraryPacker.h"
#include "engine/core/BEngineNotificationQueue.h"
#include "engine/processing/BWorkerThread.h"
#include "engine/processing/BStreamingThread.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "gp/MemoryStream.h"
#include "platform/ThreadName.h"
#include "script/BScriptParser.h"
#include "usagedata/UsageTimeTracker.h"

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>

namespace {

// The parameter is the number of processing threads.
class EngineConstruction : public EngineTest, public testing::WithParamInterface<int32_t> {};

// Every fixed structure has the capacity it is built for, for 1 to 16
// processing threads.
TEST_P(EngineConstruction, BuildsEveryStructureWithItsCapacity)
{
    const int32_t threads = GetParam();
    // Must come before the construction, which sizes the buffers and starts the threads by this
    // number.
    SetThreads(threads);
    // Declared before the engine so that it is destroyed after it; the engine keeps a pointer to
    // its host.
    OV::AB::InterfaceBase host;
    auto engine = std::make_unique<BInstrument>(&host);
    // The engine is allocated on the heap, so the allocation has to honour the 64-byte alignment
    // too.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(engine.get()) % 64, 0u);
    ASSERT_EQ(engine->GetProcessingThreadCount(), threads);

    // Auxiliary threads 1 to N-1 run under their names; the other slots are empty.
    for (int32_t j = 0; j < BDsp::kMaxProcessingThreads; ++j) {
        BRenderPipeline::AuxProcessThread& aux = BEngineTestAccess::RenderPipeline(*engine).GetAuxThread(j);
        // Index 0 has no auxiliary thread. With 5 processing threads, 1 to 4 run; with 1, none
        // does.
        if (j >= 1 && j < threads) {
            ASSERT_TRUE(aux.thread.joinable()) << j;
            EXPECT_EQ(aux.name, "AuxProcess #" + std::to_string(j));
            // Asks the platform for the name, so it shows that the running thread really carries
            // it and not just the record.
            EXPECT_EQ(platform::getThreadName(aux.thread), aux.name);
            EXPECT_EQ(aux.startCounter.load(), 1);
        } else {
            EXPECT_FALSE(aux.thread.joinable()) << j;
        }
    }

    // Scratch memory: 33 buffers of 4 KiB and 769 modulation buffers per thread,
    // all inside the thread's own share and none shared.
    const auto* scratch = static_cast<const uint8_t*>(engine->GetScratchMemory().GetData());
    EXPECT_EQ(engine->GetScratchMemory().GetSize(), static_cast<uint32_t>(threads) * BDsp::kScratchBytesPerThread);
    ASSERT_EQ(engine->GetModBufferManagerCount(), threads);
    // A set keeps one copy of each address, so its size at the end tells whether two users were
    // given the same buffer.
    std::set<const void*> buffers;
    // Runs to the maximum and not to the active count, to show that inactive threads get null
    // instead of memory of another thread.
    for (int32_t t = 0; t < BDsp::kMaxProcessingThreads; ++t) {
        if (t >= threads) {
            EXPECT_EQ(engine->GetScratchA(t, 0), nullptr);
            EXPECT_EQ(engine->GetScratchB(t, 15), nullptr);
            EXPECT_EQ(engine->GetScratchC(t), nullptr);
            EXPECT_EQ(engine->GetModBufferManager(t), nullptr);
            continue;
        }
        const uint8_t* share = scratch + static_cast<size_t>(t) * BDsp::kScratchBytesPerThread;
        // Tests both ends: a buffer that starts inside the share but runs into the next thread's
        // share fails.
        auto inShare = [&](const void* p, size_t bytes) {
            auto* b = static_cast<const uint8_t*>(p);
            return b >= share && b + bytes <= share + BDsp::kScratchBytesPerThread;
        };
        for (int32_t i = 0; i < 16; ++i) {
            EXPECT_TRUE(inShare(engine->GetScratchA(t, i), 4096));
            EXPECT_TRUE(inShare(engine->GetScratchB(t, i), 4096));
            buffers.insert(engine->GetScratchA(t, i));
            buffers.insert(engine->GetScratchB(t, i));
        }
        EXPECT_TRUE(inShare(engine->GetScratchC(t), 4096));
        buffers.insert(engine->GetScratchC(t));
        BModBufferManager* manager = engine->GetModBufferManager(t);
        ASSERT_NE(manager, nullptr);
        for (float* buffer : manager->buffers) {
            // 128 bytes hold 32 float values.
            EXPECT_TRUE(inShare(buffer, 128));
            buffers.insert(buffer);
        }
        EXPECT_EQ(manager->slots[3599].first, 0);
    }
    // Each thread adds 16 + 16 + 1 = 33 scratch buffers and 769 modulation buffers, 802 in all; 5
    // threads give 4010. A smaller set means that a buffer was handed out twice.
    EXPECT_EQ(buffers.size(), static_cast<size_t>(threads) * (33 + 769));

    // Voice work lists for the active threads, 16 records of 64 bytes each.
    for (int32_t kind = 0; kind < BDsp::kVoiceWorkListKinds; ++kind) {
        for (int32_t t = 0; t < BDsp::kMaxProcessingThreads; ++t) {
            const BRecordList& list = engine->GetVoiceWorkList(kind, t);
            // Lists of inactive threads exist but have no room, so they can be asked for their
            // capacity without a check.
            EXPECT_EQ(list.GetCapacity(), t < threads ? 16 : 0);
            if (t < threads) {
                EXPECT_EQ(list.GetRecordSize(), 64);
            }
        }
    }

    EXPECT_EQ(engine->GetVoiceCapacity(), 16);
    EXPECT_EQ(engine->GetOutputChannelCapacity(), 64);
    BRecordList& voices = engine->GetVoicePool().GetRecords();
    EXPECT_EQ(voices.GetCapacity(), 16);
    EXPECT_EQ(voices.GetRecordSize(), 2048);
    EXPECT_EQ(voices.GetUsed(), 0);
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_TRUE(BRecordList::IsFree(voices.GetRecord(i)));

    // Render areas: a 64 KiB header, then 16 areas each starting with its index.
    EXPECT_EQ(BEngineTestAccess::RenderPipeline(*engine).GetRenderAreas().GetSize(), 19005696u);
    EXPECT_EQ(BEngineTestAccess::RenderPipeline(*engine).GetRenderArea(0),
        static_cast<const uint8_t*>(BEngineTestAccess::RenderPipeline(*engine).GetRenderAreas().GetData()) + 65536);
    for (int32_t t = 0; t < 16; ++t) {
        int32_t stored = -1;
        // Copied out because the area is raw bytes; memcpy reads the index without relying on the
        // type or alignment of the pointer. The -1 set before matches no index.
        std::memcpy(&stored, BEngineTestAccess::RenderPipeline(*engine).GetRenderArea(t), sizeof stored);
        EXPECT_EQ(stored, t);
    }
    EXPECT_EQ(BEngineTestAccess::SpectralArea(*engine).GetSize(), 871488u);
    EXPECT_EQ(BEngineTestAccess::OutputChannelRecordCount(*engine), 128);
    EXPECT_NE(BEngineTestAccess::OutputChannelRecords(*engine), nullptr);
    ASSERT_NE(engine->GetNotificationQueue(), nullptr);
    EXPECT_EQ(engine->GetNotificationQueue()->GetHoldCount(), 0);
    EXPECT_EQ(engine->GetNotificationQueue()->GetPendingCount(), 0u);
    EXPECT_EQ(BEngineTestAccess::LibraryPacker(*engine)->GetLimit(), 2000);
    EXPECT_STREQ(BEngineTestAccess::OutputConfigurationFileName(*engine).c_str(), "outputs_def.cfg");
    EXPECT_EQ(engine->GetEnginePool()->GetDefaultChunkSize(), 16u * 1024 * 1024);
    EXPECT_GE(engine->GetEnginePool()->GetTotalBytes(), 16u * 1024 * 1024);
    // A new engine has its stop event already signalled.
    EXPECT_TRUE(engine->GetProcessingLocks().GetProcessingStopEvent().tryWait());
    EXPECT_FALSE(engine->IsDebuggerConnected());
    EXPECT_EQ(BEngineTestAccess::MessageStream(*engine).memory().mode(), 3);
    EXPECT_EQ(BEngineTestAccess::MessageStream(*engine).memory().capacity(), 16384);

    // The rack: 64 slots of 128 empty entries; the rack's scripts own no slot;
    // output buffers only for the active threads.
    BBank* rack = engine->GetRack();
    ASSERT_NE(rack, nullptr);
    EXPECT_EQ(rack->GetEngine(), engine.get());
    for (int32_t s = 0; s < BBank::kSlotCount; ++s) {
        BProgramContainer* slot = rack->GetSlot(s);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->GetEngine(), engine.get());
        EXPECT_EQ(slot->GetProgramCount(), 0);
        EXPECT_EQ(slot->GetThreadBufferCount(), threads);
    }
    for (int32_t i = 0; i < BBank::kScriptEngineCount; ++i) {
        // -1 means no slot, as these engines belong to the rack itself; their position in it is
        // kept as the script slot.
        EXPECT_EQ(rack->GetScriptEngine(i)->GetOwnerSlot(), -1);
        EXPECT_EQ(rack->GetScriptEngine(i)->GetOwnerScriptSlot(), i);
    }
    for (int32_t t = 0; t < BBank::kMaxProcessingThreads; ++t) {
        // Steps of 37 take a sample of the channels (0, 37, 74 and so on) for each thread, instead
        // of visiting them all.
        for (int32_t o = 0; o < BBank::kOutputChannelCount; o += 37) {
            const BMultiChannelProcessBuffer* buffer = rack->GetOutputBuffer(t, o);
            EXPECT_EQ(buffer->HasStorage(), t < threads) << t << " " << o;
            if (t < threads) {
                EXPECT_EQ(buffer->channels, 1);
                EXPECT_EQ(buffer->frames, 1024);
            }
        }
    }
}

// 1 is the case without auxiliary threads, 2 the first with one, 5 lies in between and 16 is the
// upper end.
INSTANTIATE_TEST_SUITE_P(ThreadCounts, EngineConstruction, testing::Values(1, 2, 5, 16));

// Nothing of an engine stays behind in the process-wide pools, however often
// engines come and go.
TEST_F(EngineTest, RepeatedConstructionGivesEverythingBack)
{
    // Goes up and down again, so that a large engine comes before a smaller one in the same pools.
    for (int32_t threads : {1, 16, 3}) {
        SetThreads(threads);
        // Read after SetThreads and before any engine of this count exists; both rounds are
        // measured against it, so a leak of the first cannot hide in the second.
        const uint64_t engineBefore = EngineUsed();
        const uint64_t bufferBefore = BufferUsed();
        for (int round = 0; round < 2; ++round) {
            auto engine = std::make_unique<BInstrument>(nullptr);
            EXPECT_GT(EngineUsed(), engineBefore);
            BBank* rack = engine->GetRack();
            // The first and the last program index, 0 and 63 * 128 + 127 = 8191. Neither is
            // removed by hand: the engine has to free them with its rack.
            ASSERT_NE(rack->CreateProgram(0), nullptr);
            ASSERT_NE(rack->CreateProgram(63 * 128 + 127), nullptr);
            engine.reset();
            EXPECT_EQ(EngineUsed(), engineBefore) << threads;
            EXPECT_EQ(BufferUsed(), bufferBefore) << threads;
        }
    }
}

TEST_F(EngineTest, FirstEngineStartsTheSharedThreadsAndTheLastStopsThem)
{
    SetThreads(1);
    const int32_t before = BEngineRegistry::GetEngineCount();
    // The rest relies on this: an engine left alive elsewhere would keep the shared threads
    // running, and the first one here would start nothing.
    ASSERT_EQ(before, 0);
    // The registry owns both objects, so the references can be used before the first engine and
    // after the last.
    BStreamingThread& disk = BEngineRegistry::GetStreamingThread();
    BBackgroundLoader& loader = BEngineRegistry::GetBackgroundLoader();
    EXPECT_FALSE(disk.IsRunning());

    auto first = std::make_unique<BInstrument>(nullptr);
    ASSERT_TRUE(disk.IsRunning());
    ASSERT_TRUE(loader.IsRunning());
    EXPECT_EQ(platform::getThreadName(disk.GetThread()), "Disk");
    EXPECT_EQ(platform::getThreadName(loader.GetThread()), "BGLoading");
    const std::thread::id diskThread = disk.GetThread().get_id();

    auto second = std::make_unique<BInstrument>(nullptr);
    EXPECT_EQ(BEngineRegistry::GetEngineCount(), 2);
    EXPECT_EQ(disk.GetThread().get_id(), diskThread); // no second streamer
    const std::vector<BEngine*> engines = BEngineRegistry::GetEngines();
    ASSERT_EQ(engines.size(), 2u);
    EXPECT_EQ(engines[0], first.get());
    EXPECT_EQ(engines[1], second.get());

    // The engine that started the threads goes first. They must carry on for the second, since
    // they depend on the number of engines and not on the one that started them.
    first.reset();
    EXPECT_TRUE(disk.IsRunning());
    EXPECT_EQ(BEngineRegistry::GetEngines(), std::vector<BEngine*>{second.get()});
    second.reset();
    EXPECT_EQ(BEngineRegistry::GetEngineCount(), 0);
    EXPECT_FALSE(disk.IsRunning());
    EXPECT_FALSE(loader.IsRunning());
    // Two engines went but one stop is counted: only the last of them stops the threads.
    EXPECT_EQ(disk.GetStopCounter(), 1);
    EXPECT_EQ(loader.GetStopCounter(), 1);
}

TEST_F(EngineTest, AuxiliaryThreadsAnswerTheirWakeEventAndEndOnStageThree)
{
    SetThreads(3);
    auto engine = std::make_unique<BInstrument>(nullptr);
    // The stage is stored before the events are set, so that a thread finds it when it wakes.
    BEngineTestAccess::RenderPipeline(*engine).GetThreadControlState().store(BRenderPipeline::kStageVoices);
    for (int32_t j = 1; j < 3; ++j) {
        BEngineTestAccess::RenderPipeline(*engine).GetWakeEvent(j).set();
        // The thread counts a pass once it has answered; waiting for that before the next event
        // keeps the two threads' answers apart.
        while (BEngineTestAccess::RenderPipeline(*engine).GetAuxThread(j).passes.load() < 1)
            std::this_thread::yield();
    }
    // One event gives one pass, and waking thread 2 afterwards did not wake thread 1 again.
    EXPECT_EQ(BEngineTestAccess::RenderPipeline(*engine).GetAuxThread(1).passes.load(), 1);
    engine.reset(); // joins both threads
}

// A construction that runs out of memory half-way fails as a whole: threads
// stopped, the engine unregistered and its memory back in the pools.
TEST_F(EngineTest, AFailedConstructionUndoesWhatWasBuilt)
{
    SetThreads(2);
    BPoolMem* pool = GetGlobalEnginePool();
    pool->SetFixed(true); // the first chunk only: the record pools cannot fit
    // The baseline for the failed construction, taken once the pool can no longer grow.
    const uint64_t before = EngineUsed();
    EXPECT_THROW(BInstrument instrument(nullptr), BEngineConstructionError);
    // C++ does not run the destructor of an object whose constructor threw, so all of this has to
    // be undone by the construction itself.
    EXPECT_EQ(BEngineRegistry::GetEngineCount(), 0);
    EXPECT_FALSE(BEngineRegistry::GetStreamingThread().IsRunning());
    EXPECT_FALSE(BEngineRegistry::GetBackgroundLoader().IsRunning());
    EXPECT_EQ(EngineUsed(), before);

    // A second way to fail: now the very first request for memory finds no pool, whereas above the
    // construction was already under way.
    ReleaseSampleMemory();
    EXPECT_THROW(BInstrument instrument(nullptr), BEngineConstructionError); // no pools at all
    // Builds the pools again, so that the fixture's tear-down and the tests that follow find them.
    ASSERT_EQ(InitSampleMemory(), 0);
}

TEST_F(EngineTest, InstrumentAttachesItsHost)
{
    SetThreads(1);
    OV::AB::InterfaceBase host;
    // Both counters span the process and may already be above 0, so the checks below use
    // differences.
    const uint64_t instances = UsageTimeTracker::instance().getInstanceCount();
    const int32_t live = OV::AB::IInstrument::liveCount();
    {
        BInstrument instrument(&host);
        EXPECT_EQ(instrument.getInterface(), &host);
        EXPECT_EQ(instrument.getHostParameterCount(), 512);
        EXPECT_EQ(BEngineTestAccess::HostInterface(instrument), &host);
        EXPECT_EQ(instrument.GetTempoBpm(), host.getMasterClock()->tempo);
        EXPECT_TRUE(host.getClipOutputs());
        EXPECT_FLOAT_EQ(host.getOverloadThreshold(), 85.0f);
        EXPECT_FALSE(host.isOverloadGuardEnabled());
        // The overload guard follows the mode in both directions: off after construction, on with
        // 1 and off again with 0.
        instrument.SetHostMode(1);
        EXPECT_TRUE(host.isOverloadGuardEnabled());
        instrument.SetHostMode(0);
        EXPECT_FALSE(host.isOverloadGuardEnabled());
        EXPECT_EQ(UsageTimeTracker::instance().getInstanceCount(), instances + 1);
        EXPECT_EQ(OV::AB::IInstrument::liveCount(), live + 1);
        // The first and last of the 64 entries stand for the whole array, which starts out at -1.
        EXPECT_EQ(instrument.channelHostValues[0], -1);
        EXPECT_EQ(instrument.channelHostValues[63], -1);

        EXPECT_FALSE(instrument.IsHostActive());
        // Set after the construction: the instrument asks its host each time and does not keep the
        // state it found when it was built.
        host.setActive(true);
        host.setProcessingLoad(42.0f);
        EXPECT_TRUE(instrument.IsHostActive());
        EXPECT_FLOAT_EQ(instrument.GetHostLoad(), 42.0f);
    }
    // The instrument has left its scope while the host still lives, so the live count is back at
    // its old value.
    EXPECT_EQ(OV::AB::IInstrument::liveCount(), live);
}

TEST_F(EngineTest, GainsComeFromTheSettings)
{
    SetThreads(1);
    BAppSettings& settings = BAppSettings::Get();
    // A copy and not a reference: settings is the shared object that the loop changes.
    const BAppSettings saved = settings;
    // The gain is 2^(-volume / 600): 0 gives 1.0 and 600 gives 0.5.
    for (auto [volume, gain] : {std::pair{0, 1.0f}, std::pair{600, 0.5f}}) {
        // Written before the engine of this round is built, so that its constructor can already
        // take it up.
        settings.previewVolume = volume;
        BInstrument instrument(nullptr);
        EXPECT_FLOAT_EQ(instrument.GetVoiceRenderer().GetPreviewVolume(), gain);
        EXPECT_FLOAT_EQ(instrument.HostTransport().GetMetronomeGain(), settings.GetMetronomeGain());
    }
    // The one field the loop changed goes back, so that later tests see the settings as they were.
    settings.previewVolume = saved.previewVolume;
}

TEST_F(EngineTest, PrepareGrowsTheVoiceListsWithoutMovingVoicesInUse)
{
    SetThreads(2);
    BInstrument engine(nullptr);
    // One voice in use is what makes growing delicate: whoever holds its address must still find
    // it there afterwards.
    void* voice = engine.GetVoicePool().GetRecords().Allocate();
    ASSERT_NE(voice, nullptr);
    // Sets the wanted number; the lists are checked after Prepare, which has to bring them from 16
    // to 40.
    engine.SetVoiceCapacity(40);
    ASSERT_EQ(engine.Prepare(), 0);
    EXPECT_EQ(engine.GetVoicePool().GetRecords().GetCapacity(), 40);
    // The same address and the same use count show that the list was extended around the voice and
    // not rebuilt.
    EXPECT_EQ(engine.GetVoicePool().GetRecords().GetRecord(0), voice);
    EXPECT_EQ(engine.GetVoicePool().GetRecords().GetUsed(), 1);
    EXPECT_EQ(engine.GetVoiceWorkList(3, 1).GetCapacity(), 40);
    // With 2 processing threads the active ones are 0 and 1, so the list of thread 2 stays without
    // room even after growing.
    EXPECT_EQ(engine.GetVoiceWorkList(0, 2).GetCapacity(), 0);
}

TEST_F(EngineTest, DirtyBitsAndProgramLookUp)
{
    SetThreads(1);
    BInstrument engine(nullptr);
    engine.SetDirtyBit(33);
    engine.SetDirtyBit(-1); // outside the set: ignored
    engine.SetDirtyBit(5000);
    EXPECT_TRUE(BEngineTestAccess::DirtyBit(engine, 33));
    // Bit 32 shares a word with 33, so a write that touched more than its own bit would show here.
    EXPECT_FALSE(BEngineTestAccess::DirtyBit(engine, 32));

    BProgram* program = engine.GetRack()->CreateProgram(5 * 128 + 3);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(engine.GetProgram(5 * 128 + 3), program);
    EXPECT_EQ(program->GetEngine(), &engine);
    EXPECT_EQ(program->GetHandOver(), &engine.GetHandOver());
    EXPECT_EQ(engine.GetProgram(-1), nullptr);
    EXPECT_EQ(engine.GetProgram(8192), nullptr);
    // An index inside the rack with no program gives null, just like -1 and 8192 outside it, so
    // the result alone does not tell the two cases apart.
    EXPECT_EQ(engine.GetProgram(5 * 128 + 4), nullptr);
}

} // namespace

// The usage kinds reach the usage counters through the request dispatcher,
// once per record the queue hands on; other kinds leave them as they are.
TEST_F(EngineTest, UsageNotificationsReachTheUsageCountersThroughTheDispatcher)
{
    auto engine = std::make_unique<BInstrument>(nullptr);
    UsageTimeTracker& usage = UsageTimeTracker::instance();
    // The counters belong to the process and earlier tests may have raised them, so 402 and 650
    // are compared as differences. 401 and 409 are not counted at all and can be compared with 0.
    const uint64_t before402 = usage.getEngineNotificationCount(402);
    const uint64_t before650 = usage.getEngineNotificationCount(650);
    BEngineNotification record;
    for (int32_t kind : {402, 650, 650, 401, 409, 651}) {
        record.kind = kind;
        // Called directly, past the queue, so the two records of kind 650 are not merged into one
        // and both count.
        engine->ExecuteRequest(record);
    }
    EXPECT_EQ(usage.getEngineNotificationCount(402) - before402, 1u);
    EXPECT_EQ(usage.getEngineNotificationCount(650) - before650, 2u);
    EXPECT_EQ(usage.getEngineNotificationCount(401), 0u);
    EXPECT_EQ(usage.getEngineNotificationCount(409), 0u);
}

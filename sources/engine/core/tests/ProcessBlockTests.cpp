// The host block entry: sub-blocks and their transport, the host's output
// buses as the render's channel table, listener timers and the requests
// served after the render.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/core/tests/BEngineTestAccess.h"
#include "engine/processing/BHostBridge.h"
#include "ab/AudioBlock.h"
#include "ab/InterfaceBase.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/processing/BHostBlockState.h"
#include "formats/files/BAppSettings.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace {

// Notes each sub-block's offset and transport record as the render sees them.
class RecordingInstrument : public BInstrument {
public:
    using BInstrument::BInstrument;

    struct SubBlock {
        int32_t offset;
        BTransportRecord record;
    };
    std::vector<SubBlock> subBlocks;
    std::vector<int32_t> blockStarts;

    // The hook every rendered sub-block calls, at rest or not.
    void AdvanceMeters() override
    {
        subBlocks.push_back({GetRenderState().outputOffset, hostBridge_->GetBlockState().transport});
        BInstrument::AdvanceMeters();
    }

    // Set: the block start calls the entry again, as a re-entering host would.
    float* const* reenterWith = nullptr;

protected:
    void OnProcessBlockStart(int32_t frames) override
    {
        blockStarts.push_back(frames);
        if (reenterWith != nullptr)
            ProcessBlock(reenterWith, 64);
    }
};

class ProcessBlockTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        engine = std::make_unique<RecordingInstrument>(&host);
        engine->SetSampleRate(44100.0f);
        ASSERT_EQ(engine->Prepare(), 0);
        engine->GetRack()->GetOutputConfiguration().partitions[0].numChannels = 2;
        ASSERT_EQ(engine->PrepareRender(), 0);
        outputs.assign(2, std::vector<float>(4096, 0.0f));
    }
    void TearDown() override
    {
        engine.reset();
        EngineTest::TearDown();
    }

    void Play(int32_t beat, uint32_t tick, int32_t frames, double framesPerQuarter)
    {
        OV::AB::SyncedClock& clock = *host.getMasterClock();
        clock.playing = 1;
        clock.position.set(beat, tick);
        clock.endPosition = clock.position;
        clock.endPosition.addTicks(uint32_t(frames / framesPerQuarter * OV::AB::MusicalPosition::kTicksPerQuarter + 0.5));
        clock.frames = uint32_t(frames);
    }

    void Render(int32_t frames)
    {
        float* table[128] = {outputs[0].data(), outputs[1].data()};
        engine->ProcessBlock(table, frames);
    }

    // The events the last block posted, as (kind, frame offset) pairs.
    std::vector<std::pair<int32_t, int32_t>> Posted()
    {
        std::vector<std::pair<int32_t, int32_t>> seen;
        for (const BEngineEvent* e = BEngineTestAccess::HostBridge(*engine).GetBlockState().posted.Head(); e != nullptr;
             e = e->next)
            seen.emplace_back(e->kind, e->time / BEngineEvent::kTimeScale);
        return seen;
    }

    OV::AB::InterfaceBase host;
    std::unique_ptr<RecordingInstrument> engine;
    std::vector<std::vector<float>> outputs;
};

using Positions = std::vector<std::pair<int32_t, uint32_t>>;

Positions EndsOf(const std::vector<RecordingInstrument::SubBlock>& blocks)
{
    Positions ends;
    for (const auto& b : blocks)
        ends.emplace_back(b.record.end.beat, b.record.end.tick);
    return ends;
}

// 2500 frames at 22050 frames a quarter: three sub-blocks, each ending where
// its frames reach, rounded to the nearest 1/240000, the next starting there.
TEST_F(ProcessBlockTest, LongBlockRunsAsSubBlocksWithTheirOwnTransport)
{
    Play(0, 0, 2500, 22050.0);
    Render(2500);
    ASSERT_EQ(engine->subBlocks.size(), 3u);
    EXPECT_EQ(engine->blockStarts, std::vector<int32_t>{2500});
    EXPECT_EQ(engine->GetRenderState().subBlocksPerHostBuffer, 3);
    const int32_t offsets[] = {0, 834, 1668};
    const int32_t frames[] = {834, 834, 832};
    for (int32_t i = 0; i < 3; ++i) {
        const BTransportRecord& r = engine->subBlocks[i].record;
        EXPECT_EQ(engine->subBlocks[i].offset, offsets[i]);
        EXPECT_EQ(r.frames, frames[i]);
        EXPECT_TRUE(r.playing);
        if (i > 0) {
            EXPECT_TRUE(r.start == engine->subBlocks[i - 1].record.end);
        }
    }
    EXPECT_EQ(EndsOf(engine->subBlocks), (Positions{{0, 9078}, {0, 18156}, {0, 27212}}));
    EXPECT_NEAR(engine->subBlocks[0].record.framesPerQuarter, 834.0 / (9078.0 / 240000.0), 1e-6);
    EXPECT_NEAR(engine->subBlocks[2].record.framesPerQuarter, 832.0 / (9056.0 / 240000.0), 1e-6);
}

TEST_F(ProcessBlockTest, BlockOf1024FramesIsOnePieceWithTheHostsTiming)
{
    Play(3, 1000, 1024, 22050.0);
    Render(1024);
    ASSERT_EQ(engine->subBlocks.size(), 1u);
    const BTransportRecord& r = engine->subBlocks[0].record;
    EXPECT_TRUE(r.start == host.getMasterClock()->position);
    EXPECT_TRUE(r.end == host.getMasterClock()->endPosition);
    EXPECT_EQ(r.frames, 1024);
}

// High positions round to the tick like low ones; at the last whole quarter
// an int32 holds a sub-block's end stops (fraction 0) and a sub-block that
// cannot move has no rate.
TEST_F(ProcessBlockTest, SubBlockEndsStopAtTheLastWholeQuarter)
{
    OV::AB::SyncedClock& clock = *host.getMasterClock();
    clock.playing = 1;
    clock.position.set(2147483646, 200000);
    clock.endPosition.set(2147483647, 0);
    clock.frames = 3000;
    Render(3000);
    EXPECT_EQ(EndsOf(engine->subBlocks), (Positions{{2147483646, 213333}, {2147483646, 226666}, {2147483646, 239999}}));

    engine->subBlocks.clear();
    clock.position.set(2147483647, 0);
    clock.endPosition.set(2147483647, 120000);
    clock.frames = 2048;
    Render(2048);
    ASSERT_EQ(engine->subBlocks.size(), 2u);
    EXPECT_EQ(EndsOf(engine->subBlocks), (Positions{{2147483647, 0}, {2147483647, 0}}));
    EXPECT_EQ(engine->subBlocks[0].record.framesPerQuarter, 0.0);
    EXPECT_EQ(engine->subBlocks[1].record.framesPerQuarter, 0.0);
}

TEST_F(ProcessBlockTest, ACallInsideABlockDoesNothing)
{
    float* table[128] = {outputs[0].data(), outputs[1].data()};
    engine->reenterWith = table;
    Render(256);
    EXPECT_EQ(engine->blockStarts, std::vector<int32_t>{256});
    EXPECT_EQ(engine->subBlocks.size(), 1u);
    engine->reenterWith = nullptr;
    Render(256);
    EXPECT_EQ(engine->blockStarts.size(), 2u);
}

TEST_F(ProcessBlockTest, StandingTransportGivesZeroTiming)
{
    Render(2500);
    ASSERT_EQ(engine->subBlocks.size(), 3u);
    for (const auto& b : engine->subBlocks) {
        EXPECT_FALSE(b.record.playing);
        EXPECT_TRUE(b.record.start.isZero() && b.record.end.isZero());
        EXPECT_EQ(b.record.framesPerQuarter, 0.0);
    }
}

// Buses are laid end to end over the table; a bus without signal and a
// disabled channel keep their positions empty, and nothing beyond 128
// channels is reached.
TEST_F(ProcessBlockTest, OutputBusesBecomeTheChannelTable)
{
    OV::AB::AudioBlockList buses;
    const uint32_t counts[] = {2, 2, 130};
    for (uint32_t n : counts) {
        auto bus = std::make_unique<OV::AB::AudioBlock>();
        bus->allocate(n, 256);
        for (uint32_t c = 0; c < n; ++c)
            std::fill(bus->getChannel(c), bus->getChannel(c) + 256, 1.0f);
        buses.add(std::move(bus));
    }
    buses.at(1)->setNoSignal(true);
    buses.at(2)->setChannelEnabled(1, false);
    // The host never resets the use counts.
    buses.at(0)->hint(0).writers = std::numeric_limits<int32_t>::max();
    engine->ProcessBlock(buses, 256);

    auto untouched = [&](uint32_t bus, uint32_t channel) { return buses.at(bus)->getChannel(channel)[100] == 1.0f; };
    EXPECT_FALSE(untouched(0, 0));
    EXPECT_FALSE(untouched(0, 1));
    EXPECT_EQ(buses.at(0)->hint(0).writers, std::numeric_limits<int32_t>::min());
    EXPECT_TRUE(untouched(1, 0) && untouched(1, 1));
    EXPECT_EQ(buses.at(1)->hint(0).writers, 0);
    for (uint32_t c = 0; c < 124; ++c)
        EXPECT_EQ(untouched(2, c), c == 1) << c;
    EXPECT_EQ(buses.at(2)->hint(1).writers, 0);
    EXPECT_TRUE(untouched(2, 124) && untouched(2, 129));
    EXPECT_EQ(buses.at(2)->hint(123).writers, 1);
    EXPECT_EQ(buses.at(2)->hint(124).writers, 0);
}

// Period 100 from position 0: offsets 100 and 200 in a block of 256, then
// 44, 144 and 244 in the next.
TEST_F(ProcessBlockTest, FrameTimerFiresEveryPeriod)
{
    ASSERT_TRUE(engine->AddListener(-1, 0, BScriptListeners::kFrameTimer, 100));
    using Events = std::vector<std::pair<int32_t, int32_t>>;
    const int32_t kTimer = BHostBlockState::kFrameTimerEvent;
    Render(256);
    EXPECT_EQ(Posted(), (Events{{kTimer, 100}, {kTimer, 200}}));
    Render(256);
    EXPECT_EQ(Posted(), (Events{{kTimer, 44}, {kTimer, 144}, {kTimer, 244}}));
    const BScriptListeners::Registration& r = BEngineTestAccess::HostBridge(*engine).GetBlockState().listeners.At(0);
    EXPECT_EQ(r.position, 512);
    EXPECT_EQ(r.lastFire, 500);

    // The event lands where its frame lies, also when the host changes its
    // block length.
    Render(64);
    EXPECT_EQ(Posted(), (Events{}));
    Render(100);
    EXPECT_EQ(Posted(), (Events{{kTimer, 24}}));
}

// Registrations stand still while suspended or while their slot is locked.
TEST_F(ProcessBlockTest, SuspendedListenersMakeNoEvents)
{
    ASSERT_NE(engine->GetRack()->CreateProgram(0), nullptr);
    ASSERT_TRUE(engine->AddListener(0, 0, BScriptListeners::kFrameTimer, 10));
    ASSERT_TRUE(engine->AddListener(-1, 1, BScriptListeners::kFrameTimer, 10));
    BScriptListeners& listeners = BEngineTestAccess::HostBridge(*engine).GetBlockState().listeners;
    listeners.suspendCount.store(1);
    Render(64);
    EXPECT_TRUE(Posted().empty());
    listeners.suspendCount.store(0);
    engine->GetRack()->GetSlot(0)->lockCount.store(1);
    Render(64);
    // The multi's registration sorts first.
    EXPECT_EQ(listeners.At(0).position, 64);
    EXPECT_EQ(listeners.At(1).position, 0);
    for (const BEngineEvent* e = BEngineTestAccess::HostBridge(*engine).GetBlockState().posted.Head(); e != nullptr;
         e = e->next)
        EXPECT_EQ(e->instrumentIndex, -1);
    engine->GetRack()->GetSlot(0)->lockCount.store(0);
}

TEST_F(ProcessBlockTest, TransportChangesFireStartAndStopListenersOnce)
{
    ASSERT_TRUE(engine->AddListener(-1, 0, BScriptListeners::kTransportStart, 0));
    ASSERT_TRUE(engine->AddListener(-1, 0, BScriptListeners::kTransportStop, 0));
    ASSERT_TRUE(engine->AddListener(2, 1, BScriptListeners::kTransportStart, 0));
    auto codes = [&] {
        std::vector<std::pair<int32_t, int32_t>> seen;
        for (const BEngineEvent* e = BEngineTestAccess::HostBridge(*engine).GetBlockState().posted.Head(); e != nullptr;
             e = e->next)
            if (e->kind == BHostBlockState::kTransportEvent)
                seen.emplace_back(e->instrumentIndex, e->data1);
        return seen;
    };
    using Codes = std::vector<std::pair<int32_t, int32_t>>;
    Render(128);
    EXPECT_EQ(codes(), Codes{});
    Play(0, 0, 128, 22050.0);
    Render(128);
    EXPECT_EQ(codes(), (Codes{{-1, 1}, {2, 1}}));
    Render(128);
    EXPECT_EQ(codes(), Codes{});
    host.getMasterClock()->playing = 0;
    Render(128);
    EXPECT_EQ(codes(), (Codes{{-1, 2}}));
}

// 120 BPM at 44.1 kHz: 22050 frames a quarter. Playing, divisions fall where
// the song position crosses them; standing, they follow the tempo's period.
TEST_F(ProcessBlockTest, BeatTimerFollowsTheTransport)
{
    host.getMasterClock()->tempo = 120.0f;
    ASSERT_TRUE(engine->AddListener(-1, 0, BScriptListeners::kBeatTimer, 4));
    using Events = std::vector<std::pair<int32_t, int32_t>>;
    const int32_t kBeat = BHostBlockState::kBeatTimerEvent;
    // 0.2 to 0.2 + 2048/22050 quarters: the division at 0.25 is 1102.5 frames in.
    Play(0, 48000, 2048, 22050.0);
    Render(2048);
    EXPECT_EQ(Posted(), (Events{{kBeat, 1102}}));
    EXPECT_EQ(BEngineTestAccess::HostBridge(*engine).GetBlockState().listeners.At(0).lastFire, 1102);

    // Standing: every round(5512.5) = 5513 frames after the last one.
    host.getMasterClock()->playing = 0;
    Render(4096);
    EXPECT_EQ(Posted(), (Events{}));
    Render(4096);
    EXPECT_EQ(Posted(), (Events{{kBeat, 1102 + 5513 - (2048 + 4096)}}));
}

// A period below one frame fires once a frame and ends; without a tempo no
// beat is made (and nothing hangs).
TEST_F(ProcessBlockTest, BeatTimerSurvivesTinyPeriodsAndNoTempo)
{
    ASSERT_TRUE(engine->AddListener(-1, 0, BScriptListeners::kBeatTimer, 1000000));
    host.getMasterClock()->tempo = 120.0f;
    Render(256);
    const auto events = Posted();
    ASSERT_EQ(events.size(), 255u);
    EXPECT_EQ(events.front().second, 1);
    EXPECT_EQ(events.back().second, 255);
    for (float tempo : {0.0f, -60.0f}) {
        host.getMasterClock()->tempo = tempo;
        Render(256);
        EXPECT_TRUE(Posted().empty()) << tempo;
        Play(0, 0, 256, 22050.0);
        Render(256);
        EXPECT_TRUE(Posted().empty()) << tempo;
        host.getMasterClock()->playing = 0;
    }
}

// A request is posted once per block while pending; a busy one waits.
TEST_F(ProcessBlockTest, EventRequestsArePostedAfterTheRender)
{
    engine->RequestEvent(3, {7, 8, 9, 10});
    engine->RequestEvent(3, {7, 8, 9, 10});
    engine->RequestEvent(-1, {1, 2, 3, 4});
    BEngineTestAccess::HostBridge(*engine).GetBlockState().slotRequests[5].pending.store(1);
    BEngineTestAccess::HostBridge(*engine).GetBlockState().slotRequests[5].busy.store(true);
    Render(64);
    std::vector<const BEngineEvent*> posted;
    for (const BEngineEvent* e = BEngineTestAccess::HostBridge(*engine).GetBlockState().posted.Head(); e != nullptr;
         e = e->next)
        posted.push_back(e);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0]->kind, BHostBlockState::kRequestEvent);
    EXPECT_EQ(posted[0]->data1, 3);
    EXPECT_EQ(posted[0]->extra[3], 10);
    EXPECT_EQ(posted[1]->data1, -1);
    EXPECT_EQ(posted[1]->extra[0], 1);
    EXPECT_EQ(posted[1]->id, posted[0]->id + 1);
    Render(64);
    ASSERT_EQ(Posted().size(), 1u);
    EXPECT_EQ(BEngineTestAccess::HostBridge(*engine).GetBlockState().posted.Head()->data1, 3);
    Render(64);
    EXPECT_TRUE(Posted().empty());
    BEngineTestAccess::HostBridge(*engine).GetBlockState().slotRequests[5].busy.store(false);
    Render(64);
    EXPECT_EQ(Posted().size(), 1u);
}

TEST_F(ProcessBlockTest, KeepsTheHostsLoadPeakAndFollowsItsTempoSetting)
{
    const bool saved = BAppSettings::Get().syncToExtTempo;
    BAppSettings::Get().syncToExtTempo = true;
    host.setProcessingLoad(50.0f);
    Render(64);
    host.setProcessingLoad(20.0f);
    Render(64);
    EXPECT_TRUE(host.getExternalTempoSync());
    EXPECT_EQ(BEngineTestAccess::HostBridge(*engine).GetLoadPeak(true), 50.0f);
    Render(64);
    EXPECT_EQ(BEngineTestAccess::HostBridge(*engine).GetLoadPeak(false), 20.0f);
    BAppSettings::Get().syncToExtTempo = false;
    Render(64);
    EXPECT_FALSE(host.getExternalTempoSync());
    BAppSettings::Get().syncToExtTempo = saved;
}

} // namespace

namespace {

// The host may make another clock current (a Jack transport device, Link):
// the next block runs on that clock's transport and tempo.
TEST_F(ProcessBlockTest, TheBlockFollowsTheClockTheHostMadeCurrent)
{
    auto following = std::make_shared<OV::AB::SyncedClock>(&host, 140.0f);
    following->playing = 1;
    following->position.set(7, 0);
    following->endPosition = following->position;
    following->endPosition.addTicks(60000);
    following->frames = 512;
    host.setClock(following);
    Render(512);
    ASSERT_FALSE(engine->subBlocks.empty());
    EXPECT_TRUE(engine->subBlocks[0].record.playing);
    EXPECT_EQ(engine->subBlocks[0].record.start.beat, 7);
    EXPECT_FLOAT_EQ(engine->GetTempoBpm(), 140.0f);
}

} // namespace

// A wavetable group's samples get their table sets when the group is
// prepared, when a finished load prepares every group, when the loader brings
// data that was wanted, and when the user switches a group to the mode; a
// sample without frames, or a zone without a sample, leaves its group without
// tables and says why.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/parameters/tests/ParameterAccessTestSupport.h"

#include "dsp/WavetableMipBuilder.h"
#include "engine/core/BInstrument.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/SampleMarkerAnalysis.h"
#include "engine/processing/BSampleBackgroundLoad.h"
#include "engine/processing/tests/LoaderHeldOff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Frames in one cycle, and so in one table: the builder makes one table of each whole run of this
// length.
constexpr int64_t kCycle = 2048;

// Three single cycles (saw, square, sine) and a partial fourth.
std::vector<float> WavetableTestCycles()
{
    // 3 * 2048 + 1000 = 7144 values; the last 1000 are too few for a table of their own.
    std::vector<float> values(size_t(3 * kCycle + 1000));
    for (size_t i = 0; i < values.size(); ++i) {
        // Index 3072 gives cycle 1 and p = 1024 / 2048 = 0.5, the second half of the square, so
        // the value is -0.5. From index 6144 on the cycle is 3, which falls into the sine branch
        // too.
        const int64_t cycle = int64_t(i) / kCycle;
        const double p = double(int64_t(i) % kCycle) / double(kCycle);
        values[i] = float(cycle == 0   ? 0.8 * (2.0 * p - 1.0)
                          : cycle == 1 ? (p < 0.5 ? 0.5 : -0.5)
                                       : 0.7 * std::sin(6.283185307179586 * p));
    }
    return values;
}

void WavetableTestFill(BSample& sample, const std::vector<float>& values)
{
    // A failed ASSERT returns from this helper only; the calling test goes on unless it checks for
    // the failure.
    ASSERT_EQ(sample.CreateEmpty(1, 32, 44100, int64_t(values.size())), 0);
    for (size_t f = 0; f < values.size(); ++f)
        sample.WriteFrameValue(int64_t(f), 0, values[f]);
}

// The sample's table set is the builder's of the same values, frame by frame.
void WavetableTestExpectBuiltFrom(const BSample& sample, const std::vector<float>& values)
{
    ASSERT_TRUE(sample.HasMarkerTable(BSample::kFlagWavetableData));
    WavetableMips expected;
    OV::DSP::buildWavetableMips(expected, values.data(), int64_t(values.size()));
    // The loop runs to the expected count and indexes the sample's frames with it, so the counts
    // have to agree first.
    ASSERT_EQ(sample.wavetableData.FrameCount(), expected.FrameCount());
    for (int32_t k = 0; k < expected.FrameCount(); ++k) {
        EXPECT_EQ(sample.wavetableData.frameDc[size_t(k)], expected.frameDc[size_t(k)]);
        for (int32_t f = 0; f < wavetable::kMipSetFloats; ++f) {
            // Exact equality is fair, since both sets should come from the same builder on the
            // same values. ASSERT ends at the first difference instead of reporting one for each
            // float.
            ASSERT_EQ(sample.wavetableData.frames[size_t(k)]->samples[f], expected.frames[size_t(k)]->samples[f])
                << "frame " << k << " float " << f;
            ASSERT_EQ(sample.wavetableData.quadratureFrames[size_t(k)]->samples[f],
                      expected.quadratureFrames[size_t(k)]->samples[f])
                << "frame " << k << " float " << f;
        }
    }
}

// Group 0 in the wavetable mode on the cycles, a sample without frames and a
// zone without a sample; group 1 plays the cycles' copy through the sampler.
class WavetablePreparation : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        SetThreads(1);
        engine_ = std::make_unique<BInstrument>(nullptr);
        program_ = engine_->GetRack()->CreateProgram(0);
        ASSERT_NE(program_, nullptr);
        ASSERT_EQ(program_->AddGroup(), 0);
        ASSERT_EQ(program_->AddGroup(), 1);
        program_->GetGroup(0)->sourceMode.sourceMode = BParSrcMode::kWavetable;
        WavetableTestFill(cycles_, values_);
        WavetableTestFill(plain_, values_);
        // A sample that exists but holds zero frames, unlike the missing sample of the third zone.
        ASSERT_EQ(empty_.CreateEmpty(1, 32, 44100, 0), 0);
        // The order sets the zone numbers: the zone without a sample is added third and is the
        // "zone 2" that the log check looks for.
        AddZone(0, &cycles_);
        AddZone(0, &empty_);
        AddZone(0, nullptr);
        AddZone(1, &plain_);
    }
    void TearDown() override
    {
        // The zones point at samples that belong to the fixture, so they let go of them while the
        // program can still be reached; program_ is not used after the engine is reset.
        for (int32_t z = 0; z < program_->GetZoneCount(); ++z)
            program_->GetZone(z)->SetSample(nullptr);
        engine_.reset();
        EngineTest::TearDown();
    }
    void AddZone(int32_t group, BSamplePoolItem* sample)
    {
        const int32_t z = program_->AddZone(group);
        ASSERT_GE(z, 0);
        program_->GetZone(z)->SetSample(sample);
    }

    const std::vector<float> values_ = WavetableTestCycles();
    // Declared ahead of engine_, so the samples outlive the engine in the order of member
    // destruction as well.
    BSamplePoolItem cycles_{BPath::FromFileSystemPath("/samples/cycles.wav"), 0};
    BSamplePoolItem empty_{BPath::FromFileSystemPath("/samples/empty.wav"), 0};
    BSamplePoolItem plain_{BPath::FromFileSystemPath("/samples/plain.wav"), 0};
    std::unique_ptr<BInstrument> engine_;
    BProgram* program_ = nullptr;
};

TEST_F(WavetablePreparation, AWavetableGroupsSamplesGetTheirTableSetsOnce)
{
    // The reasons for missing tables go to stderr, so the output is captured around the calls.
    testing::internal::CaptureStderr();
    program_->PrepareWavetableGroup(0);
    // Group 1 is not in the wavetable mode, and groups 7 and -1 do not exist; these three calls
    // must pass without effect.
    program_->PrepareWavetableGroup(1);
    program_->PrepareWavetableGroup(7);
    program_->PrepareWavetableGroup(-1);
    const std::string log = testing::internal::GetCapturedStderr();

    // The helper's ASSERTs end only the helper; this wrapper makes them end the test too, before
    // the tables are used below.
    ASSERT_NO_FATAL_FAILURE(WavetableTestExpectBuiltFrom(cycles_, values_));
    // 7144 / 2048 leaves three whole cycles; the partial fourth is dropped, and the log line
    // checked below gives the odd length.
    EXPECT_EQ(cycles_.wavetableData.FrameCount(), 3);
    EXPECT_FALSE(plain_.HasMarkerTable(BSample::kFlagWavetableData));
    EXPECT_TRUE(plain_.wavetableData.frames.empty());
    // No frames: no tables, and a line that names the sample; the other
    // zones are prepared all the same.
    EXPECT_FALSE(empty_.HasMarkerTable(BSample::kFlagWavetableData));
    EXPECT_EQ(empty_.wavetableData.FrameCount(), 0);
    EXPECT_NE(log.find("empty.wav has no frames"), std::string::npos) << log;
    EXPECT_NE(log.find("cycles.wav is 7144 frames"), std::string::npos) << log;
    EXPECT_NE(log.find("zone 2 of group 0 has no sample"), std::string::npos) << log;

    // A published set never changes under a voice: a second preparation
    // builds nothing.
    const WavetableMipSet* first = cycles_.wavetableData.frames[0].get();
    for (int64_t f = 0; f < 2048; ++f)
        cycles_.WriteFrameValue(f, 0, 0.0f);
    program_->PrepareWavetableGroup(0);
    EXPECT_EQ(cycles_.wavetableData.frames[0].get(), first);
}

TEST_F(WavetablePreparation, ASampleWithoutDataGetsItsTableSetWhenTheDataArrives)
{
    // Only the flag is cleared. The frames stay in memory, so the build further down still finds
    // the original values.
    cycles_.flags &= ~BSample::kFlagDataResident;
    program_->PrepareWavetableGroup(0);
    EXPECT_FALSE(cycles_.HasMarkerTable(BSample::kFlagWavetableData));
    // Preparation cannot build yet, so it leaves a request on the sample, which
    // PrepareWantedMarkerTables later serves and clears.
    EXPECT_EQ(cycles_.wantedMarkerTables.load(), BSample::kFlagWavetableData);
    // The data has to be marked resident before the wanted tables are prepared, the order in which
    // a load would do it.
    cycles_.MarkDataResident();
    PrepareWantedMarkerTables(cycles_);
    EXPECT_EQ(cycles_.wantedMarkerTables.load(), 0u);
    ASSERT_NO_FATAL_FAILURE(WavetableTestExpectBuiltFrom(cycles_, values_));
}

TEST_F(WavetablePreparation, AFinishedLoadPreparesTheWavetableGroups)
{
    // No group is prepared by hand here, so the tables can only come from the finished load.
    engine_->FinishLoad(0, false, -1, false);
    ASSERT_NO_FATAL_FAILURE(WavetableTestExpectBuiltFrom(cycles_, values_));
    EXPECT_FALSE(plain_.HasMarkerTable(BSample::kFlagWavetableData));
}

// Loads give the item the cycles, held in memory.
class WavetableTestCycleAccess : public BSampleFileAccess {
public:
    int32_t ReadFileHeader(BSamplePoolItem&) override { return 0; }
    int32_t ReadDetails(BSamplePoolItem&, BSampleRequest&, void*) override { return 0; }
    int32_t LoadData(BSamplePoolItem& item) override
    {
        // Counted atomically, because the engine's loader thread may run this while the test
        // thread reads the count.
        ++loads;
        const std::vector<float> values = WavetableTestCycles();
        if (item.CreateEmpty(1, 32, 44100, int64_t(values.size())) != 0)
            return BSamplePool::kStatusNoMemory;
        for (size_t f = 0; f < values.size(); ++f)
            item.WriteFrameValue(int64_t(f), 0, values[f]);
        return 0;
    }
    const char* GetStatusMessage(int32_t) const override { return nullptr; }
    std::atomic<int32_t> loads{0};
};

TEST_F(WavetablePreparation, TheBackgroundLoaderBuildsTheTableSetOfWhatItLoads)
{
    WavetableTestCycleAccess access;
    // Set for the whole pool class, not for one item, so it has to be in place before the request
    // and taken back before the local object goes.
    BSamplePool::SetFileAccess(&access);
    BSamplePoolItem later{BPath(), 0};
    const int32_t z = program_->AddZone(0);
    ASSERT_GE(z, 0);
    program_->GetZone(z)->SetSample(&later);
    // The item has no data yet; this leaves the request that the loader must honour once LoadData
    // has filled it.
    program_->PrepareWavetableGroup(0);
    EXPECT_EQ(later.wantedMarkerTables.load(), BSample::kFlagWavetableData);

    ASSERT_TRUE(engine_->BackgroundLoads().RequestBackgroundLoad(later));
    // The engine's loader thread may serve it first; either way it ends
    // served, within a generous bound.
    for (int32_t pass = 0; pass < 2000 && !later.HasMarkerTable(BSample::kFlagWavetableData); ++pass) {
        ServeBackgroundLoads();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Whichever thread served the request, the item must have been loaded once and not by both.
    EXPECT_EQ(access.loads.load(), 1);
    ASSERT_NO_FATAL_FAILURE(WavetableTestExpectBuiltFrom(later, values_));
    {
        // The item is a local, so it is withdrawn with the loader held off and then detached from
        // its zone; otherwise either could be left with a pointer to a destroyed sample.
        engine_test::LoaderHeldOff held;
        held.Withdraw(later);
        program_->GetZone(z)->SetSample(nullptr);
    }
    BSamplePool::SetFileAccess(nullptr);
}

class WavetablePreparationOnModeWrite : public ParameterAccessTest {};

TEST_F(WavetablePreparationOnModeWrite, SwitchingAGroupToTheWavetableModeBuildsItsTables)
{
    const std::vector<float> values = WavetableTestCycles();
    BSamplePoolItem cycles{BPath(), 0};
    WavetableTestFill(cycles, values);
    const int32_t zone = program_->AddZone(1);
    ASSERT_GE(zone, 0);
    program_->GetZone(zone)->SetSample(&cycles);

    // A switch to another mode comes first and must build nothing, so the tables found after the
    // second write are due to the wavetable mode.
    EXPECT_EQ(Set(528, kValuePlain, BParameterCell::Int(BParSrcMode::kToneMachine), 0, 1), kParameterWriteDone);
    EXPECT_FALSE(cycles.HasMarkerTable(BSample::kFlagWavetableData));
    EXPECT_EQ(Set(528, kValuePlain, BParameterCell::Int(BParSrcMode::kWavetable), 0, 1), kParameterWriteDone);
    ASSERT_NO_FATAL_FAILURE(WavetableTestExpectBuiltFrom(cycles, values));
    // The sample is a local and is destroyed before the fixture's program, so the zone must drop
    // it here.
    program_->GetZone(zone)->SetSample(nullptr);
}

} // namespace

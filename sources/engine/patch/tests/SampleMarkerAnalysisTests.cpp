/*
 * Tests the marker tables of samples at three levels: the two analysis functions on synthetic
 * signals, the preparation a program runs over the zones of its groups, and the loads and
 * parameter writes that set it off. The analysis tests fill a sample in memory, compute a
 * SliceTable and hold its entries against the known period of the signal. The preparation tests
 * hang samples owned by the test on the zones of a program, so the zones are cleared before those
 * samples go. A sample without data keeps the request as a bit in wantedMarkerTables until a later
 * pass finds the data there.
 */
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/parameters/tests/ParameterAccessTestSupport.h"

#include "engine/core/BInstrument.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/patch/SampleMarkerAnalysis.h"
#include "engine/patch/SliceTable.h"
#include "engine/processing/BSampleBackgroundLoad.h"
#include "engine/processing/tests/LoaderHeldOff.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

namespace {

// Float data of one channel in memory.
void MarkerTestFill(BSample& sample, int32_t rate, int64_t frames, const std::function<double(int64_t)>& value)
{
    // A failed ASSERT leaves this function only: no frame is written into a sample without memory,
    // but the calling test goes on.
    ASSERT_EQ(sample.CreateEmpty(1, 32, rate, frames), 0);
    for (int64_t f = 0; f < frames; ++f)
        sample.WriteFrameValue(f, 0, float(value(f)));
}

// The closure holds copies of rate, frequency and level, so it can outlive this call. At 44100 Hz
// a 220 Hz tone repeats every 200.45 frames, which is no whole number, so marks have to be rounded
// to frames.
std::function<double(int64_t)> MarkerTestSine(double rate, double frequency, double level)
{
    return [=](int64_t f) { return level * std::sin(2.0 * std::numbers::pi * frequency * double(f) / rate); };
}

// Ascending, opened at 0 and closed by the length the header holds.
void MarkerTestExpectCovers(const SliceTable& table, int64_t length)
{
    // Guards the reads of the first and last entry below. With a length above 0 a single entry
    // cannot pass, because it would have to be both 0 and the length.
    ASSERT_GE(table.GetCount(), 1);
    EXPECT_EQ(table.GetLength(), length);
    EXPECT_EQ(table.GetEntryFirst(0), 0);
    EXPECT_EQ(table.GetEntryFirst(table.GetCount() - 1), length);
    // Strict ascent also rules out duplicates. A sample of one frame can therefore only give the
    // two entries 0 and 1.
    for (int32_t i = 1; i < table.GetCount(); ++i)
        ASSERT_GT(table.GetEntryFirst(i), table.GetEntryFirst(i - 1)) << "entry " << i;
}

class SampleMarkerAnalysis : public EngineTest {};

TEST_F(SampleMarkerAnalysis, PeriodMarkersOfAToneLieWholePeriodsApart)
{
    // The period is 200.45 frames at the first rate and 218.18 at the second, so neither lets a
    // fixed whole step pass.
    for (const int32_t rate : {44100, 48000}) {
        SCOPED_TRACE(rate);
        BSample sample(BPath::FromFileSystemPath("/samples/tone.wav"), BSample::kFileWav);
        // The rate is passed as the frame count too, which makes one second of tone.
        MarkerTestFill(sample, rate, rate, MarkerTestSine(rate, 220.0, 0.5));
        SliceTable table;
        ASSERT_TRUE(ComputePeriodMarkers(table, sample));
        MarkerTestExpectCovers(table, rate);

        const double period = rate / 220.0;
        // Five milliseconds rounded to the nearest frame: 221 at 44100 Hz and 240 at 48000 Hz.
        // Both are longer than one period, so a step past the lead spans at least two periods,
        // about 401 frames at 44100 Hz.
        const int32_t lead = int32_t(rate * 0.005 + 0.5);
        // Without a lower bound on the count, a table of just the opening and closing entries
        // would skip the loop and pass.
        ASSERT_GT(table.GetCount(), 20);
        // The closing entry is left out, since it lies at the end of the sample and not on a
        // period.
        for (int32_t i = 1; i + 1 < table.GetCount(); ++i) {
            const double step = table.GetEntryFirst(i) - table.GetEntryFirst(i - 1);
            // The nearest whole frame to a whole number of periods, past the lead.
            const double periods = std::round(step / period);
            EXPECT_GE(periods, 1.0);
            // Rounding to a frame moves a marker by half a frame at most. Two periods at 44100 Hz
            // are 400.91 frames, so a step of 401 is off by 0.09. The last hundredth leaves room
            // for floating-point error.
            EXPECT_LE(std::abs(step - periods * period), 0.51) << "entry " << i << " step " << step;
            // The step from the opening entry to the first marker need not exceed the lead.
            if (i > 1) {
                EXPECT_GT(step, lead);
            }
            // Period markers leave the second value at 0, while pitch marks repeat their position
            // there.
            EXPECT_EQ(table.GetEntrySecond(i), 0.0f);
            // Whole periods of a 0.5 sine: its RMS.
            EXPECT_NEAR(table.GetEntryStrength(i), 0.5 / std::sqrt(2.0), 0.01) << "entry " << i;
        }
        // No frames follow the closing entry, so it has no level to report.
        EXPECT_EQ(table.GetEntryStrength(table.GetCount() - 1), 0.0f);
    }
}

TEST_F(SampleMarkerAnalysis, PitchMarksFollowTheTonePeriod)
{
    struct Case {
        int32_t rate;
        double frequency;
        int32_t setting;
    };
    // The periods range from 200.45 frames up to 600 for 80 Hz at 48000 Hz, and each case takes
    // another setting. Setting 2 has its turn in the gliding vowel test.
    for (const Case c : {Case{44100, 220.0, 1}, Case{48000, 220.0, 0}, Case{44100, 110.0, 3}, Case{48000, 80.0, 4}}) {
        SCOPED_TRACE(c.setting);
        BSample sample(BPath::FromFileSystemPath("/samples/tone.wav"), BSample::kFileWav);
        MarkerTestFill(sample, c.rate, c.rate, MarkerTestSine(c.rate, c.frequency, 0.5));
        SliceTable table;
        ASSERT_TRUE(ComputePitchMarks(table, sample, c.setting));
        MarkerTestExpectCovers(table, c.rate);
        const double period = c.rate / c.frequency;
        // One second holds as many periods as the frequency says, and the opening and closing
        // entries add two: 220 Hz gives about 222 entries.
        EXPECT_NEAR(double(table.GetCount()), c.frequency + 2.0, 3.0);
        // Between the opening entry and the closing one, one mark per period.
        for (int32_t i = 2; i + 1 < table.GetCount(); ++i) {
            // The loop starts at 2 because the first mark need not lie a full period after the
            // opening entry. Neighbouring marks are whole frames, so a period of 200.45 shows up
            // as 200 or 201, inside the tolerance of 1.
            EXPECT_NEAR(table.GetEntryFirst(i) - table.GetEntryFirst(i - 1), period, 1.0) << "entry " << i;
            // Exact equality holds because a float represents every whole number up to 2^24, far
            // above the positions here.
            EXPECT_EQ(table.GetEntrySecond(i), float(table.GetEntryFirst(i)));
            EXPECT_LT(table.GetEntryStrength(i), 0.7f) << "no transient in a steady tone";
        }
    }
}

TEST_F(SampleMarkerAnalysis, PitchMarksFollowAGlidingVowel)
{
    // Pulses gliding 120 -> 240 Hz, each ringing through two formants.
    constexpr int32_t kRate = 44100;
    // Frames at which a pulse starts. They are added in ascending order, which the binary search
    // further down relies on.
    std::vector<double> pulses;
    std::vector<double> signal(2 * kRate, 0.0);
    {
        double phase = 0.0;
        double state[2][2] = {};
        const double formants[2] = {700.0, 1200.0};
        for (int32_t i = 0; i < int32_t(signal.size()); ++i) {
            // The phase gains 1 per period. At the start that takes 44100 / 120 = 367.5 frames,
            // near the end about 184, which makes about 360 pulses over the two seconds.
            phase += (120.0 + 120.0 * i / double(signal.size())) / kRate;
            double x = 0.0;
            if (phase >= 1.0) {
                // Taking off 1 instead of setting 0 keeps the fraction of a frame, so the rounding
                // of pulses to frames does not add up along the glide.
                phase -= 1.0;
                x = 1.0;
                pulses.push_back(i);
            }
            double y = 0.0;
            for (int32_t k = 0; k < 2; ++k) {
                // Pole radius for a bandwidth of 100 Hz, about 0.993 per frame. The ringing falls
                // to about a quarter within the shortest period of 184 frames.
                const double r = std::exp(-std::numbers::pi * 100.0 / kRate);
                const double w = 2.0 * std::numbers::pi * formants[k] / kRate;
                // A two-pole resonator: the pulse plus its own last two outputs, with state[k][0]
                // the newer one.
                const double out = x + 2.0 * r * std::cos(w) * state[k][0] - r * r * state[k][1];
                // The older value has to be overwritten first, or the previous output would be
                // lost.
                state[k][1] = state[k][0];
                state[k][0] = out;
                y += out;
            }
            // A lone pulse rings up to roughly 9 in the 700 Hz filter alone, so the factor brings
            // the sum below full scale.
            signal[size_t(i)] = 0.03 * y;
        }
    }
    BSample sample(BPath::FromFileSystemPath("/samples/vowel.wav"), BSample::kFileWav);
    MarkerTestFill(sample, kRate, int64_t(signal.size()), [&](int64_t f) { return signal[size_t(f)]; });
    for (const int32_t setting : {0, 2}) {
        SCOPED_TRACE(setting);
        SliceTable table;
        ASSERT_TRUE(ComputePitchMarks(table, sample, setting));
        MarkerTestExpectCovers(table, int64_t(signal.size()));
        // One mark per pulse, plus the opening and the closing entry.
        EXPECT_NEAR(double(table.GetCount()), double(pulses.size()) + 2.0, 4.0);
        // Each mark on the same point of its period: a short way after a
        // pulse. In the last maximum period the analysis hears the padding.
        for (int32_t i = 1; i + 1 < table.GetCount(); ++i) {
            const double at = table.GetEntryFirst(i);
            // Entries ascend, so the first one in the tail ends the check for the rest as well.
            if (at >= double(signal.size()) - 512.0)
                break;
            // The search finds the first pulse after the mark, so the one before it is the last
            // pulse at or before the mark. A mark right on a pulse has distance 0.
            auto next = std::upper_bound(pulses.begin(), pulses.end(), at);
            // Must hold before next - 1 is read: a mark ahead of the first pulse has no pulse to
            // be measured from.
            ASSERT_NE(next, pulses.begin()) << "entry " << i;
            // The 25 frames are little more than half a millisecond, far less than the shortest
            // period of 184 frames, so a mark that wanders within its period fails.
            EXPECT_LE(at - *(next - 1), 25.0) << "entry " << i << " at " << at;
        }
    }
}

TEST_F(SampleMarkerAnalysis, ShortSilentAndEmptySamplesGiveValidTablesOrNone)
{
    struct Case {
        int64_t frames;
        bool silent;
    };
    // Samples of 1 and 3 frames are shorter than any period, the silent one has no period at all,
    // and 1400 frames hold about nine and a half periods of 147 frames.
    for (const Case c : {Case{1, false}, Case{3, false}, Case{44100, true}, Case{1400, false}}) {
        SCOPED_TRACE(c.frames);
        BSample sample(BPath::FromFileSystemPath("/samples/short.wav"), BSample::kFileWav);
        // A level and frequency of 0 give exactly 0 in each frame.
        MarkerTestFill(sample, 44100, c.frames, c.silent ? MarkerTestSine(44100, 0.0, 0.0)
                                                         : MarkerTestSine(44100, 300.0, 0.5));
        SliceTable periods;
        ASSERT_TRUE(ComputePeriodMarkers(periods, sample));
        MarkerTestExpectCovers(periods, c.frames);
        for (int32_t k = 0; k < BSample::kPitchMarkSettings; ++k) {
            SliceTable marks;
            ASSERT_TRUE(ComputePitchMarks(marks, sample, k));
            MarkerTestExpectCovers(marks, c.frames);
        }
    }

    // Without frames, or asked for a grain setting that does not exist: no table.
    BSample empty(BPath::FromFileSystemPath("/samples/empty.wav"), BSample::kFileWav);
    // Starts with an entry so that the check after the refused call shows the old content being
    // cleared, not merely left unfilled.
    SliceTable table({{5, 0.0f, 0}}, 9);
    EXPECT_FALSE(ComputePeriodMarkers(table, empty));
    EXPECT_TRUE(table.empty());
    EXPECT_FALSE(ComputePitchMarks(table, empty, 0));
    BSample tone(BPath::FromFileSystemPath("/samples/tone.wav"), BSample::kFileWav);
    // This sample has frames and a clear pitch, so the refusals below can only come from the
    // setting.
    MarkerTestFill(tone, 44100, 4410, MarkerTestSine(44100, 220.0, 0.5));
    // Setting 4 is accepted in the tone test, so 5 and -1 lie just outside the range at either
    // end.
    EXPECT_FALSE(ComputePitchMarks(table, tone, 5));
    EXPECT_FALSE(ComputePitchMarks(table, tone, -1));
    EXPECT_TRUE(table.empty());
}

TEST_F(SampleMarkerAnalysis, FramesThatAreNotFiniteCountAsSilence)
{
    BSample sample(BPath::FromFileSystemPath("/samples/broken.wav"), BSample::kFileWav);
    // NaN falls on frame 0 and each 97th frame after it. The sine repeats about every 126 frames,
    // so no period is free of them.
    MarkerTestFill(sample, 44100, 8000, [](int64_t f) {
        return f % 97 == 0 ? std::numeric_limits<double>::quiet_NaN() : 0.3 * std::sin(0.05 * double(f));
    });
    SliceTable periods, marks;
    ASSERT_TRUE(ComputePeriodMarkers(periods, sample));
    ASSERT_TRUE(ComputePitchMarks(marks, sample, 1));
    MarkerTestExpectCovers(periods, 8000);
    MarkerTestExpectCovers(marks, 8000);
    // A single NaN taken into a sum turns the whole sum into NaN, so finite strengths show that
    // these frames were kept out of the level.
    for (int32_t i = 0; i < periods.GetCount(); ++i)
        EXPECT_TRUE(std::isfinite(periods.GetEntryStrength(i)));
}

// A program of three groups: time machine (two zones on one sample, one on
// another), time machine 2 with grain setting 2, and the sampler.
class MarkerPreparation : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        SetThreads(1);
        engine_ = std::make_unique<BInstrument>(nullptr);
        program_ = engine_->GetRack()->CreateProgram(0);
        ASSERT_NE(program_, nullptr);
        // The tests address the groups by number, so AddGroup has to hand out 0, 1 and 2 in this
        // order.
        for (int32_t g = 0; g < 3; ++g)
            ASSERT_EQ(program_->AddGroup(), g);
        program_->GetGroup(0)->sourceMode.sourceMode = BParSrcMode::kTimeMachine;
        program_->GetGroup(1)->sourceMode.sourceMode = BParSrcMode::kTimeMachine2;
        // Picks the table as well as its flag: setting 2 belongs to pitchMarks[2] and to
        // kFlagPitchMarks shifted left by 2.
        program_->GetGroup(1)->sourceMode.option534 = 2;
        MarkerTestFill(shared_, 44100, 22050, MarkerTestSine(44100, 220.0, 0.5));
        // Half the level of the shared sample, so the strengths in its table tell whose frames
        // were analysed.
        MarkerTestFill(own_, 44100, 22050, MarkerTestSine(44100, 330.0, 0.25));
        MarkerTestFill(vocal_, 44100, 22050, MarkerTestSine(44100, 150.0, 0.5));
        // The same signal as vocal_, so a missing table is due to the mode of the group and not to
        // the audio.
        MarkerTestFill(plain_, 44100, 22050, MarkerTestSine(44100, 150.0, 0.5));
        AddZone(0, shared_);
        AddZone(0, shared_);
        AddZone(0, own_);
        AddZone(1, vocal_);
        AddZone(2, plain_);
    }
    void TearDown() override
    {
        // The zones let go of the items while the program and the items both still exist; only
        // then is the engine destroyed.
        for (int32_t z = 0; z < program_->GetZoneCount(); ++z)
            program_->GetZone(z)->SetSample(nullptr);
        engine_.reset();
        EngineTest::TearDown();
    }
    // The zone is given the address of the caller's item, which therefore has to stay alive until
    // the zone is cleared.
    void AddZone(int32_t group, BSamplePoolItem& sample)
    {
        const int32_t z = program_->AddZone(group);
        ASSERT_GE(z, 0);
        program_->GetZone(z)->SetSample(&sample);
    }

    // The items are declared ahead of engine_. Members are destroyed in reverse order, so the
    // engine goes first even if TearDown has not released it.
    BSamplePoolItem shared_{BPath(), 0};
    BSamplePoolItem own_{BPath(), 0};
    BSamplePoolItem vocal_{BPath(), 0};
    BSamplePoolItem plain_{BPath(), 0};
    std::unique_ptr<BInstrument> engine_;
    // Comes from the rack of engine_ and is not owned here.
    BProgram* program_ = nullptr;
};

TEST_F(MarkerPreparation, EachGroupGetsTheTablesOfItsModeOnce)
{
    // Each grain setting has its own bit, counted upwards from kFlagPitchMarks.
    const uint32_t pitch2 = BSample::kFlagPitchMarks << 2;
    // Both preparations are asked of each group, and the mode of the group decides which of them
    // does anything. For the sampler group neither does.
    for (int32_t g = 0; g < 3; ++g) {
        program_->PreparePeriodMarkers(g);
        program_->PreparePitchMarks(g);
    }
    EXPECT_TRUE(shared_.HasMarkerTable(BSample::kFlagPeriodMarkers));
    EXPECT_TRUE(own_.HasMarkerTable(BSample::kFlagPeriodMarkers));
    EXPECT_FALSE(shared_.HasMarkerTable(pitch2));
    EXPECT_TRUE(vocal_.HasMarkerTable(pitch2));
    EXPECT_FALSE(vocal_.HasMarkerTable(BSample::kFlagPeriodMarkers));
    EXPECT_FALSE(vocal_.HasMarkerTable(BSample::kFlagPitchMarks));
    // The mask 0x1f covers the bits of settings 0 to 4, so one comparison shows that no table of
    // either kind was made.
    EXPECT_EQ(plain_.flags & (BSample::kFlagPeriodMarkers | (0x1fu * BSample::kFlagPitchMarks)), 0u);
    MarkerTestExpectCovers(shared_.periodMarkers, 22050);
    MarkerTestExpectCovers(vocal_.pitchMarks[2], 22050);
    // Entry 1 is the first marker after the opening entry. A level of 0.25 gives about 0.177,
    // where the shared sample would give 0.354.
    EXPECT_NEAR(own_.periodMarkers.GetEntryStrength(1), 0.25 / std::sqrt(2.0), 0.01);

    // Silence behind the tables' back: a second preparation computes nothing,
    // so a published table never changes under a voice.
    for (int64_t f = 0; f < 22050; ++f) {
        own_.WriteFrameValue(f, 0, 0.0f);
        vocal_.WriteFrameValue(f, 0, 0.0f);
    }
    // Copies, taken before the second preparation, so that a table computed anew could not change
    // them too.
    const std::vector<SliceTable::Entry> periods = own_.periodMarkers.Entries();
    const std::vector<SliceTable::Entry> marks = vocal_.pitchMarks[2].Entries();
    program_->PreparePeriodMarkers(0);
    program_->PreparePitchMarks(1);
    ASSERT_EQ(own_.periodMarkers.GetCount(), int32_t(periods.size()));
    for (size_t i = 0; i < periods.size(); ++i)
        EXPECT_EQ(own_.periodMarkers[i].flags, periods[i].flags);
    ASSERT_EQ(vocal_.pitchMarks[2].GetCount(), int32_t(marks.size()));

    // Another grain setting is another table.
    program_->GetGroup(1)->sourceMode.option534 = 4;
    program_->PreparePitchMarks(1);
    EXPECT_TRUE(vocal_.HasMarkerTable(BSample::kFlagPitchMarks << 4));
    // There is no setting 7, and the groups 7 and -1 do not exist. These calls only have to return
    // without harm.
    program_->GetGroup(1)->sourceMode.option534 = 7;
    program_->PreparePitchMarks(1);
    program_->PreparePeriodMarkers(7);
    program_->PreparePitchMarks(-1);
}

TEST_F(MarkerPreparation, ASampleWithoutDataGetsItsTableWhenTheDataArrives)
{
    // Only the flag goes; the frames stay in memory. That is why MarkDataResident alone is enough
    // further down to make the sample ready for analysis.
    own_.flags &= ~BSample::kFlagDataResident;
    program_->PreparePeriodMarkers(0);
    EXPECT_FALSE(own_.HasMarkerTable(BSample::kFlagPeriodMarkers));
    EXPECT_TRUE(own_.periodMarkers.empty());
    // Equality, not a bit test: the period markers are the one thing wished for.
    EXPECT_EQ(own_.wantedMarkerTables.load(), BSample::kFlagPeriodMarkers);

    // The loader's pass over a sample still without data leaves the wish.
    PrepareWantedMarkerTables(own_);
    EXPECT_FALSE(own_.HasMarkerTable(BSample::kFlagPeriodMarkers));
    own_.MarkDataResident();
    PrepareWantedMarkerTables(own_);
    EXPECT_TRUE(own_.HasMarkerTable(BSample::kFlagPeriodMarkers));
    // A served wish is taken back, so nothing stays pending for this sample.
    EXPECT_EQ(own_.wantedMarkerTables.load(), 0u);
    MarkerTestExpectCovers(own_.periodMarkers, 22050);
}

TEST_F(MarkerPreparation, AFinishedLoadPreparesEveryMachineGroup)
{
    own_.flags &= ~BSample::kFlagDataResident;
    // The test makes no Prepare call of its own, so the tables seen below come from the end of the
    // load.
    engine_->FinishLoad(0, false, -1, false);
    EXPECT_TRUE(shared_.HasMarkerTable(BSample::kFlagPeriodMarkers));
    EXPECT_TRUE(vocal_.HasMarkerTable(BSample::kFlagPitchMarks << 2));
    EXPECT_FALSE(plain_.HasMarkerTable(BSample::kFlagPeriodMarkers));
    // Its data comes later, through the background loader.
    EXPECT_FALSE(own_.HasMarkerTable(BSample::kFlagPeriodMarkers));
    EXPECT_EQ(own_.wantedMarkerTables.load(), BSample::kFlagPeriodMarkers);
}

// Loads give the item a 220 Hz tone held in memory.
class MarkerTestToneAccess : public BSampleFileAccess {
public:
    // Header and details report success without touching the item, so all of its content comes
    // from LoadData.
    int32_t ReadFileHeader(BSamplePoolItem&) override { return 0; }
    int32_t ReadDetails(BSamplePoolItem&, BSampleRequest&, void*) override { return 0; }
    int32_t LoadData(BSamplePoolItem& item) override
    {
        // Counted before the memory is requested, so an attempt that fails counts too.
        ++loads;
        if (item.CreateEmpty(1, 32, 44100, 22050) != 0)
            return BSamplePool::kStatusNoMemory;
        const auto tone = MarkerTestSine(44100, 220.0, 0.5);
        for (int64_t f = 0; f < 22050; ++f)
            item.WriteFrameValue(f, 0, float(tone(f)));
        return 0;
    }
    const char* GetStatusMessage(int32_t) const override { return nullptr; }
    // Atomic because LoadData may run on the engine's loader thread while the test thread reads
    // the count.
    std::atomic<int32_t> loads{0};
};

TEST_F(MarkerPreparation, TheBackgroundLoaderMakesTheTablesOfWhatItLoads)
{
    MarkerTestToneAccess access;
    // The access is set for the pool class as a whole and not for one engine, so it has to be
    // taken back before the local object goes out of scope.
    BSamplePool::SetFileAccess(&access);
    BSamplePoolItem later{BPath(), 0};
    const int32_t z = program_->AddZone(0);
    ASSERT_GE(z, 0);
    program_->GetZone(z)->SetSample(&later);
    // The new item has no data yet, so this leaves only the wish that the loader is to serve.
    program_->PreparePeriodMarkers(0);
    EXPECT_EQ(later.wantedMarkerTables.load(), BSample::kFlagPeriodMarkers);

    ASSERT_TRUE(engine_->BackgroundLoads().RequestBackgroundLoad(later));
    // The engine's loader thread may serve it first; either way it ends
    // served, within a generous bound.
    for (int32_t pass = 0; pass < 2000 && !later.HasMarkerTable(BSample::kFlagPeriodMarkers); ++pass) {
        // The test thread serves requests as well. With at least 5 ms per pass, 2000 passes wait
        // ten seconds or more, but the loop ends as soon as the flag is up.
        ServeBackgroundLoads();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Two threads may serve the queue, yet the sample is loaded once.
    EXPECT_EQ(access.loads.load(), 1);
    EXPECT_TRUE(later.HasMarkerTable(BSample::kFlagPeriodMarkers));
    MarkerTestExpectCovers(later.periodMarkers, 22050);

    {
        // The item is a local of this test. The loader is held off while the item is withdrawn and
        // the zone cleared, so no thread works on it when it is destroyed.
        engine_test::LoaderHeldOff held;
        held.Withdraw(later);
        program_->GetZone(z)->SetSample(nullptr);
    }
    BSamplePool::SetFileAccess(nullptr);
}

class MarkerPreparationOnModeWrite : public ParameterAccessTest {};

TEST_F(MarkerPreparationOnModeWrite, SettingAMachineModeMakesItsTables)
{
    BSamplePoolItem tone{BPath(), 0};
    BSamplePoolItem voice{BPath(), 0};
    MarkerTestFill(tone, 44100, 11025, MarkerTestSine(44100, 220.0, 0.5));
    MarkerTestFill(voice, 44100, 11025, MarkerTestSine(44100, 180.0, 0.5));
    // The samples sit in groups 0 and 1, matching the last argument of the Set calls below.
    const int32_t toneZone = program_->AddZone(0);
    const int32_t voiceZone = program_->AddZone(1);
    ASSERT_GE(toneZone, 0);
    ASSERT_GE(voiceZone, 0);
    program_->GetZone(toneZone)->SetSample(&tone);
    program_->GetZone(voiceZone)->SetSample(&voice);

    // Writing the mode is all it takes here. The tone machine uses period markers, as the time
    // machine does.
    EXPECT_EQ(Set(528, kValuePlain, BParameterCell::Int(BParSrcMode::kToneMachine), 0, 0), kParameterWriteDone);
    EXPECT_TRUE(tone.HasMarkerTable(BSample::kFlagPeriodMarkers));
    EXPECT_EQ(Set(528, kValuePlain, BParameterCell::Int(BParSrcMode::kTimeMachine2), 0, 1), kParameterWriteDone);
    // No grain setting has been written yet, so the table is that of setting 0, whose flag is not
    // shifted.
    EXPECT_TRUE(voice.HasMarkerTable(BSample::kFlagPitchMarks));
    EXPECT_FALSE(voice.HasMarkerTable(BSample::kFlagPeriodMarkers));
    // A new grain setting of a time machine 2 group.
    EXPECT_EQ(Set(534, kValuePlain, BParameterCell::Int(3), 0, 1), kParameterWriteDone);
    EXPECT_TRUE(voice.HasMarkerTable(BSample::kFlagPitchMarks << 3));

    // The items are locals and go before the program of the fixture, so the zones must not keep
    // pointing at them.
    program_->GetZone(toneZone)->SetSample(nullptr);
    program_->GetZone(voiceZone)->SetSample(nullptr);
}

} // namespace

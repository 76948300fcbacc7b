// The breakpoint envelope tick by tick against its contour worked out here
// (MultiStageReference.h): curves, the hold before a long first stage, holds
// and loops at the sustain stage, releases from wherever the note ends, short
// stages keeping their total, damaged indices and endless times from files,
// modulated levels and times, copies, creation and the block's settings.

#include "MultiStageReference.h"
#include "ModulationTestSupport.h"

#include "engine/modulation/BEnvelopeCreation.h"
#include "engine/modulation/BEnvelopeZQ3.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BModuleSlot.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace multi_stage_test {

using namespace modulation_test;
using multi_stage_reference::Reference;
using multi_stage_reference::Shape;

// Compares rendered envelopes with the contour that Reference computes from the same Shape, and
// looks at the envelope's fields where output alone does not tell enough. Make turns a Shape into
// a configured envelope in one of the fixture's slots; Run restarts it and renders it in short
// pieces, with the note-off on an exact tick. Tests of stored settings fill a parameter block and
// send it through ApplyEnvelopeParameters, which replaces what Make had set. Between envelopes,
// GetPhase and SetPhase carry the position and CopyState the settings. Settings and inputs have to
// be in place before Run, since its restart begins the note.
constexpr float kRate = 44100.0f * 0.03125f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class MultiStageEnvelope : public PoolTest {
protected:
    void TearDown() override
    {
        // The first used_ slots are the ones Make has filled. They are released before the base
        // class ends the pools.
        for (int32_t i = 0; i < used_; ++i)
            slots_[i].Release();
        PoolTest::TearDown();
    }

    // Builds an envelope from the shape without starting it. Stage times go in as milliseconds and
    // are kept in seconds, so 70 ms reads back as 0.07.
    BEnvelopeZQ3& Make(const Shape& shape, float rate = kRate)
    {
        EXPECT_LT(used_, kSlots);
        BModuleSlot& slot = slots_[used_++ % kSlots];
        CreateEnvelopeModulator(slot, BParEnv::kZQ3, 1);
        auto* envelope = dynamic_cast<BEnvelopeZQ3*>(slot.object);
        EXPECT_NE(envelope, nullptr);
        envelope->SetValue(rate);
        const auto& s = shape.stages;
        for (size_t i = 0; i < s.size(); ++i)
            envelope->SetStage(int32_t(i), float(s[i].level), float(s[i].timeMs), float(s[i].curve),
                               BEnvelopeZQ3::kAllParts);
        // While the note is held, stages loopStart + 1 to sustain repeat. A loop start one below
        // the sustain therefore repeats the sustain stage alone, from its own level to its own
        // level, which is a hold.
        envelope->SetIndices(shape.loopStart, shape.sustain, int32_t(s.size()) - 1);
        envelope->SetOneShot(shape.noHold ? 1 : 0);
        return *envelope;
    }

    // Ticks rendered in runs of `run`, the note released before tick
    // `releaseTick` (none when negative).
    static std::vector<float> Run(BEnvelopeZQ3& envelope, int32_t ticks, int32_t releaseTick, int32_t run = 7)
    {
        std::vector<float> out(static_cast<size_t>(ticks));
        envelope.ClearRetrigger(0);
        for (int32_t t = 0; t < ticks;) {
            if (t == releaseTick)
                envelope.NoteOff(0);
            // A piece ends at the release tick at the latest, so NoteOff(0) falls exactly between
            // two renders: for a release at 150 in runs of 7, 21 full runs reach 147 and one of 3
            // follows.
            int32_t n = std::min(run, ticks - t);
            if (releaseTick > t)
                n = std::min(n, releaseTick - t);
            envelope.Render(out.data() + t, n);
            t += n;
        }
        return out;
    }

    // The most envelopes one test may make. The test of damaged indices needs 16, two for each of
    // its eight cases.
    static constexpr int32_t kSlots = 32;
    BModuleSlot slots_[kSlots];
    int32_t used_ = 0;
};

// One contour with its note-off. `ticks` has to reach past the release for the end to be seen: in
// the first case attack and decay take about 1454 ticks, the release at 2000 falls in the hold,
// and its 1250 ms, 1723 ticks, end near 3723 of 4000.
struct ContourCase {
    const char* what;
    // In the table below a shape is its stages, each as level, milliseconds and curve, then the
    // loop start, the sustain stage and, where given, the flag for no hold.
    Shape shape;
    int32_t releaseTick;  // negative: never released
    int32_t ticks;
};

// 1378.125 ticks per second: 1 ms is 1.378 ticks.
const ContourCase kContours[] = {
    {"the block's default, released in the sustain hold",
     {{{1.0, 250.0, 0.125}, {0.3, 800.0, 0.9}, {0.0, 1250.0, 0.7}}, 0, 1},
     2000,
     4000},
    {"released during the first stage, which began after the 5 ms hold",
     {{{1.0, 250.0, 0.125}, {0.3, 800.0, 0.9}, {0.0, 1250.0, 0.7}}, 0, 1},
     150,
     2500},
    {"released during the decay toward the sustain",
     {{{1.0, 50.0, 0.8}, {0.3, 800.0, 0.2}, {0.0, 300.0, 0.3}}, 0, 1},
     400,
     1200},
    {"curve 0 and NaN are straight lines",
     {{{0.8, 40.0, 0.0}, {0.2, 61.0, double(kNaN)}, {0.0, 30.0, 0.5}}, 0, 1},
     300,
     500},
    {"levels of 0 are kept just above it",
     {{{0.0, 20.0, 0.3}, {1.0, 20.0, 0.7}, {0.0, 30.0, 0.6}}, 1, 2},
     200,
     400},
    {"a loop of two stages repeats while held, released inside it",
     {{{1.0, 20.0, 0.5}, {0.2, 30.0, 0.7}, {0.8, 30.0, 0.3}, {0.0, 50.0, 0.4}}, 0, 2},
     517,
     800},
    {"no hold passes through the sustain stage",
     {{{1.0, 20.0, 0.5}, {0.4, 30.0, 0.6}, {0.0, 50.0, 0.5}}, 0, 1, true},
     -1,
     300},
    {"the sustain is the last stage: the release ends the envelope at once",
     {{{1.0, 20.0, 0.4}, {0.5, 30.0, 0.6}}, 0, 1},
     150,
     300},
    {"bipolar levels, released rising toward a level above",
     {{{-0.9, 30.0, 0.3}, {-0.5, 30.0, 0.8}, {0.6, 40.0, 0.2}}, 0, 1},
     80,
     400},
    {"released rising toward a level above the sustain",
     {{{1.0, 20.0, 0.5}, {0.5, 20.0, 0.5}, {1.2, 40.0, 0.3}, {0.0, 20.0, 0.5}}, 0, 1},
     100,
     300},
    {"released from beyond the full excursion: the release keeps its time",
     {{{1.5, 20.0, 0.5}, {1.3, 20.0, 0.5}, {0.0, 40.0, 0.3}}, 0, 1},
     100,
     300},
};

TEST_F(MultiStageEnvelope, FollowsTheComputedContourHeldLoopedAndReleasedFromAnyStage)
{
    for (const ContourCase& c : kContours) {
        SCOPED_TRACE(c.what);
        BEnvelopeZQ3& envelope = Make(c.shape);
        const std::vector<float> out = Run(envelope, c.ticks, c.releaseTick);
        Reference reference(c.shape, kRate);
        reference.Restart();
        bool doneAt = false;
        for (int32_t t = 0; t < c.ticks; ++t) {
            // Released before the tick is computed, the same order as in Run; the other way round
            // the contour would lag by one tick.
            if (t == c.releaseTick)
                reference.NoteOff();
            const double expected = reference.Tick();
            // The allowance grows with the level, as the envelope renders in float and the
            // reference in double.
            ASSERT_NEAR(out[size_t(t)], expected, 2e-4 + 1e-4 * std::fabs(expected)) << "tick " << t;
            // Kept once set, so the envelope must report finished exactly when the reference was
            // done at some tick of the run.
            doneAt = doneAt || reference.Done();
        }
        EXPECT_TRUE(std::isfinite(out.back()));
        EXPECT_EQ(envelope.IsFinished(), doneAt);
    }
}

TEST_F(MultiStageEnvelope, HoldsAtTheSustainLevelAndLoopsWithTheLoopsPeriod)
{
    // Held: stage 1 over and over from its own level to its own level.
    BEnvelopeZQ3& held = Make({{{1.0, 20.0, 0.5}, {0.3, 30.0, 0.7}, {0.0, 50.0, 0.5}}, 0, 1});
    // The two stages before the hold last 50 ms, about 69 ticks, so from tick 200 on the level
    // must stand still.
    const std::vector<float> hold = Run(held, 3000, -1);
    for (int32_t t = 200; t < 3000; ++t)
        ASSERT_NEAR(hold[size_t(t)], 0.3f, 1e-6f) << t;
    EXPECT_FALSE(held.IsFinished());

    // Stages 1 and 2 of 40 ms and 60 ms repeat: one period is 100 ms,
    // 137.8 ticks, the carry keeping the mean.
    BEnvelopeZQ3& looped =
        Make({{{1.0, 20.0, 0.5}, {0.1, 40.0, 0.5}, {0.9, 60.0, 0.5}, {0.0, 20.0, 0.5}}, 0, 2});
    const std::vector<float> loop = Run(looped, 4000, -1);
    std::vector<int32_t> lows;
    // 0.1 is the level at the end of stage 1 and the lowest point of the loop, so each tick found
    // here marks one period.
    for (int32_t t = 0; t < 4000; ++t)
        if (loop[size_t(t)] == 0.1f || std::fabs(loop[size_t(t)] - 0.1f) < 1e-6f)
            lows.push_back(t);
    // The first low comes after 60 ms, near tick 83, which leaves room for 28 further periods in
    // 4000 ticks.
    ASSERT_GE(lows.size(), 25u);
    for (size_t k = 1; k < lows.size(); ++k) {
        const double period = 0.1 * kRate;
        // Measured from the first low and not from the previous one, so that errors would add up.
        // Periods cut to 137 ticks would be almost 23 ticks early after 28 loops.
        EXPECT_NEAR(lows[k] - lows[0], std::round(period * double(k)), 1.0) << "loop " << k;
    }
}

TEST_F(MultiStageEnvelope, AReleaseTicksAheadLandsOnItsTickWhateverTheRenderLengths)
{
    const Shape shape{{{1.0, 20.0, 0.3}, {0.4, 30.0, 0.6}, {0.2, 40.0, 0.7}, {0.0, 30.0, 0.4}}, 1, 2};
    BEnvelopeZQ3& direct = Make(shape);
    // The three stages up to the sustain take 90 ms, about 124 ticks, so a release at 130 falls in
    // the hold. One carried out at once at tick 100 would still find stage 2 moving and give
    // another curve.
    const std::vector<float> expected = Run(direct, 300, 130);
    // The release asked for at tick 100 + offset, in renders of `run`.
    struct Case {
        int32_t offset, run;
    };
    // The release falls inside a render (30 ahead in renders of 100), on the second tick of one (1
    // ahead) and after many renders of a single tick.
    for (const Case c : {Case{30, 7}, Case{30, 100}, Case{1, 33}, Case{29, 1}}) {
        SCOPED_TRACE(std::to_string(c.offset) + " ahead in renders of " + std::to_string(c.run));
        BEnvelopeZQ3& envelope = Make(shape);
        std::vector<float> out(300);
        envelope.ClearRetrigger(0);
        envelope.Render(out.data(), 130 - c.offset);
        envelope.NoteOff(c.offset);
        for (int32_t t = 130 - c.offset; t < 300; t += c.run)
            envelope.Render(out.data() + t, std::min(c.run, 300 - t));
        // Exact equality and no tolerance: how the ticks are divided into renders may not change a
        // single value.
        for (int32_t t = 0; t < 300; ++t)
            ASSERT_EQ(out[size_t(t)], expected[size_t(t)]) << "tick " << t;
    }
}

TEST_F(MultiStageEnvelope, ShortStagesKeepTheirTotalAndALongFirstStageWaitsFiveMilliseconds)
{
    // Each stage ends on its own level, so the tick where a level is first
    // reached marks the end of its segment.
    struct Case {
        const char* what;
        std::vector<double> timesMs;
        int32_t holdTicks;  // the hold before the first stage
    };
    const Case cases[] = {
        {"times of 0 play as 1 ms, 1.38 ticks each", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"odd short times", {1.7, 2.3, 0.4, 3.9, 1.1, 2.6, 1.0, 4.4}, 0},
        {"a first stage of exactly 100 ms starts at once", {100.0, 2.5, 2.5}, 0},
        // 5 ms are 6.89 ticks, so 7.
        {"a first stage of 150 ms waits 7 ticks", {150.0, 2.5, 2.5}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Shape shape;
        // Each level is 0.07 above the one before, so a level that is found belongs to one stage.
        for (size_t i = 0; i < c.timesMs.size(); ++i)
            shape.stages.push_back({0.05 + 0.07 * double(i), c.timesMs[i], 0.5});
        shape.sustain = int32_t(c.timesMs.size()) - 1;
        shape.loopStart = shape.sustain - 1;
        BEnvelopeZQ3& envelope = Make(shape);
        const std::vector<float> out = Run(envelope, 400, -1);
        // The hold before a long first stage puts out the level of the last stage, which is also
        // where the first stage starts from.
        const float start = envelope.stages[envelope.lastIndex].level;
        for (int32_t t = 0; t + 1 < c.holdTicks; ++t)
            EXPECT_FLOAT_EQ(out[size_t(t)], start) << "hold tick " << t;
        double total = c.holdTicks;
        int32_t after = c.holdTicks;
        for (size_t i = 0; i < c.timesMs.size(); ++i) {
            // Times below 1 ms count as 1 ms. For the odd times the sums are 2.34, 5.51 and 6.89
            // ticks, so the stages end after 2, 6 and 7: the fraction is carried on and not
            // dropped at each stage.
            total += std::max(c.timesMs[i], 1.0) * 0.001 * kRate;
            const float level = envelope.stages[i].level;
            // -1 means the level was not found, which then fails the comparison below. The search
            // starts where the previous stage ended.
            int32_t reached = -1;
            for (int32_t t = after; t < 400 && reached < 0; ++t)
                if (std::fabs(out[size_t(t)] - level) < 1e-5f)
                    reached = t + 1;
            after = std::max(reached, 0);
            // Rounded to whole ticks, never drifting further.
            EXPECT_NEAR(reached, total, 0.5 + 1e-3) << "stage " << i;
        }
    }
}

TEST_F(MultiStageEnvelope, DamagedIndicesAndEndlessTimesFromFilesStayInsideTheTable)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        int32_t loopStart, sustain, last;
        float timeMs, level;
    };
    const Case cases[] = {
        {"huge indices", INT_MAX, INT_MAX, INT_MAX, 10.0f, 0.5f},
        {"negative indices", INT_MIN, INT_MIN, INT_MIN, 10.0f, 0.5f},
        {"the last stage past the table", 5, 40, 100, 10.0f, 0.5f},
        {"sustain after the last stage", -1, 9, 3, 10.0f, 0.5f},
        {"a loop start after the sustain", 30, 2, 31, 2.0f, -0.5f},
        {"an endless time", 0, 1, 2, inf, 0.5f},
        {"a NaN time and level", 0, 1, 2, kNaN, kNaN},
        {"a time of 1e30 ms and an endless level", 0, 1, 2, 1e30f, inf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto block = std::make_unique<BParInternalMod>();
        block->SetDefaults();
        block->modulatorKind = BParInternalMod::kEnvelope;
        block->env.envelopeType = BParEnv::kZQ3;
        BParEnv_ZQ3& p = block->env.zq3;
        for (int32_t i = 0; i < BParEnv_ZQ3::kMaxStages; ++i) {
            // Alternating levels keep the contour moving, so a bad time or index would show in the
            // output and not hide in a flat line.
            p.levels[i] = i % 2 == 0 ? c.level : 0.2f;
            p.times[i] = c.timeMs;
            p.curves[i] = 0.3f;
        }
        // In the block `value` holds the loop start and `stageIndex` the sustain stage.
        p.value = c.loopStart;
        p.stageIndex = c.sustain;
        p.lastStage = c.last;
        // The one-stage shape is a placeholder; the block's settings replace it on the next line.
        BEnvelopeZQ3& envelope = Make({{{0.5, 10.0, 0.5}}, 0, 0});
        ApplyEnvelopeParameters(*block, envelope, 120.0f);
        EXPECT_GE(envelope.lastIndex, 0);
        EXPECT_LT(envelope.lastIndex, BEnvelopeZQ3::kStageCount);
        std::vector<float> out = Run(envelope, 3000, 1500, 33);
        for (int32_t t = 0; t < 3000; ++t)
            ASSERT_TRUE(std::isfinite(out[size_t(t)])) << "tick " << t;
        // Even an endless time must end up as a countable segment. Below 1 the segment would have
        // no tick left to play, and above the maximum it would not fit the position record.
        EXPECT_GE(envelope.remaining, 1);
        EXPECT_LE(envelope.remaining, BEnvelopeZQ3::kMaxSegmentTicks);
        // What the position record keeps comes back as it was.
        BModPhase phase;
        envelope.GetPhase(phase);
        BEnvelopeZQ3& copy = Make({{{0.5, 10.0, 0.5}}, 0, 0});
        // Settings first, then the position, because the position refers to stages that have to
        // exist in the copy.
        copy.CopyState(envelope);
        copy.SetPhase(phase);
        EXPECT_EQ(copy.remaining, envelope.remaining);
        // Once `next` is past the last stage, that fact is what has to survive, not the exact
        // index; otherwise the index must match too.
        EXPECT_EQ(copy.next > copy.lastIndex, envelope.next > envelope.lastIndex);
        if (envelope.next <= envelope.lastIndex) {
            EXPECT_EQ(copy.next, envelope.next);
        }
    }
}

TEST_F(MultiStageEnvelope, TheLongestSegmentsFitThePositionRecordAndCarryOverExactly)
{
    // 40 s (the longest grid time) at 192 kHz is 240000 ticks; 1e9 ms would
    // be 1.4e9 and is held at 2^26 - 1.
    struct Case {
        float timeMs, rate;
        int32_t ticks;
    };
    const Case cases[] = {{40000.0f, 6000.0f, 240000}, {1e9f, kRate, BEnvelopeZQ3::kMaxSegmentTicks}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeMs);
        // Started at stage 1 (a 1 ms stage 0 first) so no hold comes first.
        const Shape shape{{{0.2, 1.0, 0.5}, {1.0, double(c.timeMs), 0.3}, {0.2, 10.0, 0.5}}, 1, 2};
        BEnvelopeZQ3& envelope = Make(shape, c.rate);
        float out[8];
        envelope.ClearRetrigger(0);
        const int32_t first = envelope.remaining;
        // Protects the buffer of 8: stage 0 lasts 1 ms, which is 6 ticks at the rate of 6000 and
        // fewer at the other one.
        ASSERT_LE(first, 8);
        envelope.Render(out, first);
        // Rendering exactly to the end of stage 0 has already set up stage 1, so its full length
        // can be read before a tick of it is played.
        EXPECT_EQ(envelope.remaining, c.ticks);
        envelope.Render(out, 8);
        BModPhase phase;
        envelope.GetPhase(phase);
        // The low 26 bits of the first word hold the ticks left, which is why no segment may be
        // longer than 2^26 - 1 = 67108863.
        EXPECT_EQ(phase.words[0] & ((1u << 26) - 1), uint32_t(c.ticks - 8));
        BEnvelopeZQ3& other = Make(shape, c.rate);
        other.ClearRetrigger(0);
        other.SetPhase(phase);
        float a[5], b[5];
        envelope.Render(a, 5);
        other.Render(b, 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(a[i], b[i]);
        // This is the 13th tick of stage 1: even the longest segment must have left its start at
        // 0.2 by then.
        EXPECT_GT(a[4], 0.2f);
        EXPECT_LT(a[4], 1.0f);
    }

    // The final stage of a full table runs with next past it: still done
    // after a round trip.
    Shape full;
    for (int32_t i = 0; i < BEnvelopeZQ3::kStageCount; ++i)
        full.stages.push_back({0.5 + 0.01 * i, 2.0, 0.5});
    // Loop start, sustain and last stage are the same here. The 32 stages of 2 ms end after about
    // 88 ticks, well inside the 300 rendered.
    full.sustain = 31;
    full.loopStart = 31;
    BEnvelopeZQ3& envelope = Make(full);
    Run(envelope, 300, -1);
    ASSERT_TRUE(envelope.IsFinished());
    BModPhase phase;
    envelope.GetPhase(phase);
    BEnvelopeZQ3& other = Make(full);
    // `other` has not been started or rendered, so its finished state can only come from the
    // position record.
    other.SetPhase(phase);
    EXPECT_EQ(other.done, 1);
}

TEST_F(MultiStageEnvelope, InputsSetLevelsAndScaleTheGroupsTimesAtEachRestart)
{
    const Shape shape{{{1.0, 20.0, 0.5}, {0.3, 40.0, 0.5}, {0.0, 30.0, 0.5}}, 0, 1};
    BEnvelopeZQ3& group = Make(shape);
    BEnvelopeZQ3& voice = Make(shape);
    // The prototype holds the unscaled times. The voice's inputs are pointers, so `twice` and
    // `level` have to live as long as it is rendered.
    voice.prototype = &group;
    const float twice = 2.0f;
    const float level = 0.6f;
    voice.timeInputs[0] = &twice;
    voice.levelInputs[1] = &level;
    voice.hasInputs = 1;
    // Several notes show that scaling starts from the group's 20 ms each time: every note plays 40
    // ms, where scaling the voice's own time would give 40, 80 and 160. The level input replaces
    // the stage's level and does not multiply it.
    for (int note = 0; note < 3; ++note) {
        SCOPED_TRACE(note);
        const std::vector<float> out = Run(voice, 200, -1);
        Reference reference({{{1.0, 40.0, 0.5}, {0.6, 40.0, 0.5}, {0.0, 30.0, 0.5}}, 0, 1}, kRate);
        reference.Restart();
        for (int32_t t = 0; t < 200; ++t)
            ASSERT_NEAR(out[size_t(t)], reference.Tick(), 1e-5) << t;
    }
    // A copy of the group's settings keeps what came from the inputs.
    group.SetStage(0, 1.0f, 5.0f, 0.5f, BEnvelopeZQ3::kAllParts);
    group.SetStage(2, 0.0f, 70.0f, 0.5f, BEnvelopeZQ3::kAllParts);
    // Stage 0's time and stage 1's level are driven by inputs and stay as they were; stage 2 has
    // no input and takes the group's new 70 ms.
    voice.CopyState(group);
    EXPECT_FLOAT_EQ(voice.stages[0].time, 0.04f);
    EXPECT_FLOAT_EQ(voice.stages[1].level, 0.6f);
    EXPECT_FLOAT_EQ(voice.stages[2].time, 0.07f);

    // Non-finite inputs play as the shortest time and the lowest level.
    const float nan = kNaN;
    voice.timeInputs[0] = &nan;
    voice.levelInputs[1] = &nan;
    // The restart inside Run reads the inputs, so the fields checked below already hold the
    // replaced values.
    for (const float v : Run(voice, 100, 50))
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_FLOAT_EQ(voice.stages[0].time, 0.001f);
    EXPECT_FLOAT_EQ(voice.stages[1].level, 1e-12f);
}

TEST_F(MultiStageEnvelope, CreationAndTheBlocksSettingsAtTheTempo)
{
    for (const int32_t n : {1, 7, 16}) {
        BModuleSlot slot;
        CreateEnvelopeModulator(slot, BParEnv::kZQ3, n);
        auto* envelope = dynamic_cast<BEnvelopeZQ3*>(slot.object);
        ASSERT_NE(envelope, nullptr) << n;
        EXPECT_EQ(envelope->GetTargetCount(), n);
        EXPECT_EQ(envelope->kind, BEnvelopeBase::kZQ3);
        EXPECT_EQ(envelope->refreshMask, 1);
        EXPECT_EQ(envelope->capabilityFlags, BContMod::kEnvelopeInputs | BContMod::kShareable | BContMod::kMultiStage);
        EXPECT_FALSE(envelope->IsOutputConstant());
        slot.Release();
    }
    // Target counts from 1 to 16 are accepted; on either side of that the slot stays empty and
    // needs no release.
    for (const int32_t n : {0, 17}) {
        BModuleSlot slot;
        CreateEnvelopeModulator(slot, BParEnv::kZQ3, n);
        EXPECT_EQ(slot.object, nullptr);
    }

    auto block = std::make_unique<BParInternalMod>();
    block->SetDefaults();
    block->modulatorKind = BParInternalMod::kEnvelope;
    block->env.envelopeType = BParEnv::kZQ3;
    BParEnv_ZQ3& p = block->env.zq3;
    // Stages 0 to 2 keep the block's defaults, and stage 3 is added with a negative level and a
    // time of 0 to reach both limits.
    p.lastStage = 3;
    p.levels[3] = -0.25f;
    p.times[3] = 0.0f;
    p.curves[3] = 0.2f;
    p.stageIndex = 2;  // the loop end: the sustain stage
    p.value = 0;       // the loop start
    BEnvelopeZQ3& envelope = Make({{{0.5, 10.0, 0.5}}, 0, 0});
    ApplyEnvelopeParameters(*block, envelope, 120.0f);
    EXPECT_EQ(envelope.lastIndex, 3);
    EXPECT_EQ(envelope.sustainIndex, 2);
    EXPECT_EQ(envelope.loopStartIndex, 0);
    // A level of 0 is stored as 1e-12 but -0.25 stays as it is, so the lower limit does not apply
    // to negative levels. The time of 0 becomes 0.001 s.
    const double levels[] = {1.0, 0.3, 1e-12, -0.25};
    const double seconds[] = {0.25, 0.8, 1.25, 0.001};
    const double curves[] = {0.125, 0.9, 0.7, 0.2};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(envelope.stages[i].level, float(levels[i])) << i;
        EXPECT_FLOAT_EQ(envelope.stages[i].time, float(seconds[i])) << i;
        // The stored curve is the base that CurveBase derives from the block's value, not the
        // value itself. The tolerance is relative to the size of that base.
        EXPECT_NEAR(envelope.stages[i].curve, multi_stage_reference::CurveBase(curves[i]),
                    1e-6 * multi_stage_reference::CurveBase(curves[i]))
            << i;
    }
    // Synced, a time is a count of the grid's note value: 2 quarters at 120
    // beats per minute are 1 s.
    p.gridSync.synced = true;
    p.times[1] = 2.0f;
    // Switching to sync takes effect when the block is applied again. 2 x 60 / 120 = 1 s, where
    // the unsynced reading of the same value would be 2 ms.
    ApplyEnvelopeParameters(*block, envelope, 120.0f);
    EXPECT_FLOAT_EQ(envelope.stages[1].time, 1.0f);
}

} // namespace multi_stage_test

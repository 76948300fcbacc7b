// The zone envelope playing a zone's drawn envelope along the play position.

#include "ModulationTestSupport.h"

#include "engine/modulation/BZEnvMod.h"
#include "engine/patch/BZoneLevelEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

namespace {

// Holds one zone's point data and one envelope that reads it through a plain pointer. The two are
// connected only by SetPoints or by the test itself, so a test can also run the envelope without
// data.
class ZoneEnvelope : public modulation_test::PoolTest {
protected:
    void TearDown() override
    {
        data.Reset();  // the points go back before the pools do
        PoolTest::TearDown();
    }
    // May be called again within a test to replace the points. A failed ASSERT_TRUE returns from
    // this helper only: the envelope is then not connected here, and the calling test carries on.
    void SetPoints(std::initializer_list<BZoneEnvPoint> points)
    {
        std::vector<BZoneEnvPoint> list(points);
        ASSERT_TRUE(data.SetPoints(list.data(), static_cast<int32_t>(list.size())));
        envelope.envelope = &data;
    }
    // Plays `samples` samples from where the envelope stands; the values
    // written, one per 32 samples.
    std::vector<float> Play(int32_t samples)
    {
        // There is more room than needed, 12 slots for the 10 values of 320 samples, so a surplus
        // value would show up in the size.
        std::vector<float> values(static_cast<size_t>(samples / 32 + 2), kUntouched);
        envelope.renderLength = samples;
        envelope.Render(values.data(), static_cast<int32_t>(values.size()));
        // Trimming from the back makes the size equal the number of values written; an empty
        // result means that Render wrote nothing.
        while (!values.empty() && values.back() == kUntouched)
            values.pop_back();
        return values;
    }

    // Must stay outside the range of the points used here, or a real value at the end would be
    // trimmed as unwritten.
    static constexpr float kUntouched = -123.0f;
    BZoneLevelEnv data;
    BZEnvModWithTargets<1> envelope;
};

// The curve formula with the envelope's own exponential.
float Curved(float a, float b, float curve, float x)
{
    const float d = b - a;
    // The sign is turned for falling segments so that a positive curve sags below the straight
    // line in both directions. With a curve of 0.25, k is 4 and a rise from 0 to 1 has reached
    // only about 0.12 halfway.
    float k = 16.0f * curve;
    if (d < 0.0f)
        k = -k;
    // FastExp is only close to the true exponential, so std::exp here would miss the tight
    // tolerances of the tests.
    const float base = BZEnvMod::FastExp(std::fabs(16.0f * curve));
    // Between -0.01 and 0.01 the segment counts as straight; base - 1 would be close to 0 there,
    // and a curve of 0 would divide 0 by 0.
    if (k > 0.01f)
        return a + d * (BZEnvMod::FastExp(k * x) - 1.0f) / (base - 1.0f);
    if (k < -0.01f)
        return a + d * (1.0f - (BZEnvMod::FastExp((x - 1.0f) * k) - 1.0f) / (base - 1.0f));
    return a + d * x;
}

TEST_F(ZoneEnvelope, WithoutPointsOrSegmentTheOutputIsLeftAsItIs)
{
    envelope.playRate = 1.0f;
    EXPECT_TRUE(Play(320).empty());  // no data at all
    EXPECT_FALSE(envelope.IsFinished());
    EXPECT_FALSE(envelope.GetEnvelopeFlag());

    envelope.envelope = &data;  // data without points
    envelope.ClearRetrigger(0);
    EXPECT_TRUE(Play(320).empty());
    EXPECT_TRUE(envelope.IsOutputConstant());
    EXPECT_EQ(envelope.GetConstantOutput(), 0.0f);

    SetPoints({{0, 0.5f, 0.0f}, {1000, 1.0f, 0.0f}});
    envelope.ClearRetrigger(0);
    // Set after ClearRetrigger, which looks up a segment itself and would overwrite the -1.
    envelope.segment = -1;
    EXPECT_TRUE(Play(320).empty());
    EXPECT_TRUE(envelope.IsOutputConstant());
    EXPECT_TRUE(envelope.GetEnvelopeFlag());
}

TEST_F(ZoneEnvelope, EveryPositionFallsInOneSegment)
{
    SetPoints({{100, 0.0f, 0.0f}, {200, 1.0f, 0.0f}, {400, 0.5f, 0.0f}});
    struct Case {
        int32_t current;
        int32_t position;
        int32_t found;
    };
    // A segment includes its first position and excludes its end: 199 is in segment 0, 200 in
    // segment 1. The first segment also takes everything before its point, and the last everything
    // after. The current segment is only where the search starts, so -1 and 7, which are no
    // segments, still lead to the right one.
    const Case cases[] = {
        {0, -50, 0}, {0, 99, 0},  {0, 100, 0}, {0, 199, 0},  {0, 200, 1},  {0, 399, 1},
        {0, 400, 2}, {1, 9999, 2}, {2, 150, 0}, {2, 250, 1}, {-1, 300, 1}, {7, 300, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " " << c.position);
        envelope.segment = c.current;
        EXPECT_EQ(envelope.FindSegment(c.position), c.found);
    }
    EXPECT_FALSE(envelope.IsInSegment(-1, 150));
    EXPECT_FALSE(envelope.IsInSegment(3, 150));
    EXPECT_TRUE(envelope.IsInSegment(0, -1000));
    EXPECT_FALSE(envelope.IsInSegment(1, 99));

    // A point whose successor lies before it (written past the point
    // store, which keeps them in order) covers the span between them.
    SetPoints({{100, 0.0f, 0.0f}, {400, 1.0f, 0.0f}, {500, 0.5f, 0.0f}});
    data.points[2].position = 200;
    EXPECT_TRUE(envelope.IsInSegment(1, 250));
    EXPECT_FALSE(envelope.IsInSegment(1, 450));
    // 300 also lies between points 0 and 1, at 100 and 400, but the current segment is kept as
    // long as it covers the position.
    envelope.segment = 1;
    EXPECT_EQ(envelope.FindSegment(300), 1);
}

TEST_F(ZoneEnvelope, TriggerStartsAtTheOffsetOrBackFromTheReverseLength)
{
    SetPoints({{0, 0.0f, 0.0f}, {500, 1.0f, 0.5f}, {900, 0.0f, 0.0f}});
    // Leftovers of an earlier note, which the trigger has to clear.
    envelope.released = true;
    envelope.countdown = 9;
    envelope.stateCopied = 1;
    envelope.ClearRetrigger(200);
    EXPECT_EQ(envelope.position, 200);
    EXPECT_EQ(envelope.segment, 0);
    EXPECT_FALSE(envelope.released);
    EXPECT_EQ(envelope.countdown, 0);
    EXPECT_EQ(envelope.stateCopied, 0);

    // With a reverse length the offset counts back from it: 1000 - 200 = 800, in the segment from
    // 500 to 900. Its curve of 0.5 gives the exponent 16 * 0.5 = 8. SetPosition mirrors in the
    // same way, so 50 becomes 950, past the last point.
    envelope.SetReverseLength(1000);
    envelope.ClearRetrigger(200);
    EXPECT_EQ(envelope.position, 800);
    EXPECT_EQ(envelope.segment, 1);
    EXPECT_FLOAT_EQ(envelope.curveBase, BZEnvMod::FastExp(8.0f));

    envelope.fraction = 0.5f;
    envelope.SetPosition(50);
    EXPECT_EQ(envelope.position, 950);
    EXPECT_EQ(envelope.fraction, 0.0f);
    EXPECT_EQ(envelope.segment, 2);
    EXPECT_TRUE(envelope.segmentChanged);
}

TEST_F(ZoneEnvelope, SegmentsAreDrawnStraightOrCurved)
{
    struct Case {
        float from;
        float to;
        float curve;
    };
    // The 0.0005 curve gives an exponent of 0.008, still within the straight range. The falling
    // cases go below zero to cover a change of sign.
    const Case cases[] = {
        {0.0f, 1.0f, 0.0f},  {0.0f, 1.0f, 0.0005f}, {0.0f, 1.0f, 0.25f},
        {0.0f, 1.0f, -0.25f}, {1.0f, -0.5f, 0.25f},  {1.0f, -0.5f, -0.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " " << c.to << " " << c.curve);
        SetPoints({{0, c.from, c.curve}, {3200, c.to, 0.0f}});
        envelope.playRate = 1.0f;
        envelope.ClearRetrigger(0);
        const std::vector<float> values = Play(3200);
        // Each value belongs to the start of its 32 samples, so value j lies at j / 100 of the
        // segment. The last one is at 0.99, and the end point itself is reached by the position
        // but not written.
        ASSERT_EQ(values.size(), 100u);
        for (size_t j = 0; j < values.size(); ++j)
            ASSERT_NEAR(values[j], Curved(c.from, c.to, c.curve, static_cast<float>(j) / 100.0f), 1e-6f) << j;
        EXPECT_EQ(values[0], c.from);
        EXPECT_EQ(envelope.position, 3200);
    }
    // A curve of 0 is a straight line.
    SetPoints({{0, 0.0f, 0.0f}, {3200, 1.0f, 0.0f}});
    envelope.ClearRetrigger(0);
    const std::vector<float> line = Play(320);
    for (size_t j = 0; j < line.size(); ++j)
        EXPECT_FLOAT_EQ(line[j], static_cast<float>(j) * 0.01f);
}

TEST_F(ZoneEnvelope, FastExponentialStaysCloseToTheTrueOne)
{
    // The error is checked as a ratio, because the results span many orders of magnitude; half a
    // percent is allowed.
    for (float z = -20.0f; z <= 20.0f; z += 0.37f)
        EXPECT_NEAR(BZEnvMod::FastExp(z) / std::exp(z), 1.0, 5e-3) << z;
    // Has to be exact, so that a curved segment starts precisely on its point. Far out of range
    // the result may be inaccurate but must stay finite and not negative.
    EXPECT_EQ(BZEnvMod::FastExp(0.0f), 1.0f);
    EXPECT_TRUE(std::isfinite(BZEnvMod::FastExp(1000.0f)));
    EXPECT_GE(BZEnvMod::FastExp(-1000.0f), 0.0f);
}

TEST_F(ZoneEnvelope, ReleaseJumpsToTheReleasePointWhenThereIsOne)
{
    SetPoints({{0, 0.0f, 0.0f}, {100, 1.0f, 0.0f}, {700, 0.4f, 0.0f}, {900, 0.0f, 0.0f}});
    // With four points, -1, 4 and 40 are all no valid index; 4 is the first one past the end.
    // Release then sets the flag and leaves the position alone.
    for (int16_t releasePoint : {int16_t(-1), int16_t(4), int16_t(40)}) {
        SCOPED_TRACE(releasePoint);
        data.releasePoint = releasePoint;
        envelope.ClearRetrigger(150);
        envelope.NoteOff(0);
        EXPECT_TRUE(envelope.released);
        EXPECT_EQ(envelope.position, 150);
        EXPECT_EQ(envelope.segment, 1);
    }
    data.releasePoint = 2;
    envelope.ClearRetrigger(150);
    // A leftover fraction would put the envelope slightly past the release point, so the jump has
    // to drop it.
    envelope.fraction = 0.25f;
    envelope.NoteOff(0);
    EXPECT_EQ(envelope.position, 700);
    EXPECT_EQ(envelope.fraction, 0.0f);
    EXPECT_EQ(envelope.segment, 2);
}

TEST_F(ZoneEnvelope, LoopsUntilReleasedPastTheLoop)
{
    SetPoints({{0, 0.0f, 0.0f}, {1000, 1.0f, 0.0f}, {2000, 0.0f, 0.0f}});
    data.loopOn = 1;
    data.loopStart = 0;
    data.loopLength = 1000;
    envelope.playRate = 1.0f;
    envelope.ClearRetrigger(0);
    const std::vector<float> values = Play(1600);
    // 1600 samples at rate 1 pass the loop end once, and 1600 - 1000 = 600.
    EXPECT_EQ(envelope.position, 600);
    EXPECT_EQ(envelope.segment, 0);
    EXPECT_FLOAT_EQ(values[31], 992.0f / 1000.0f);
    EXPECT_FLOAT_EQ(values[32], 24.0f / 1000.0f);  // turned back by the loop length at 1024
    EXPECT_FALSE(envelope.IsOutputConstant());
    // Without a release point the loop goes on after release, so the envelope must not report its
    // end.
    envelope.NoteOff(0);
    EXPECT_FALSE(envelope.IsFinished());

    // With a release point the loop holds only the points before it.
    data.releasePoint = 1;
    envelope.ClearRetrigger(0);
    Play(1600);
    EXPECT_EQ(envelope.position, 600);
    envelope.NoteOff(0);
    // The jump lands on point 1 at 1000, which is no longer before the release point. The loop
    // lets go, and 640 more samples lead to 1640 instead of turning back.
    EXPECT_EQ(envelope.position, 1000);
    Play(640);
    EXPECT_EQ(envelope.position, 1640);
    EXPECT_EQ(envelope.segment, 1);
}

TEST_F(ZoneEnvelope, FinishesOnceReleasedAtTheBottom)
{
    SetPoints({{0, 1.0f, 0.0f}, {100, -1.0f, 0.0f}, {200, -0.9995f, 0.0f}});
    envelope.ClearRetrigger(150);
    EXPECT_FALSE(envelope.IsFinished());  // not released
    // Position 150 is in segment 1, which runs from -1 to -0.9995. That is near enough to the
    // bottom of -1 to end the envelope although another point follows.
    envelope.NoteOff(0);
    EXPECT_TRUE(envelope.IsFinished());
    // Segment 0 starts at 1, so it still has something to play. An index past the last point
    // counts as finished, but a running loop prevents the end in any case.
    envelope.segment = 0;
    EXPECT_FALSE(envelope.IsFinished());
    envelope.segment = 3;
    EXPECT_TRUE(envelope.IsFinished());
    data.loopOn = 1;
    data.loopLength = 10;
    EXPECT_FALSE(envelope.IsFinished());
}

TEST_F(ZoneEnvelope, HeldPastTheLastPointWhileThePositionMovesOn)
{
    SetPoints({{0, 0.5f, 0.0f}, {100, 0.5005f, 0.0f}, {200, 0.8f, 0.0f}});
    // The points of this segment differ by only 0.0005, which counts as held, and the value
    // reported is that of its first point.
    envelope.ClearRetrigger(10);
    EXPECT_FALSE(envelope.IsOutputConstant());
    EXPECT_TRUE(envelope.IsOutputConstantHeld());
    EXPECT_EQ(envelope.GetConstantOutput(), 0.5f);
    envelope.SetPosition(150);
    EXPECT_FALSE(envelope.IsOutputConstantHeld());  // the segment just changed
    // Cleared by hand, so that the next check depends on the two point values alone.
    envelope.segmentChanged = false;
    EXPECT_FALSE(envelope.IsOutputConstantHeld());  // 0.5005 to 0.8
    envelope.SetPosition(300);
    envelope.segmentChanged = false;
    // The value holds, but the envelope still renders: its position must
    // follow the voice for points added later.
    EXPECT_FALSE(envelope.IsOutputConstant());
    EXPECT_TRUE(envelope.IsOutputConstantHeld());
    EXPECT_EQ(envelope.GetConstantOutput(), 0.8f);

    // An edit is taken up at the next render.
    data.MarkChanged();
    EXPECT_FALSE(envelope.IsOutputConstant());
    // Written directly, so the segment still says 2. Only the pending edit makes the render look
    // it up again and find segment 0.
    envelope.position = 50;
    Play(32);
    EXPECT_EQ(envelope.segment, 0);
}

// A curve bent while two voices of the zone play within one segment reaches
// both: the one that renders first leaves the change for the other.
TEST_F(ZoneEnvelope, ACurveEditReachesEveryVoiceOfTheZone)
{
    SetPoints({{0, 0.0f, 0.0f}, {1000, 1.0f, 0.0f}});
    BZEnvModWithTargets<1> second;
    second.envelope = &data;
    for (BZEnvMod* voice : {static_cast<BZEnvMod*>(&envelope), static_cast<BZEnvMod*>(&second)})
        voice->playRate = 1.0f;
    envelope.ClearRetrigger(100);
    second.ClearRetrigger(400);
    // Writing to a point directly tells the envelopes nothing; MarkChanged has to follow. Neither
    // voice changes its segment here, so the edit is the only reason to work out the curve again.
    data.points[0].curve = 0.3f;
    data.MarkChanged();
    for (BZEnvMod* voice : {static_cast<BZEnvMod*>(&envelope), static_cast<BZEnvMod*>(&second)}) {
        // Taken before Render, which moves the position on. The voices stand at 0.1 and 0.4 of the
        // segment.
        const float x = static_cast<float>(voice->position) / 1000.0f;
        float value = kUntouched;
        voice->renderLength = 32;
        voice->Render(&value, 1);
        EXPECT_FLOAT_EQ(value, Curved(0.0f, 1.0f, 0.3f, x)) << "at " << x;
    }
}

TEST_F(ZoneEnvelope, RateBufferScalesEachPeriodsAdvance)
{
    SetPoints({{0, 0.0f, 0.0f}, {10000, 1.0f, 0.0f}});
    // One factor for each 32 samples, multiplied with the play rate: 32 * 2 * 1 = 64, then 192,
    // then 32. The values are taken before each advance, at 0, 64 and 256.
    const float factors[3] = {1.0f, 3.0f, 0.5f};
    envelope.playRate = 2.0f;
    envelope.rateBuffer = factors;
    envelope.ClearRetrigger(0);
    const std::vector<float> values = Play(96);
    EXPECT_EQ(envelope.position, 64 + 192 + 32);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_FLOAT_EQ(values[1], 64.0f / 10000.0f);
    EXPECT_FLOAT_EQ(values[2], 256.0f / 10000.0f);
}

TEST_F(ZoneEnvelope, NeverWritesPastTheRoomGiven)
{
    SetPoints({{0, 0.0f, 0.0f}, {10000, 1.0f, 0.0f}});
    envelope.playRate = 1.0f;
    envelope.ClearRetrigger(0);
    float values[6] = {kUntouched, kUntouched, kUntouched, kUntouched, kUntouched, kUntouched};
    // 320 samples would give ten values, but there is room for four. The writing stops there while
    // the position still moves the full 320, so the envelope keeps in step with the voice.
    envelope.renderLength = 320;
    envelope.Render(values, 4);
    EXPECT_NE(values[3], kUntouched);
    EXPECT_EQ(values[4], kUntouched);
    EXPECT_EQ(envelope.position, 320);
}

} // namespace

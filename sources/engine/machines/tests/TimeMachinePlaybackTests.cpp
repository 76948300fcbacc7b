// The time machines' grain playback, driven through their render entries with
// a voice that plays a WAV file the test writes: the grid and segment
// schedulers at slow and fast speeds, the cross-fade, resuming mid-grain,
// the grain-size scale, loops and bad tables.

#include "TempFolder.h"
#include "engine/machines/BGrainMachine.h"
#include "engine/machines/tests/MachineRenderTest.h"
#include "engine/patch/BSample.h"
#include "engine/patch/SliceTable.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/units/BRenderThreadArea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using sample_signals::Signal;

// At this rate 44.1 frames make a millisecond, which is why the tests ask for a grain of 100
// frames as 100.0f / 44.1f ms.
constexpr float kTmRate = 44100.0f;

// Every frame of the first 4000 tells its own position (exact in 16 bits).
Signal TmRampSignal(int64_t frames)
{
    // The values run from -0.25 up to 3999 / 8192 - 0.25, about 0.238, so the marker 9 that Render
    // fills in can't be mistaken for material. Past frame 4000 the ramp starts again: in a longer
    // signal frames 0 and 4000 hold the same value.
    Signal s(1, std::vector<float>(size_t(frames)));
    for (int64_t f = 0; f < frames; ++f)
        s[0][size_t(f)] = float(f % 4000) / 8192.0f - 0.25f;
    return s;
}

// Inverse of the ramp: -0.25 + 1000 / 8192 gives 1000 again. Rounding to the nearest frame absorbs
// small float errors, and the result is the position modulo 4000.
int32_t TmRampFrame(float value)
{
    return int32_t(std::lrint((double(value) + 0.25) * 8192.0));
}

// Strengths may be shorter than positions, or left out: the markers without one get strength 0.
SliceTable TmMarkers(const std::vector<int32_t>& positions, int32_t length, const std::vector<float>& strengths = {})
{
    std::vector<SliceTable::Entry> entries;
    for (size_t i = 0; i < positions.size(); ++i) {
        const float strength = i < strengths.size() ? strengths[i] : 0.0f;
        entries.push_back({positions[i], float(positions[i]), SliceTable::StrengthBits(strength)});
    }
    return SliceTable(std::move(entries), uint32_t(length));
}

// The length gets a marker of its own only when it is a multiple of the step: 120 into 3960 ends
// on 3960, while 64 into 4000 ends on 3968.
SliceTable TmEvenMarkers(int32_t step, int32_t length)
{
    std::vector<int32_t> positions;
    for (int32_t p = 0; p <= length; p += step)
        positions.push_back(p);
    return TmMarkers(positions, length);
}

// The S-curve the time machine fades with, as the fade gain g gives it.
double TmSCurve(double g)
{
    // Two cubic halves meet at 0.5 for g = 0.5; g = 0.25 gives 0.5 * 0.5^3 = 0.0625 and g = 0.75
    // gives 0.9375. The max calls hold the curve at 0 and 1 for a g outside that range.
    const double x = 2.0 * g;
    return x > 1.0 ? 1.0 - 0.5 * std::pow(std::max(2.0 - x, 0.0), 3.0) : 0.5 * std::pow(std::max(x, 0.0), 3.0);
}

enum class TmVariant { kDirect, kResampled, kModulated };

// Drives a machine the way a voice would and collects channel 0. Start must come before Render or
// GrainStarts, and both of these pick up loopStart and loopEnd at each call, so a test sets its
// loop before rendering.
class TimeMachinePlayback : public MachineRenderTest {
public:
    BSample& Load(const Signal& signal) { return LoadWav(signal, int32_t(kTmRate)); }

    // The machine bound to the sample and table as a voice start binds it.
    void Start(BGrainMachine& machine, BSample& sample, const SliceTable& table, float speed, double from = 0.0)
    {
        BindVoice(sample);
        machine.SetValue(kTmRate);
        machine.SetSpeed(speed);
        // The machine gets the table's address, so the table has to outlive the rendering.
        machine.sliceTable = &table;
        machine.StartNote(from);
    }

    // `frames` of channel 0 in calls of `block`, as the voice render calls:
    // loop wrapped cleared and the loop set before each. Frames a call left
    // unwritten keep the marker 9.
    std::vector<float> Render(BGrainMachine& machine, int32_t frames, int32_t block,
                              TmVariant variant = TmVariant::kDirect, float ratio = 1.0f, int32_t* wraps = nullptr)
    {
        // The result is shorter than `frames` when the machine finishes early: the call that
        // finished is still appended whole, with its unwritten markers, and then the loop stops.
        std::vector<float> out;
        float* outputs[BRenderThreadArea::kChannels];
        for (int32_t c = 0; c < BRenderThreadArea::kChannels; ++c)
            outputs[c] = area->channels[c];
        for (int32_t done = 0; done < frames; done += block) {
            // The last call takes what remains, for example 254 frames when 2900 are played in
            // blocks of 441. A block must fit the area's channels and, for kModulated, the pitch
            // buffer.
            const int32_t n = std::min(block, frames - done);
            std::fill(area->channels[0], area->channels[0] + n, 9.0f);
            machine.loopWrapped = 0;
            machine.loopStart = loopStart;
            machine.loopEnd = loopEnd;
            int32_t left = n;
            switch (variant) {
            case TmVariant::kDirect:
                machine.RenderDirect(*area, voice, outputs, left);
                break;
            case TmVariant::kResampled:
                machine.RenderResampled(*area, voice, outputs, ratio, left);
                break;
            case TmVariant::kModulated:
                // The sine runs on the absolute output frame, done + i, so the pitch curve between
                // 0.75 and 1.25 is the same whatever the block size. Were it to restart with each
                // block, runs with different blocks could not be compared.
                for (int32_t i = 0; i < n; ++i)
                    pitch[size_t(i)] = 1.0f + 0.25f * float(std::sin(0.003 * double(done + i)));
                machine.RenderModulated(*area, voice, outputs, pitch.data(), ratio, left);
                break;
            }
            // Counts calls that wrapped, not wraps: two wraps within one call add only one. Keep
            // the block shorter than the loop where the exact number matters.
            if (wraps != nullptr && machine.loopWrapped != 0)
                ++*wraps;
            out.insert(out.end(), area->channels[0], area->channels[0] + n);
            if (machine.finished != 0)
                break;
        }
        return out;
    }

    // The start of each grain scheduled while `frames` frames play, one call
    // per frame.
    std::vector<int32_t> GrainStarts(BGrainMachine& machine, int32_t frames)
    {
        std::vector<int32_t> starts;
        for (int32_t i = 0; i < frames && machine.finished == 0; ++i) {
            const double before = machine.grainFramesLeft[0];
            const int32_t at = machine.grainPosition[0];
            Render(machine, 1, 1);
            // A new grain shows in either of two ways. After a jump the position is not the old
            // one plus one; at speed 1 the next grain carries on at the following frame, so there
            // only the rise in frames left gives it away. One frame of the grain has been played
            // by then, hence the - 1.
            if (machine.grainFramesLeft[0] > before || machine.grainPosition[0] != at + 1)
                starts.push_back(machine.grainPosition[0] - 1);
        }
        return starts;
    }

    std::vector<float> pitch = std::vector<float>(BRenderThreadArea::kFrames);
    // -1 in both bounds means no loop.
    int32_t loopStart = -1;
    int32_t loopEnd = -1;
};

TEST_F(TimeMachinePlayback, GridRepeatsCellsAtHalfSpeedSkipsThemAtDoubleAndPlaysOnAtOne)
{
    BSample& sample = Load(TmRampSignal(4000));
    const SliceTable table = TmEvenMarkers(100, 4000);
    struct Case {
        float speed;
        std::vector<int32_t> starts;
    };
    // 600 frames hold six grains of 100. At speed 0.5 they begin at times 0, 50, 100, 150, 200 and
    // 250, and each plays the cell its time falls in: 0, 0, 100, 100, 200, 200. At speed 2.0 the
    // time moves 200 per grain, so every other cell is left out.
    for (const Case& c : {Case{1.0f, {0, 100, 200, 300, 400, 500}}, Case{0.5f, {0, 0, 100, 100, 200, 200}},
                          Case{2.0f, {0, 200, 400, 600, 800, 1000}}}) {
        SCOPED_TRACE(c.speed);
        BTimeMachine machine;
        machine.SetValue(kTmRate);
        machine.SetGrainLength(100.0f / 44.1f);
        // Makes sure that the division by 44.1 in float did not lose a frame, since all the
        // expected starts rest on exactly 100.
        ASSERT_EQ(machine.grainLength, 100);
        machine.fadeFactor = 0.5f;
        Start(machine, sample, table, c.speed);
        EXPECT_EQ(GrainStarts(machine, 600), c.starts);
        // The time position moved by the speed per output frame.
        EXPECT_NEAR(machine.GetPosition(), 600.0 * c.speed, 1e-3);
    }
}

TEST_F(TimeMachinePlayback, GridCrossfadesOverFadeFactorTimesGrainLengthAndNeverUnderTheFirstGrain)
{
    const Signal signal = TmRampSignal(4000);
    BSample& sample = Load(signal);
    const std::vector<float>& s = signal[0];
    // A step of 64 does not divide the grain length, so markers and grid cells fall on different
    // frames and a grain started on the wrong one shows.
    const SliceTable table = TmEvenMarkers(64, 4000);
    for (const float fade : {0.5f, 0.25f}) {
        SCOPED_TRACE(fade);
        BTimeMachine machine;
        machine.SetValue(kTmRate);
        machine.SetGrainLength(100.0f / 44.1f);
        machine.fadeFactor = fade;
        // The start grain sits on marker 192, the grid's first cell at 200:
        // were the first grain mixed, 192's material would show.
        Start(machine, sample, table, 0.5f, 200.0);
        const std::vector<float> out = Render(machine, 400, 400);
        ASSERT_EQ(out.size(), 400u);
        // Compared exactly, not within a tolerance: any mixing under the first grain, however
        // slight, fails here.
        for (int32_t i = 0; i < 100; ++i)
            ASSERT_EQ(out[size_t(i)], s[size_t(200 + i)]) << i;
        // Cell 200 again from output frame 100 on, over the first grain's
        // continuation from 300: mixed for fade x 100 frames, then pure.
        const int32_t fadeFrames = int32_t(fade * 100.0f);
        for (int32_t i = 0; i < 100; ++i) {
            const double a = s[size_t(200 + i)];
            const double b = s[size_t(300 + i)];
            // The new grain enters at weight 0, so output frame 100 is still purely frame 300;
            // halfway through the fade, at i = 25 of 50, both weigh 0.5. The two sources lie 100 /
            // 8192, about 0.012, apart, far more than the tolerance.
            const double w = i < fadeFrames ? TmSCurve(double(i) / fadeFrames) : 1.0;
            EXPECT_NEAR(out[size_t(100 + i)], w * a + (1.0 - w) * b, 2e-6) << i;
        }
    }
}

TEST_F(TimeMachinePlayback, BothMachinesPlayTheSampleUnchangedAtSpeedOneAndRatioOne)
{
    const Signal signal = TmRampSignal(3000);
    BSample& sample = Load(signal);
    // Uneven segments, so that the second machine's grains change length while the first one's
    // stay at 132 frames. At speed 1 a new grain begins where the old one would go on, so even a
    // full-length fade mixes equal frames and gives back the sample.
    const SliceTable table = TmMarkers({0, 90, 200, 280, 410, 700, 1000, 1500, 2200, 3000}, 3000);
    BTimeMachine tm;
    tm.SetValue(kTmRate);
    tm.SetGrainLength(3.0f);
    tm.fadeFactor = 1.0f;
    BTimeMachine2 tm2;
    // The casts give the braced list one element type; with two different pointer types the loop
    // would not compile.
    for (BGrainMachine* machine : {static_cast<BGrainMachine*>(&tm), static_cast<BGrainMachine*>(&tm2)}) {
        Start(*machine, sample, table, 1.0f);
        // Stops 100 frames short of the sample's end, so the end of playback plays no part here.
        const std::vector<float> out = Render(*machine, 2900, 441);
        ASSERT_EQ(out.size(), 2900u);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(out[i], signal[0][i], 1e-6) << i;
    }
}

TEST_F(TimeMachinePlayback, SegmentsPlayTwiceAtHalfSpeedAndEveryOtherIsSkippedAtDouble)
{
    BSample& sample = Load(TmRampSignal(4000));
    const SliceTable table = TmEvenMarkers(120, 3960);
    struct Case {
        float speed;
        std::vector<int32_t> starts;
    };
    // 720 output frames make six segments of 120. At half speed the time is 0, 60, 120, 180, 240
    // and 300 as they begin, so each segment comes twice; at double speed it moves 240 per
    // segment.
    for (const Case& c : {Case{0.5f, {0, 0, 120, 120, 240, 240}}, Case{2.0f, {0, 240, 480, 720, 960, 1200}}}) {
        SCOPED_TRACE(c.speed);
        BTimeMachine2 machine;
        Start(machine, sample, table, c.speed);
        EXPECT_EQ(GrainStarts(machine, 720), c.starts);
    }
    // The high-quality time machine keeps to whole segments too.
    BTimeMachine hq;
    hq.SetValue(kTmRate);
    // The grain length is set to 100 on purpose: a grid scheduler would start at 100, 200 and so
    // on, which are not multiples of the 120-frame segments.
    hq.SetGrainLength(100.0f / 44.1f);
    hq.hiQuality = 1;
    Start(hq, sample, table, 1.0f);
    for (const int32_t start : GrainStarts(hq, 720))
        EXPECT_EQ(start % 120, 0) << start;
}

TEST_F(TimeMachinePlayback, MarkerSearchOnBetweenAndPastMarkers)
{
    const SliceTable table = TmMarkers({0, 100, 200, 300}, 400);
    struct Case {
        int32_t position;
        int32_t hint;
        bool floorOnly;
        bool loop;
        int32_t segment;
    };
    BTimeMachine2 machine;
    // The search is called directly, with no voice bound and no note started; it works here from
    // the table and the loop bounds alone.
    machine.sliceTable = &table;
    // Without floorOnly the nearer marker wins and a tie goes down: 150 gives 1, 151 gives 2. With
    // floorOnly a position on a marker belongs to the segment before it, so 100 gives 0. Rounding
    // up stops short of the last marker: 299 gives 2. A hint beyond the position, as for 0 and 50
    // with hint 3, must not hold the search there, and -20 ends on the first segment.
    for (const Case c : {Case{100, 0, true, false, 0}, Case{100, 0, false, false, 1}, Case{150, 0, false, false, 1},
                         Case{151, 0, false, false, 2}, Case{151, 0, true, false, 1}, Case{0, 3, false, false, 0},
                         Case{50, 3, true, false, 0}, Case{299, 0, false, false, 2}, Case{350, 0, false, false, 3},
                         Case{350, 0, false, true, 0}, Case{400, 0, false, true, 3}, Case{-20, 2, false, false, 0}}) {
        machine.loopStart = c.loop ? 0 : -1;
        machine.loopEnd = c.loop ? 300 : -1;
        EXPECT_EQ(machine.FindMarker(c.position, c.hint, c.floorOnly), c.segment)
            << c.position << " hint " << c.hint << " floor " << c.floorOnly << " loop " << c.loop;
    }
}

TEST_F(TimeMachinePlayback, ACallEndingMidGrainResumesIt)
{
    const Signal signal = TmRampSignal(6000);
    BSample& sample = Load(signal);
    // The table mixes long segments with one of only 10 frames, 600 to 610, and has three
    // strengths above the default threshold of 0.7, so that calls also end inside very short
    // grains and inside transients.
    const SliceTable table = TmMarkers({0, 130, 250, 390, 600, 610, 900, 1300, 1800, 2500, 3300, 4200, 6000}, 6000,
                                       {0, 0, 0, 0.9f, 0, 0, 0.8f, 0, 0, 0, 0.95f, 0, 0});
    for (const TmVariant variant : {TmVariant::kDirect, TmVariant::kResampled, TmVariant::kModulated}) {
        for (const bool hq : {false, true}) {
            BTimeMachine tm;
            tm.SetValue(kTmRate);
            tm.SetGrainLength(7.0f);
            tm.fadeFactor = 0.6f;
            tm.fadeFollowsPitch = 1;
            tm.hiQuality = hq ? 1 : 0;
            BTimeMachine2 tm2;
            for (BGrainMachine* machine : {static_cast<BGrainMachine*>(&tm), static_cast<BGrainMachine*>(&tm2)}) {
                // The outer loop varies only the first machine's hiQuality; the second would just
                // repeat the same run.
                if (machine == &tm2 && hq)
                    continue;
                Start(*machine, sample, table, 0.7f);
                // The reference run, in blocks of 1000. The ratio matters to the resampled and
                // modulated variants only, as RenderDirect takes none.
                const std::vector<float> whole = Render(*machine, 3000, 1000, variant, 1.5f);
                for (const int32_t block : {1, 17, 100, 441}) {
                    SCOPED_TRACE(testing::Message() << "variant " << int(variant) << " hq " << hq << " block "
                                                    << block << (machine == &tm ? " tm" : " tm2"));
                    // The same object is restarted after having played, so state that a start
                    // fails to reset would also show as a difference.
                    Start(*machine, sample, table, 0.7f);
                    const std::vector<float> pieces = Render(*machine, 3000, block, variant, 1.5f);
                    ASSERT_EQ(pieces.size(), whole.size());
                    for (size_t i = 0; i < whole.size(); ++i)
                        // The interpolating reader may round a frame differently when
                        // read alone; a restarted or shifted grain is far off.
                        ASSERT_NEAR(pieces[i], whole[i], variant == TmVariant::kDirect ? 0.0 : 1e-6) << i;
                }
            }
        }
    }
}

TEST_F(TimeMachinePlayback, GrainSizeModulationMovesTheLengthOnTheLogScale)
{
    // The minimum is the natural log of 0.3 and the range is ln(100 / 0.3), so the scale spans 0.3
    // ms to 100 ms and a modulation of 1 would cover all of it.
    EXPECT_DOUBLE_EQ(gGrainLengthLogMin, -1.2039727645895069);
    EXPECT_NEAR(gGrainLengthLogRange, 5.809142929278869, 1e-12);
    // The scale's top is 100 ms within a frame.
    EXPECT_NEAR(std::exp(gGrainLengthLogRange + gGrainLengthLogMin) * 0.001 * kTmRate, 4410.0, 1.0);
    BSample& sample = Load(TmRampSignal(6000));
    const SliceTable table = TmEvenMarkers(100, 6000);
    struct Case {
        float modulation;
        int32_t frames;
    };
    const double setting = std::log(441.0 / (0.001 * kTmRate));
    // Expected length for a setting of 10 ms, which sits at about 0.604 on the scale. Adding 0.25
    // multiplies it by e^(0.25 * 5.809), about 4.27, which gives 1884 frames; taking 0.25 away
    // gives 103. The sum is clamped to the scale, so 5.0 ends up where 1.0 does.
    const auto scaled = [&](double v) {
        const double e = std::clamp((setting - gGrainLengthLogMin) / gGrainLengthLogRange + v, 0.0, 1.0);
        return std::max(16, int32_t(std::exp(e * gGrainLengthLogRange + gGrainLengthLogMin) * 0.001 * kTmRate));
    };
    // 0.0005 by the formula would give 442 frames, yet 441 is expected: so small a change leaves
    // the length alone. At -1.0 the scale's bottom, 0.3 ms, is 13 frames, and the minimum of 16
    // takes over.
    for (const Case c : {Case{0.0f, 441}, Case{0.0005f, 441}, Case{0.25f, scaled(0.25)}, Case{-0.25f, scaled(-0.25)},
                         Case{1.0f, scaled(1.0)}, Case{5.0f, scaled(1.0)}, Case{-1.0f, 16}}) {
        SCOPED_TRACE(c.modulation);
        BTimeMachine machine;
        machine.SetValue(kTmRate);
        machine.SetGrainLength(10.0f);
        ASSERT_EQ(machine.grainLength, 441);
        // Through the render: the buffer's value for the segment's start.
        const std::vector<float> sizes(BRenderThreadArea::kControlValues, c.modulation);
        machine.grainSizeModulation = sizes.data();
        Start(machine, sample, table, 1.0f);
        Render(machine, 1, 1);
        // One frame has been rendered, so the length chosen for the grain is one more than what is
        // left.
        EXPECT_EQ(machine.grainFramesLeft[0], double(c.frames - 1));
    }
}

TEST_F(TimeMachinePlayback, GrainLengthSettingAndCopies)
{
    BTimeMachine machine;
    machine.SetValue(kTmRate);
    struct Case {
        float ms;
        int32_t frames;
    };
    // 1 ms is 44.1 frames, cut to 44. 0.1 and 0.3 ms fall under the minimum of 16, 250 ms is held
    // to the scale's top of 4410, and NaN also ends at the minimum.
    for (const Case c : {Case{0.1f, 16}, Case{0.3f, 16}, Case{1.0f, 44}, Case{250.0f, 4410},
                         Case{std::numeric_limits<float>::quiet_NaN(), 16}}) {
        // A stale value is planted before each call, so that the zero expected below can only come
        // from SetGrainLength.
        machine.lastGrainSizeModulation = 0.5f;
        machine.SetGrainLength(c.ms);
        EXPECT_EQ(machine.grainLength, c.frames) << c.ms;
        EXPECT_EQ(machine.modulatedGrainLength, c.frames) << c.ms;
        EXPECT_EQ(machine.lastGrainSizeModulation, 0.0f);
    }
    // A copy of the same grain length keeps the target's modulation cache.
    BTimeMachine target;
    target.SetValue(kTmRate);
    target.SetGrainLength(250.0f);
    target.lastGrainSizeModulation = 0.3f;
    // 777 is a length no setting here produces, so it shows whether CopyState kept the cache or
    // overwrote it. Both machines are at 4410 for the first copy; the second brings 882 and has to
    // replace the cached length and clear the modulation.
    target.modulatedGrainLength = 777;
    machine.SetGrainLength(250.0f);
    target.CopyState(machine);
    EXPECT_EQ(target.modulatedGrainLength, 777);
    machine.SetGrainLength(20.0f);
    target.CopyState(machine);
    EXPECT_EQ(target.grainLength, 882);
    EXPECT_EQ(target.modulatedGrainLength, 882);
    EXPECT_EQ(target.lastGrainSizeModulation, 0.0f);

    BTimeMachine2 tm2;
    EXPECT_EQ(tm2.transientCopy, 1);
    EXPECT_EQ(tm2.transientSize, 1000);
    EXPECT_EQ(tm2.transientThreshold, 0.7f);
    // The segment machine holds its speed at 0.01 or more, even for NaN. The grid machine lets the
    // speed fall to 0 instead, as the next test expects.
    for (const double speed : {0.0, -1.0, 0.005, std::nan("")}) {
        tm2.SetSpeed(speed);
        EXPECT_EQ(tm2.speed, 0.01f) << speed;
    }
}

TEST_F(TimeMachinePlayback, SpeedTakesPitchRatioAndTheModulationExponent)
{
    BTimeMachine machine;
    machine.SetValue(kTmRate);
    machine.SetSpeed(0.5);
    machine.SetPitchRatio(48000.0 / 44100.0);
    // The factor is 4 to the power of the exponent: 1.0 gives 4. Frame 32 reads the second value,
    // as the buffer holds one per 32 frames, and -7 is limited to -1.5, which gives 4^-1.5 =
    // 0.125.
    const float buffer[2] = {1.0f, -7.0f};
    machine.speedModulation = buffer;
    machine.TakeSpeedExponent(0);
    EXPECT_FLOAT_EQ(machine.GetSpeed(), float(0.5 * 48000.0 / 44100.0 * 4.0));
    machine.TakeSpeedExponent(32);
    EXPECT_EQ(machine.speedExponent, -1.5f);
    EXPECT_FLOAT_EQ(machine.GetSpeed(), float(0.5 * 48000.0 / 44100.0 * 0.125));
    // Without a buffer the exponent taken earlier must not linger: the factor goes back to 1.
    machine.speedModulation = nullptr;
    machine.TakeSpeedExponent(0);
    EXPECT_FLOAT_EQ(machine.GetSpeed(), float(0.5 * 48000.0 / 44100.0));
    for (const double bad : {std::nan(""), -2.0}) {
        machine.SetSpeed(bad);
        EXPECT_EQ(machine.GetSpeed(), 0.0f) << bad;
    }
}

TEST_F(TimeMachinePlayback, ALoopFoldsTheTimePositionBackAndPlaysOn)
{
    BSample& sample = Load(TmRampSignal(4000));
    const SliceTable table = TmEvenMarkers(100, 4000);
    loopStart = 1000;
    loopEnd = 1600;
    BTimeMachine tm;
    tm.SetValue(kTmRate);
    tm.SetGrainLength(100.0f / 44.1f);
    BTimeMachine2 tm2;
    for (BGrainMachine* machine : {static_cast<BGrainMachine*>(&tm), static_cast<BGrainMachine*>(&tm2)}) {
        Start(*machine, sample, table, 1.0f, 1000.0);
        int32_t wraps = 0;
        const std::vector<float> out = Render(*machine, 6000, 441, TmVariant::kDirect, 1.0f, &wraps);
        ASSERT_EQ(out.size(), 6000u);
        EXPECT_EQ(machine->finished, 0);
        // The loop is 600 frames long, so at speed 1 the time wraps after 600, 1200 and so on up
        // to 5400 output frames: nine times. The tenth would fall on frame 6000, where the
        // rendering ends. With blocks of 441 no call can hold two wraps.
        EXPECT_EQ(wraps, 9);
        for (const float v : out) {
            ASSERT_GE(TmRampFrame(v), 1000);
            // A grain may sound on past the loop end, so the bound leaves room for one grain or
            // segment of 100 frames after 1600. An unwritten 9 would decode to 75776 and fail
            // here.
            ASSERT_LT(TmRampFrame(v), 1700);
        }
    }
}

TEST_F(TimeMachinePlayback, TheEndFinishesTheMachineAndLeavesTheRestUnwritten)
{
    BSample& sample = Load(TmRampSignal(1000));
    const SliceTable table = TmEvenMarkers(100, 1000);
    BTimeMachine tm;
    tm.SetValue(kTmRate);
    tm.SetGrainLength(100.0f / 44.1f);
    BTimeMachine2 tm2;
    for (BGrainMachine* machine : {static_cast<BGrainMachine*>(&tm), static_cast<BGrainMachine*>(&tm2)}) {
        Start(*machine, sample, table, 1.0f);
        // A single call reaches past the end, so the machine has to stop inside it, after frame
        // 999, and leave the last 24 frames alone.
        const std::vector<float> out = Render(*machine, 1024, 1024);
        EXPECT_EQ(machine->finished, 1);
        // Tests both directions at once: no marker is left before frame 1000 and nothing is
        // written from there on.
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i] == 9.0f, i >= 1000) << i;
    }
}

TEST_F(TimeMachinePlayback, BadTablesSpeedsAndTinySamplesNeitherHangNorReadOutside)
{
    BSample& sample = Load(TmRampSignal(800));
    BSample& tiny = Load(TmRampSignal(3));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        BSample* sample;
        SliceTable table;
    };
    const std::vector<Case> cases = {
        {"duplicates", &sample, TmMarkers({0, 100, 100, 100, 300, 300, 500, 800, 800}, 800, {0, 1, 1, 1, 0, 1, 0, 1, 1})},
        {"all one marker", &sample, TmMarkers({200, 200, 200}, 800, {1, 1, 1})},
        {"one entry", &sample, TmMarkers({0}, 800)},
        {"empty", &sample, SliceTable()},
        {"beyond the sample", &sample, TmMarkers({0, 5000, 90000}, 90000)},
        {"tiny", &tiny, TmMarkers({0, 1, 3}, 3, {1, 1, 1})},
        {"tiny, longer table", &tiny, TmMarkers({0, 2, 50}, 50)},
    };
    for (const Case& c : cases) {
        for (const float speed : {0.0f, nan, 0.3f, 1.0f, 4.0f}) {
            for (const bool loop : {false, true}) {
                loopStart = loop ? 0 : -1;
                loopEnd = loop ? 150 : -1;
                BTimeMachine tm;
                tm.SetValue(kTmRate);
                tm.SetGrainLength(1.0f);
                tm.fadeFactor = 0.5f;
                BTimeMachine hq;
                hq.SetValue(kTmRate);
                hq.SetGrainLength(1.0f);
                hq.hiQuality = 1;
                BTimeMachine2 tm2;
                // A transient size of zero meets the tables' strengths of 1, so the transient
                // length has to come out usable even then.
                tm2.transientSize = 0;
                for (BGrainMachine* machine : {static_cast<BGrainMachine*>(&tm), static_cast<BGrainMachine*>(&hq),
                                               static_cast<BGrainMachine*>(&tm2)}) {
                    SCOPED_TRACE(testing::Message() << c.name << " speed " << speed << " loop " << loop << " machine "
                                                    << (machine == &tm ? "tm" : machine == &hq ? "hq" : "tm2"));
                    Start(*machine, *c.sample, c.table, speed);
                    const std::vector<float> out = Render(*machine, 3000, 100, TmVariant::kResampled, 1.3f);
                    // A single marker bounds no segment. Such a table ends playback in the first
                    // call, which is why just one block of 100 comes back.
                    if (c.table.size() < 2) {
                        EXPECT_EQ(machine->finished, 1);
                        EXPECT_EQ(out.size(), 100u);
                    }
                    for (const float v : out)
                        ASSERT_TRUE(std::isfinite(v));
                    // A NaN speed must not get into the time position, where it would stay for all
                    // later frames.
                    ASSERT_TRUE(std::isfinite(machine->GetPosition()));
                    EXPECT_GE(machine->grainPosition[0], 0);
                    EXPECT_LE(machine->grainPosition[0], std::max(c.table.GetLength(), 1) + 2);
                }
            }
        }
    }
    loopStart = loopEnd = -1;
}

TEST_F(TimeMachinePlayback, TransientsArePlayedWholeAndTheirLeadInThrough)
{
    BSample& sample = Load(TmRampSignal(4000));
    // A transient at 1200 in segments of 100.
    std::vector<int32_t> positions;
    std::vector<float> strengths;
    for (int32_t p = 0; p <= 3000; p += 100) {
        positions.push_back(p);
        strengths.push_back(p == 1200 ? 0.9f : 0.1f);
    }
    const SliceTable table = TmMarkers(positions, 3000, strengths);
    BTimeMachine2 machine;
    machine.transientSize = 450;
    Start(machine, sample, table, 0.5f);
    // Up to the transient size, cut at the next marker boundary beyond it.
    EXPECT_EQ(machine.GetTransientGrainLength(12), 500);
    EXPECT_EQ(machine.GetTransientGrainLength(11), 100);
    machine.transientCopy = 0;
    EXPECT_FALSE(machine.IsTransient(12));
    // Switched back on before rendering; with it off, segment 12 would be repeated like the
    // others.
    machine.transientCopy = 1;

    // At half speed every segment plays twice, but the transient and the
    // 200 frames leading into it play once, in one piece.
    const std::vector<float> out = Render(machine, 3000, 441);
    const Signal ramp = TmRampSignal(4000);
    const std::vector<float>& s = ramp[0];
    // Counts the places where the output holds this stretch of the sample frame for frame. The
    // ramp differs at every frame, so one playing of it matches at one offset only.
    const auto runs = [&](int32_t from, int32_t length) {
        int32_t found = 0;
        for (size_t i = 0; i + size_t(length) <= out.size(); ++i)
            if (std::equal(out.begin() + long(i), out.begin() + long(i) + length, s.begin() + from))
                ++found;
        return found;
    };
    // The first check finds the lead-in from 1100 and the transient up to 1700 unbroken. The
    // second looks for a short piece inside the transient, which would also reveal a repeat that
    // is cut off early or starts on its own.
    EXPECT_EQ(runs(1100, 600), 1);
    EXPECT_EQ(runs(1210, 50), 1);
}

} // namespace

// The two converter models heard through their render entries: pitch from
// the clock and the reader, the clock's range, the S1200's output filters
// and reconstruction filter, the MP60's level, the end of the sample inside
// a call, and calls of any length playing alike.

#include "engine/machines/tests/VintageMachineFixture.h"

#include <cmath>
#include <limits>

namespace {

namespace vt = vintage_test;

// The filters' constants as sections (b, a) for the golden responses.
const std::vector<vt::Section> kSp1200Input = {
    {{1, -0.63545704, 0.9990361}, {1, -1.3615886, 0.9479744}},
    {{1, -1.1256616, 1.0002230}, {1, -1.3496534, 0.81353265}},
    {{1, -0.8927596, 1.0003253}, {1, -1.4142247, 0.6307457}},
    {{1, 1}, {1, -0.7223894}},
};
const std::vector<vt::Section> kSp1200Reconstruction = {
    {{0.018067108, 0.046637315, 0.08319678, 0.09716846, 0.08319678, 0.046637315, 0.018067108},
     {1, -2.1981416, 3.277194, -2.952179, 1.832268, -0.6932547, 0.1316344}},
};
const std::vector<vt::Section> kMpc60Input = {
    {{1, -0.281414866, 0.811038613}, {1, -0.749325335, 0.68763572}},
    {{1, 0.0895688459, 0.54539299}, {1, -0.975014627, 0.337810099}},
    {{1, 2.36959529}, {1, -0.514748096, 0.930681288}},
    {{1, 1.83696651}, {1, 0.605756938}},
    {{1, -0.832279623}, {1, -0.0441877469}},
    {{1, 0.674675167}, {1}},
};
const std::vector<vt::Section> kMpc60Reconstruction = {
    {{1, 1.64301491, 0.787041545}, {1, 1.68950641, 0.904690504}},
    {{1, -0.0557262748, 0.00160257076}, {1, 0.691566825, 0.336920917}},
    {{1, 0.117632382}, {1, -0.402364343, 0.218526095}},
    {{1, 2.05787325}, {1, -0.0446448401, 0.00134661421}},
    {{1, -0.563114703}, {1, -0.631354988}},
    {{1, 0.581867099}, {1, -0.581395864}},
    {{1, 0.140307307}, {1}},
};

// The S1200 output filter of a setting (2 to 5) from its table.
std::vector<vt::Section> Sp1200OutputFilter(int setting, double& gain)
{
    static const double kTables[4][6] = {
        {0.0005686027, 1.32910299, 1.52137613, 0.750250041, -0.668941736, -0.735754311},
        {0.00137065188, 1.14968622, 1.38225329, 0.70128715, -0.624305665, -0.691622972},
        {0.00305978325, 0.924293518, 1.2313441, 0.643873453, -0.578170538, -0.651819229},
        {0.00522407377, 0.778760195, 1.11106336, 0.581677914, -0.556316912, -0.625008106},
    };
    const double* t = kTables[setting - 2];
    gain = t[0];
    return {{{1, 2.00052595, 1.00052667}, {1, -t[1], -t[4]}},
            {{1, 1.99862385, 0.998624504}, {1, -t[2], -t[5]}},
            {{1, 1.00085032}, {1, -t[3]}}};
}

TEST(VintageClockFactor, TakesWhatTheClockCanAndSnapsToOne)
{
    const struct {
        float pitch;
        float clock;
    } cases[] = {
        {1.0f, 1.0f},       {1.00005f, 1.0f},   {0.99995f, 1.0f},  {1.0002f, 1.0002f},
        {0.5f, 0.5f},       {0.25f, 0.5f},      {0.0f, 0.5f},      {-3.0f, 0.5f},
        {1.4983099699020386f, 1.4983099699020386f},                {2.0f, 1.4983099699020386f},
        {std::numeric_limits<float>::quiet_NaN(), 0.5f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BVintageMachine::ClockFactor(c.pitch), c.clock) << c.pitch;
}

class VintageMachine : public vt::VintageMachineTest {};

// A 440 Hz sine comes out at the note's pitch whether the clock takes all of
// it, part of it (beyond the clock's range) or none, at the native and at
// other engine rates.
TEST_F(VintageMachine, PitchFollowsTheRatio)
{
    BSample& sample = Load(vt::Sine(3 * 44100, 440.0, 44100.0), 44100);
    for (int kind = 0; kind < 2; ++kind)
        for (float engineRate : {44100.0f, 48000.0f})
            for (double semitones : {0.0, 7.0, 12.0, 19.0, -12.0, -19.0, 3.0}) {
                BSP1200 s1200;
                BMPC60 mp60;
                BVintageMachine& machine = kind == 0 ? static_cast<BVintageMachine&>(s1200) : mp60;
                Start(machine, sample, engineRate);
                const double factor = std::exp2(semitones / 12.0);
                const float ratio = float(44100.0 / engineRate * factor);
                const std::vector<float> out = Render(machine, ratio, 20000, 441);
                const double expected = 440.0 * factor;
                SCOPED_TRACE(testing::Message() << (kind == 0 ? "S1200" : "MP60") << " at " << engineRate << " Hz, "
                                                << semitones << " semitones");
                EXPECT_NEAR(vt::ZeroCrossingFrequency(out, 2000, engineRate), expected, expected * 0.001);
                EXPECT_GT(vt::ToneLevelDb(out, 4000, 8192, expected, engineRate), -10.0);
            }
}

// At a pitch factor of 1.00005 the clock runs at 1 and the reader takes the
// rest: the play position still moves by the whole factor.
TEST_F(VintageMachine, ReaderTakesWhatTheClockLeaves)
{
    BSample& sample = Load(vt::Sine(3 * 44100, 440.0, 44100.0), 44100);
    for (double factor : {1.0, 1.00005, 2.0, 0.25}) {
        BSP1200 s1200;
        BMPC60 mp60;
        for (BVintageMachine* machine : {static_cast<BVintageMachine*>(&s1200), static_cast<BVintageMachine*>(&mp60)}) {
            Start(*machine, sample, 44100.0f);
            Render(*machine, float(factor), 44100, 441);
            EXPECT_NEAR(machine->GetPosition(), 44100.0 * factor, 3.0) << factor;
            EXPECT_EQ(voice.position, machine->position);
        }
    }
}

// Settings 2 to 5 are four distinct low-passes: against setting 1, the level
// at 12 kHz moves by the output filter's response; 1 kHz stays put.
TEST_F(VintageMachine, S1200FilterSettingsShapeTheTop)
{
    const double rate = 48000.0;
    BSample& high = Load(vt::Sine(int64_t(rate), 12000.0, rate), int32_t(rate));
    BSample& low = Load(vt::Sine(int64_t(rate), 1000.0, rate), int32_t(rate));
    double level[6][2] = {};
    for (int setting = 1; setting <= 5; ++setting)
        for (int tone = 0; tone < 2; ++tone) {
            BSP1200 machine;
            machine.SetFilterSetting(setting);
            Start(machine, tone == 0 ? high : low, float(rate));
            const std::vector<float> out = Render(machine, 1.0f, 24000, 1000);
            level[setting][tone] = vt::ToneLevelDb(out, 4000, 16384, tone == 0 ? 12000.0 : 1000.0, rate);
        }
    for (int setting = 2; setting <= 5; ++setting) {
        double gain = 0.0;
        const std::vector<vt::Section> sections = Sp1200OutputFilter(setting, gain);
        const double response = vt::CascadeDb(sections, gain, 12000.0, 104000.0);
        EXPECT_NEAR(level[setting][0] - level[1][0], response, 0.5) << setting;
        EXPECT_NEAR(level[setting][1], level[1][1], 0.3) << setting;
    }
    // Setting 1 leaves the input and reconstruction filters alone at 1 kHz.
    const double chain = vt::CascadeDb(kSp1200Input, -0.0071456917, 1000.0, 104000.0) +
                         vt::CascadeDb(kSp1200Reconstruction, 1.0, 1000.0, 104000.0);
    EXPECT_NEAR(level[1][1], 20.0 * std::log10(0.5) + chain, 0.3);
}

// Below 104 kHz the reconstruction filter takes out the hold's image of a
// 5 kHz tone at 31 kHz; at 104 kHz and above it is skipped and the image stays.
TEST_F(VintageMachine, S1200ReconstructionFilterOnlyBelow104kHz)
{
    for (float rate : {96000.0f, 104000.0f, 192000.0f}) {
        BSample& sample = Load(vt::Sine(int64_t(rate / 2), 5000.0, rate), int32_t(rate));
        BSP1200 machine;
        Start(machine, sample, rate);
        const std::vector<float> out = Render(machine, 1.0f, 40000, 1000);
        const double image = vt::ToneLevelDb(out, 8000, 16384, 31000.0, rate) - vt::ToneLevelDb(out, 8000, 16384, 5000.0, rate);
        if (rate < 104000.0f)
            EXPECT_LT(image, -50.0) << rate;
        else
            EXPECT_GT(image, -30.0) << rate;
    }
}

// The MP60's interpolated output carries 0.8 at any rate but 44.1 kHz; its
// level otherwise is its two filters' gain.
TEST_F(VintageMachine, Mpc60LevelOffTheNativeRate)
{
    const double filters = vt::CascadeDb(kMpc60Input, -0.0143042998, 1000.0, 88200.0) +
                           vt::CascadeDb(kMpc60Reconstruction, 0.863762081, 1000.0, 44100.0);
    for (float rate : {44100.0f, 48000.0f, 44101.0f, 96000.0f}) {
        BSample& sample = Load(vt::Sine(int64_t(rate), 1000.0, rate), int32_t(rate));
        BMPC60 machine;
        Start(machine, sample, rate);
        const std::vector<float> out = Render(machine, 1.0f, 30000, 1000);
        const double expected = 20.0 * std::log10(0.5) + filters + (rate == 44100.0f ? 0.0 : 20.0 * std::log10(0.8));
        EXPECT_NEAR(vt::ToneLevelDb(out, 4000, 16384, 1000.0, rate), expected, 0.2) << rate;
    }
}

// An end inside a call: the frames after it are reported silent (also when
// the end falls in a later chunk of a long call), the end flag only past the
// end position or at it without a loop.
TEST_F(VintageMachine, EndInsideACallReportsTheSilentFrames)
{
    BSample& sample = Load(vt::Sine(3000, 440.0, 44100.0), 44100);
    const struct {
        const char* name;
        double start;
        int32_t loopStart;
        int32_t loopEnd;
        int32_t frames;
        int32_t silent;
        bool atEnd;
    } cases[] = {
        {"before the end", 2900, -1, -1, 32, 0, false},
        {"end without a loop", 2980, -1, -1, 32, 12, true},
        {"end in a later chunk", 2700, -1, -1, 1000, 700, true},
        {"loop end first", 2400, 100, 2450, 100, 50, false},
        {"loop end at the end", 2950, 100, 3000, 100, 50, false},
    };
    for (const auto& c : cases)
        for (int kind = 0; kind < 2; ++kind) {
            BSP1200 s1200;
            BMPC60 mp60;
            BVintageMachine& machine = kind == 0 ? static_cast<BVintageMachine&>(s1200) : mp60;
            Start(machine, sample, 44100.0f, c.start);
            machine.loopStart = c.loopStart;
            machine.loopEnd = c.loopEnd;
            int32_t silent = -1;
            const std::vector<float> out = Render(machine, 1.0f, c.frames, c.frames, &silent);
            SCOPED_TRACE(testing::Message() << c.name << ", " << (kind == 0 ? "S1200" : "MP60"));
            EXPECT_NEAR(silent, c.silent, 1);
            EXPECT_EQ(machine.IsAtEnd(), c.atEnd);
            EXPECT_EQ(machine.finished != 0, c.atEnd);
        }
}

// Calls of 1, 17, 33, 100 and 441 frames give exactly what one call gives,
// at the clock's own rate and with both clock and reader at work.
TEST_F(VintageMachine, CallLengthsPlayAlike)
{
    BSample& sample = Load(vt::Sine(44100, 440.0, 44100.0), 44100);
    for (float ratio : {1.0f, 1.3f, 0.7f, 1.9f})
        for (int kind = 0; kind < 2; ++kind) {
            const auto play = [&](int32_t block) {
                BSP1200 s1200;
                BMPC60 mp60;
                s1200.SetFilterSetting(3);
                BVintageMachine& machine = kind == 0 ? static_cast<BVintageMachine&>(s1200) : mp60;
                Start(machine, sample, 48000.0f, 10.25);
                return Render(machine, ratio, 1000, block);
            };
            const std::vector<float> whole = play(1000);
            for (int32_t block : {1, 17, 33, 100, 441})
                EXPECT_EQ(play(block), whole) << (kind == 0 ? "S1200" : "MP60") << " ratio " << ratio << " block "
                                              << block;
        }
}

// A per-frame pitch buffer bends the note: a constant buffer of 1.5 plays
// a fifth up, like the ratio itself would.
TEST_F(VintageMachine, PitchBufferScalesTheRatio)
{
    BSample& sample = Load(vt::Sine(3 * 44100, 440.0, 44100.0), 44100);
    const std::vector<float> fifth(32, 1.5f);
    for (int kind = 0; kind < 2; ++kind) {
        BSP1200 s1200;
        BMPC60 mp60;
        BVintageMachine& machine = kind == 0 ? static_cast<BVintageMachine&>(s1200) : mp60;
        Start(machine, sample, 44100.0f);
        const std::vector<float> out = Render(machine, 1.0f, 20000, 32, nullptr, fifth.data());
        EXPECT_NEAR(vt::ZeroCrossingFrequency(out, 2000, 44100.0), 660.0, 0.66) << kind;
    }
}

}  // namespace

namespace {

// A new note starts from cleared filters and rings, as a fresh machine
// would; a move back to a loop start keeps their history.
TEST_F(VintageMachine, NoteStartClearsTheConverterAndAMoveKeepsIt)
{
    BSample& sample = Load(vt::Sine(44100, 440.0, 44100.0), 44100);
    for (int kind = 0; kind < 2; ++kind) {
        BSP1200 playedS1200, freshS1200;
        BMPC60 playedMp60, freshMp60;
        BVintageMachine& played = kind == 0 ? static_cast<BVintageMachine&>(playedS1200) : playedMp60;
        BVintageMachine& fresh = kind == 0 ? static_cast<BVintageMachine&>(freshS1200) : freshMp60;
        Start(fresh, sample, 48000.0f, 500.0);
        const std::vector<float> expected = Render(fresh, 1.2f, 300, 100);
        Start(played, sample, 48000.0f);
        Render(played, 1.2f, 2000, 441);
        played.StartNote(500.0);
        EXPECT_EQ(Render(played, 1.2f, 300, 100), expected) << kind;
        Render(played, 1.2f, 2000, 441);
        played.SetPosition(500.0);
        EXPECT_NE(Render(played, 1.2f, 300, 100), expected) << kind;
    }
}

}  // namespace

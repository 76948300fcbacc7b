// The modulated filter through the host loop: the six responses measured
// with sines, the right LFO's phase offset, the sweep range at the ends of
// the cutoff, and type changes that fade, queue and replace the queued one.

#include "ModulationCoreRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace modulation_test {
namespace {

using OV::DSP::ModulatedFilter;

constexpr float kFilterRate = 44100.0f;

std::unique_ptr<ModulatedFilter> MakeFilter(std::initializer_list<std::pair<uint32_t, float>> values)
{
    auto core = std::make_unique<ModulatedFilter>();
    core->init();
    core->setSampleRate(kFilterRate, core_test::kControlBlock);
    VoiceFilter(*core);
    for (auto [index, value] : values)
        core->setParameter(index, value);
    core->reset();
    core->resume();
    return core;
}

// The level in dB of a sine through the filter, after it settled.
double GainDb(std::initializer_list<std::pair<uint32_t, float>> values, double hz)
{
    auto core = MakeFilter(values);
    Channels audio = Sine(kFilterRate, 8820, hz, 0.5f);
    Render(*core, audio, 441);
    return Db(Rms(audio[0], 4410, 8820) / (0.5 / std::sqrt(2.0)));
}

TEST(ModulatedFilter, EachTypeGivesItsResponse)
{
    // No sweep, cutoff note 75 (622.3 Hz), damping 1.4.
    struct TypeCase {
        float control;
        double low, centre, high; // dB at 100 Hz, 622.3 Hz, 5 kHz; above 0: at most that far below 0 dB
    };
    const double kBelow = -15.0;
    const TypeCase cases[] = {
        {0.5f / 6.0f, 0.0, 99.0, kBelow},   // low
        {1.5f / 6.0f, kBelow, 99.0, 0.0},   // high
        {2.5f / 6.0f, -6.0, 0.0, -6.0},     // band, unit peak
        {3.5f / 6.0f, 0.0, 99.0, 0.0},      // low minus high
        {4.5f / 6.0f, 0.0, kBelow, 0.0},    // notch
        {1.0f, 0.0, 99.0, 0.0},             // high minus low: 1 selects type 5
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.control);
        const std::initializer_list<std::pair<uint32_t, float>> values = {{4, 0.0f}, {1, 0.3f}, {2, c.control}};
        const double measured[3] = {GainDb(values, 100.0), GainDb(values, 622.25), GainDb(values, 5000.0)};
        const double expected[3] = {c.low, c.centre, c.high};
        for (int32_t k = 0; k < 3; ++k) {
            if (expected[k] == 99.0)
                continue;
            if (expected[k] < 0.0)
                EXPECT_LT(measured[k], expected[k]) << k;
            else
                EXPECT_NEAR(measured[k], 0.0, 1.0) << k;
        }
    }
    auto top = MakeFilter({{2, 1.0f}});
    Channels tick = Chord(kFilterRate, 64);
    Render(*top, tick, 64);
    EXPECT_EQ(top->type(), 5);
}

// Frame of the loudest 441-frame window of a channel in [from, to).
std::size_t LoudestWindow(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    std::size_t best = from;
    double level = -1.0;
    for (std::size_t w = from; w + 441 <= to; w += 147) {
        const double r = Rms(x, w, w + 441);
        if (r > level) {
            level = r;
            best = w;
        }
    }
    return best;
}

TEST(ModulatedFilter, TheRightLfoRunsUpToHalfACycleAhead)
{
    // A low-pass swept at 1 Hz over a 2 kHz sine: the level follows the cutoff.
    const std::initializer_list<std::pair<uint32_t, float>> sweep = {{2, 0.0f}, {3, 0.5f}, {4, 0.6f}};
    auto inPhase = MakeFilter(sweep);
    inPhase->setParameter(6, 0.0f);
    Channels same = Sine(kFilterRate, 88200, 2000.0, 0.5f);
    Render(*inPhase, same, 17);
    EXPECT_TRUE(same[0] == same[1]);

    auto ahead = MakeFilter(sweep);
    ahead->setParameter(6, 1.0f);
    Channels apart = Sine(kFilterRate, 88200, 2000.0, 0.5f);
    Render(*ahead, apart, 17);
    const double left = double(LoudestWindow(apart[0], 44100, 88200));
    const double right = double(LoudestWindow(apart[1], 44100, 88200));
    double offset = std::fmod(std::fabs(left - right), 44100.0);
    offset = std::min(offset, 44100.0 - offset);
    EXPECT_NEAR(offset, 22050.0, 441.0);
}

TEST(ModulatedFilter, AtEitherEndOfTheCutoffTheLfoHasNoRange)
{
    for (float cutoff : {0.0f, 1.0f}) {
        SCOPED_TRACE(cutoff);
        auto swept = MakeFilter({{0, cutoff}, {4, 1.0f}, {3, 1.0f}});
        auto still = MakeFilter({{0, cutoff}, {4, 0.0f}, {3, 1.0f}});
        Channels a = Chord(kFilterRate, 8820);
        Channels b = a;
        Render(*swept, a, 33);
        Render(*still, b, 33);
        EXPECT_TRUE(a == b);
    }
}

TEST(ModulatedFilter, ATypeChangeFadesAndOneDuringTheFadeWaitsAndCanBeReplaced)
{
    // 40 ms of 32-frame blocks at 44.1 kHz.
    constexpr int32_t kFadeBlocks = 55;
    auto render = [&](float type, bool change, std::vector<int32_t>* types) {
        auto core = MakeFilter({{2, type}});
        Channels audio = Chord(kFilterRate, 22050);
        core_test::CoreHostLoop host;
        for (int32_t at = 0, block = 0; at < 22050; at += core_test::kControlBlock, ++block) {
            if (change && block == 64)
                core->setParameter(2, 1.5f / 6.0f);
            if (change && block == 74)
                core->setParameter(2, 2.5f / 6.0f);
            if (change && block == 84)
                core->setParameter(2, 4.5f / 6.0f);
            host.render(*core, audio, at, std::min(core_test::kControlBlock, 22050 - at));
            if (types && block >= 64)
                types->push_back(core->type());
        }
        return audio;
    };
    std::vector<int32_t> types;
    const Channels changed = render(0.0f, true, &types);
    // Low until the first fade ends, then high, then the notch that replaced
    // the band-pass in the queue; the band-pass never sounds alone.
    const auto high = std::find(types.begin(), types.end(), 1);
    const auto notch = std::find(types.begin(), types.end(), 4);
    ASSERT_NE(high, types.end());
    ASSERT_NE(notch, types.end());
    EXPECT_NEAR(high - types.begin(), kFadeBlocks, 1);
    EXPECT_NEAR(notch - high, kFadeBlocks, 1);
    EXPECT_EQ(std::find(types.begin(), types.end(), 2), types.end());
    double reference = 0.0;
    for (float type : {0.0f, 1.5f / 6.0f, 4.5f / 6.0f})
        reference = std::max(reference, LargestSecondDifference(render(type, false, nullptr)[0], 2205, 22050));
    EXPECT_LT(LargestSecondDifference(changed[0], 2205, 22050), 1.3 * reference);
}

} // namespace
} // namespace modulation_test

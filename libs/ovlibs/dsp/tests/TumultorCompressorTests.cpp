// The Tumultor compressor measured through the host loop: its static curve
// against the detector and gain-curve formulas in double precision at three
// rates, the gain ceiling, the clipper, mid/side and linked operation, the
// metered gain reduction, the macros at the ends of their tables and a table
// of bad input.

#include "CoreHostLoop.h"
#include "dsp/SplineCurve.h"
#include "dsp/Tumultor_CompXT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <vector>

namespace {

using OV::DSP::CSL::Tumultor_CompXT;
using OV::DSP::CSL::TumultorStrip;
using Channels = std::vector<std::vector<float>>;

constexpr double kTumultorPi = 3.14159265358979323846;

// Prepared as the engine does; dual mono unless told otherwise. Suspended
// (fresh), so every value stands at its target from the first sample.
std::unique_ptr<Tumultor_CompXT> preparedCompressor(float rate, float stereoMode = 0.5f)
{
    // Order matters to callers: nothing here resumes the core. A test that calls resume() itself
    // has later writes to parameter 12 start a crossfade, while the tests that read steady gains
    // stay suspended.
    auto core = std::make_unique<Tumultor_CompXT>();
    core->init();
    core->setSampleRate(rate, core_test::kControlBlock);
    // Only the first element names std::pair. The loop's element type is deduced from it, and the
    // plain braces after it are converted to that type, so the first one must stay spelled out.
    for (const auto& [index, value] : {std::pair{42, 0.1f}, {43, 0.1f}, {7, 0.0f}, {8, 1.0f}, {9, 0.0f}, {46, 0.0f},
                                       {48, 0.0f}, {51, 0.0f}, {54, 0.0f}, {22, 1.0f}})
        core->setParameter(static_cast<uint32_t>(index), value);
    // Parameter 11 picks the stereo mode: 0.0 is mid/side, 0.5 dual mono and 1.0 linked, as the
    // tests below use it.
    core->setParameter(11, stereoMode);
    return core;
}

Channels sineChannels(int32_t frames, double amplitude, double frequency, float rate, int32_t count = 4)
{
    // Rows 0 and 1 carry the signal and the rows after them stay at zero. The default of four
    // matches the core's default inputCount. A count below two would index past the end in the
    // loop.
    Channels channels(static_cast<size_t>(count), std::vector<float>(static_cast<size_t>(frames)));
    for (int32_t i = 0; i < frames; ++i)
        channels[0][i] = channels[1][i] = static_cast<float>(amplitude * std::sin(2.0 * kTumultorPi * frequency * i / rate));
    return channels;
}

double magnitudeAt(const OV::DSP::CSL::BiquadSection& s, double frequency)
{
    // z here stands for the one-sample delay, so it multiplies b1 and a1 directly. At 0 Hz it is 1
    // and the result reduces to (b0 + b1 + b2) / (1 + a1 + a2). The leading denominator term is
    // taken as 1, so the section must be normalised.
    const std::complex<double> z = std::polar(1.0, -2.0 * kTumultorPi * frequency / s.sampleRate);
    return std::abs((s.b0 + s.b1 * z + s.b2 * z * z) / (1.0 + s.a1 * z + s.a2 * z * z));
}

// The envelope's steady value for |sin| at unit amplitude: the level at which
// the slow rise and the slow fall balance over a period.
double envelopeOfSine(double riseCoefficient, double fallCoefficient)
{
    double low = 0.0;
    double high = 1.0;
    // The balance falls as e rises, so there is one crossing and bisection finds it. Sixty
    // halvings of the range 0 to 1 go below double resolution.
    for (int32_t iteration = 0; iteration < 60; ++iteration) {
        const double e = 0.5 * (low + high);
        double balance = 0.0;
        for (int32_t n = 0; n < 4000; ++n) {
            // Half a sine period is a full period of its absolute value, sampled at the midpoints
            // of 4000 steps.
            const double h = std::fabs(std::sin(kTumultorPi * (n + 0.5) / 4000.0));
            // Each term is one step of a one-pole follower, with the rise coefficient above the
            // envelope and the fall coefficient below it. Equal coefficients would settle at the
            // mean, 2/pi or about 0.637. With a 200 ms rise and a 300 ms fall, upward steps weigh
            // 1.5 times as much and the result is about 0.69.
            balance += (h - e) * (1.0 - (h > e ? riseCoefficient : fallCoefficient));
        }
        (balance > 0.0 ? low : high) = e;
    }
    return 0.5 * (low + high);
}

TEST(TumultorCompressor, StaticCurveFollowsTheDetectorAndGainCurveFormulas)
{
    // Knots of the expected curve: detector level after scaling on this axis, gain on the other.
    // They repeat the core's table on purpose, so a changed table in the core has to be changed
    // here as well.
    const std::array<double, 18> curveX = {0.0,           0.000172878724, 0.0003017570238, 0.0005280197163,
                                           0.0009328555286, 0.001651254336, 0.002834703123,  0.004590279235,
                                           0.006856202557, 0.009266822815, 0.01144615625,   0.01313914733,
                                           0.01447965391,  0.01567317646,  0.01691752699,   0.0185366917,
                                           0.02122926948,  1.0};
    // The gains never rise from knot to knot. The first two are equal, which makes the top a flat
    // ceiling of 0.9804082514 for the quietest levels.
    const std::array<double, 18> curveY = {0.9804082514, 0.9804082514, 0.9617860279, 0.9458599685, 0.9391754995,
                                           0.9343335947, 0.9014698612, 0.8204240159, 0.6887134071, 0.5231682651,
                                           0.3631832757, 0.2343090115, 0.1451227941, 0.08828564777,
                                           0.05355815394, 0.03298197,  0.02122926948, 0.0};
    OV::DSP::CSL::SplineCurve<18> curve;
    curve.build(curveX, curveY);
    const double frequency = 1000.0;
    for (const float rate : {44100.0f, 48000.0f, 96000.0f}) {
        auto core = preparedCompressor(rate);
        // Slowest rise and fall, so the envelope stands still over a period.
        core->setParameter(3, 1.0f);
        // These settings give a 300 ms fall (parameter 3) and a 200 ms rise (parameter 4). The
        // constants 0.3 and 0.2 below must be kept in step with them.
        core->setParameter(4, 0.0f);
        const TumultorStrip& strip = core->strips[0];
        // 1.6094 is ln 5: the distance to the target shrinks to one fifth in the stated time, not
        // to 1/e.
        const double rise = std::exp(-1.6094379124341003 / (0.2 * rate));
        const double fall = std::exp(-1.6094379124341003 / (0.3 * rate));
        const double shape = envelopeOfSine(rise, fall);
        // The sections run in series, so their magnitudes at the test frequency multiply. The key
        // high-pass belongs to the product because the envelope sees the signal after it.
        const double colour = magnitudeAt(strip.colourHighPass, frequency) * magnitudeAt(strip.colourShelf, frequency) *
                              magnitudeAt(strip.colourPeak, frequency) * magnitudeAt(strip.keyHighPass, frequency);
        // Reading the targets is valid only because the core is suspended and its smoothed values
        // already stand there.
        const double detectorGain = strip.inputGain.target * strip.preGain.target * strip.bandIn.target *
                                    strip.detectorDrive.target * colour;
        const int32_t hold = static_cast<int32_t>(1.0 * rate);
        core_test::CoreHostLoop host;
        // The same core and host run through all the levels, so each one starts from the envelope
        // the previous level left. The one-second hold is about five rise times, long enough to
        // forget it.
        for (int32_t db = -40; db <= 6; db += 2) {
            const double amplitude = std::pow(10.0, db / 20.0);
            Channels channels = sineChannels(hold, amplitude, frequency, rate);
            host.render(*core, channels, 0, hold - 1000);
            double measured = 0.0;
            // One frame per render call, so the gain can be read after every sample. Averaging
            // 1000 of them evens out the ripple the envelope keeps within each period.
            for (int32_t i = hold - 1000; i < hold; ++i) {
                host.render(*core, channels, i, 1);
                measured += core->strips[0].gainFactor / 1000.0;
            }
            // The fixed point g = curve(scale x envelope of g x level), by bisection.
            const double level = amplitude * detectorGain * shape * strip.detectorScale.target;
            double low = 0.0;
            double high = 1.0;
            for (int32_t iteration = 0; iteration < 60; ++iteration) {
                const double g = 0.5 * (low + high);
                // The detector level is limited to 1.0 before scaling, so the scale is divided out
                // for the limit and multiplied back in afterwards. The curve's result is then held
                // between 0 and kMaxGain.
                const double shaped = std::clamp(curve.evaluateClamped(std::min(g * level / strip.detectorScale.target, 1.0) *
                                                                       strip.detectorScale.target),
                                                 0.0, TumultorStrip::kMaxGain);
                (shaped > g ? low : high) = g;
            }
            const double expected = 0.5 * (low + high);
            // The ratio is taken in decibels, so the tolerance is 0.1 dB at every level and not a
            // fixed difference in gain.
            EXPECT_NEAR(20.0 * std::log10(measured / expected), 0.0, 0.1) << "rate " << rate << " level " << db;
            EXPECT_LE(measured, 0.9804082514);
        }
    }
}

TEST(TumultorCompressor, GainNeverExceedsTheCurveTopAndReductionIsMetered)
{
    const float rate = 48000.0f;
    auto core = preparedCompressor(rate);
    core->setParameter(3, 1.0f);
    core->setParameter(4, 0.0f);
    core_test::CoreHostLoop host;
    Channels silence(4, std::vector<float>(48000, 0.0f));
    host.render(*core, silence, 0, 48000);
    // Exact equality is meant: with no signal the envelope is zero and the curve returns its first
    // knot unchanged.
    EXPECT_EQ(core->strips[0].gainFactor, 0.9804082514);
    // The meter reads reduction in decades of gain, so the ceiling itself already shows about
    // 0.0086.
    EXPECT_NEAR(core->getParameter(59), -std::log10(0.9804082514), 1e-6);

    const int32_t frames = 4 * 48000;
    Channels loud = sineChannels(frames, 1.0, 1000.0, rate);
    host.render(*core, loud, 0, frames);
    const double gain = core->strips[0].gainFactor;
    // A gain under 0.9 is more than 0.9 dB of reduction. It keeps the meter check below from
    // passing with the compressor idle.
    EXPECT_LT(gain, 0.9);
    // Held long enough for the meter's 65 ms rise: it reads the gain in decades.
    EXPECT_NEAR(core->getParameter(59), -std::log10(std::max(gain, 0.1)), 0.01);
    // Both channels get the same sine in dual mono, so their separate detectors should arrive at
    // matching readings.
    EXPECT_NEAR(core->getParameter(60), core->getParameter(59), 0.01);
}

TEST(TumultorCompressor, ClipperMapsTwoToOneAndItsPiecesMeet)
{
    // From 2.0 outwards the result is exactly full scale with the sign of the input.
    EXPECT_EQ(TumultorStrip::clip(2.0f), 1.0f);
    EXPECT_EQ(TumultorStrip::clip(-4.0f), -1.0f);
    // 1.875 is where the curved piece gives way to the next one. A mismatch there would be a step
    // in the transfer curve and audible as a click.
    EXPECT_NEAR(TumultorStrip::clip(1.875f), 1.0f, 1e-4f);
    EXPECT_NEAR(TumultorStrip::clip(0.01f), 0.01f, 1e-6f);
    // The sweep looks for overshoot inside the curved piece, which checks at its ends alone would
    // miss.
    for (float v = -1.875f; v < 1.875f; v += 0.01f)
        EXPECT_LE(std::fabs(TumultorStrip::clip(v)), 1.0001f) << v;
}

TEST(TumultorCompressor, MidSideWithIdenticalInputsKeepsThemIdentical)
{
    // Each setting runs on its own core, so no envelope or filter state carries over from one to
    // the next.
    for (const float saturation : {0.0f, 0.5f, 1.0f}) {
        auto core = preparedCompressor(44100.0f, 0.0f);
        // Set before resume(), so the run starts in this mode and not in the middle of a
        // crossfade.
        core->setParameter(12, saturation);
        core->resume();
        Channels channels = sineChannels(20000, 0.8, 220.0, 44100.0f);
        core_test::CoreHostLoop host;
        host.render(*core, channels, 0, 20000);
        double power = 0.0;
        for (int32_t i = 0; i < 20000; ++i) {
            // With equal inputs the side signal is zero, so both outputs are rebuilt from the mid
            // alone and must match bit for bit. ASSERT stops at the first difference instead of
            // reporting thousands.
            ASSERT_EQ(channels[0][i], channels[1][i]) << i;
            power += double(channels[0][i]) * channels[0][i];
        }
        // Two silent outputs would also be identical, so this makes sure that sound came through.
        EXPECT_GT(power, 1.0);
        // Strip 1 carries the side signal in this mode, and its detector must not have moved at
        // all.
        EXPECT_EQ(core->strips[1].envelope, 0.0);
    }
}

// The quiet channel of a linked pair is turned down with the loud one; in
// dual mono it keeps its level, and the two meters part.
TEST(TumultorCompressor, LinkedModeGivesBothChannelsTheSmallerGain)
{
    // Index 0 holds the dual mono run and index 1 the linked run.
    double quietLevel[2] = {};
    float meters[2][2] = {};
    for (int32_t linked = 0; linked < 2; ++linked) {
        auto core = preparedCompressor(44100.0f, linked != 0 ? 1.0f : 0.5f);
        core->resume();
        Channels channels = sineChannels(88200, 1.0, 300.0, 44100.0f);
        // The second channel sits 40 dB below the first, so on its own it should get much less
        // reduction.
        for (float& x : channels[1])
            x *= 0.01f;
        core_test::CoreHostLoop host;
        host.render(*core, channels, 0, 88200);
        // Only the second half counts, after the envelopes have had a second to settle.
        for (int32_t i = 44100; i < 88200; ++i)
            quietLevel[linked] += double(channels[1][i]) * channels[1][i];
        meters[linked][0] = core->getParameter(59);
        meters[linked][1] = core->getParameter(60);
    }
    EXPECT_EQ(meters[1][0], meters[1][1]);
    // 0.05 decades is 1 dB, the least by which the loud channel's meter must lead when the
    // detectors are independent.
    EXPECT_GT(meters[0][0], meters[0][1] + 0.05f);
    // Linked, the quiet channel loses what the loud one's meter shows.
    const double drop = 10.0 * std::log10(quietLevel[1] / quietLevel[0]);
    EXPECT_LT(drop, -3.0);
    // The meters are in decades, hence the factor 20. Readings of 0.40 linked and 0.01 for the
    // quiet channel alone would predict a drop of 7.8 dB.
    EXPECT_NEAR(drop, -20.0 * (meters[1][0] - meters[0][1]), 1.5);
}

// A fresh core keeps the stored 5.0 of the rise time: the character macro
// takes it at the end of its table, not eleven rows further on.
TEST(TumultorCompressor, MacrosClampTheirPositionsToTheTables)
{
    Tumultor_CompXT core;
    core.init();
    // These are table positions and not parameter values. Parameter 4 maps 0..1 to y 0..4 and
    // parameter 44 maps 0..1 to x 0..9, so both stand at the last entry here.
    EXPECT_EQ(core.characterY, 4.0);
    EXPECT_EQ(core.characterX, 9.0);
    EXPECT_NEAR(core.getParameter(0), 0.9111111, 1e-7);
    EXPECT_NEAR(core.getParameter(1), 0.1944444, 1e-7);
    EXPECT_NEAR(core.getParameter(26), 0.53375, 1e-7);

    core.setParameter(46, 0.0f);
    core.setParameter(48, 0.0f);
    core.setParameter(44, 0.5f);  // x 4.5
    core.setParameter(4, 0.625f);  // y 2.5
    // Both positions lie halfway between entries, so linear interpolation in two directions weighs
    // the four neighbours equally: 2.2666667 / 4 = 0.5666667.
    const double expected = 0.25 * (0.4888889 + 0.5388889 + 0.6 + 0.6388889);
    EXPECT_NEAR(core.getParameter(0), expected, 1e-6);
    core.setParameter(49, 1.0f);
    core.setParameter(51, 0.0f);
    core.setParameter(12, 0.0f);  // group 2, the last pair
    EXPECT_NEAR(core.getParameter(13), 1.0, 1e-7);
    EXPECT_NEAR(core.getParameter(14), 0.2875, 1e-7);
}

TEST(TumultorCompressor, TimesFollowTheirStepsAndHoldAcrossRates)
{
    struct Row {
        float value;
        double fallMs;
        double riseMs;
    };
    // The times move in steps. At 0.33 the fall is exactly 0.5 ms, where a straight line from 0.1
    // to 3.0 ms would give about 2.0 ms.
    const Row rows[] = {{0.0f, 0.1, 200.0}, {0.5f, 3.0, 1000.0}, {1.0f, 300.0, 2400.0}, {0.33f, 0.5, 600.0}};
    for (const float rate : {44100.0f, 96000.0f}) {
        auto core = preparedCompressor(rate);
        for (const Row& row : rows) {
            core->setParameter(3, row.value);
            core->setParameter(4, row.value);
            EXPECT_EQ(core->getParameter(69), static_cast<float>(row.fallMs));
            EXPECT_EQ(core->getParameter(68), static_cast<float>(row.riseMs));
            // For example, 3 ms at 44100 Hz is 132.3 samples, which gives a coefficient of about
            // 0.98791. Strip 1 is read here to show that the settings reach the second channel
            // too.
            EXPECT_NEAR(core->strips[1].fallCoef.target, std::exp(-std::log(5.0) / (row.fallMs * 0.001 * rate)), 1e-12);
        }
    }
    auto core = preparedCompressor(44100.0f);
    core->setParameter(3, 1.0f);
    // A rate change after the parameter must recompute the coefficient. One left over from 44100
    // Hz would turn 300 ms into about 138 ms.
    core->setSampleRate(96000.0f, 32);
    EXPECT_NEAR(core->strips[0].fallCoef.target, std::exp(-std::log(5.0) / (0.3 * 96000.0)), 1e-12);
}

TEST(TumultorCompressor, InputCountsAboveSixteenAreRefusedAndFewerThanTwoReadNoKey)
{
    Tumultor_CompXT core;
    EXPECT_FALSE(core.setNumInputs(17));
    EXPECT_FALSE(core.setNumInputs(-1));
    // A refused count leaves the previous one in force, here the default.
    EXPECT_EQ(core.inputCount, 4);
    core.init();
    core.setSampleRate(44100.0f, 32);
    core.setParameter(10, 1.0f);
    core.resume();
    for (const int32_t count : {0, 1}) {
        // ASSERT and not EXPECT, because with the count still at four the core would go on to read
        // pointers that do not exist.
        ASSERT_TRUE(core.setNumInputs(count));
        // Exactly the two signal rows exist: a key read before them would leave the array.
        std::vector<float> left(32, 0.5f), right(32, 0.5f), outLeft(32), outRight(32);
        auto inputs = std::make_unique<const float*[]>(2);
        inputs[0] = left.data();
        inputs[1] = right.data();
        float* outputs[2] = {outLeft.data(), outRight.data()};
        // process() is called directly, with the 32 frames announced to setSampleRate, so that the
        // test controls the length of the pointer array itself.
        core.process(inputs.get(), outputs, 32, nullptr, 0);
        EXPECT_TRUE(std::isfinite(outLeft[31]));
    }
}

TEST(TumultorCompressor, BadInputIsRefusedOrRecoveredFrom)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const float rate : {22050.0f, 44100.0f, 384000.0f}) {
        auto core = preparedCompressor(rate);
        // The helper ignores the return value, so the call is repeated here to check that each of
        // these rates is accepted.
        ASSERT_TRUE(core->setSampleRate(rate, 32)) << rate;
        core->resume();
        // Parameter 16 reads back its stored value (its range is 0..1).
        core->setParameter(16, 0.25f);
        for (const float bad : {nan, inf, -inf})
            core->setParameter(16, bad);
        // Non-finite values are refused and leave the stored one alone, whereas the finite values
        // below are clamped to the nearer end of the range.
        EXPECT_EQ(core->getParameter(16), 0.25f);
        core->setParameter(16, 7.0f);
        EXPECT_EQ(core->getParameter(16), 1.0f);
        core->setParameter(16, -3.0f);
        EXPECT_EQ(core->getParameter(16), 0.0f);
        // 89 is the first index past the end, and 0xffffffff would become -1 in a signed
        // comparison.
        for (const uint32_t index : {89u, 1000u, 0xffffffffu}) {
            core->setParameter(index, 0.5f);
            EXPECT_EQ(core->getParameter(index), 0.0f);
        }
        // Every parameter across its range and beyond keeps the output finite.
        for (uint32_t index = 0; index < 89; ++index)
            for (const float v : {-1.0f, 0.0f, 0.37f, 1.0f, 2.0f})
                core->setParameter(index, v);
        // The sweep leaves every parameter at whatever a write of 2.0 produced. These two go back
        // to 0 before any audio is rendered.
        core->setParameter(10, 0.0f);
        core->setParameter(7, 0.0f);
        core_test::CoreHostLoop host;
        // 3e38 is finite but close to the largest float, so adding two such samples in single
        // precision overflows to infinity.
        for (const float bad : {nan, inf, -inf, 3e38f}) {
            Channels channels(4, std::vector<float>(64, bad));
            // The output of the bad block is not checked. What counts is that nothing from it
            // stays in the filters or envelopes and spoils the block after it.
            host.render(*core, channels, 0, 64);
            channels = sineChannels(256, 0.5, 440.0, rate);
            host.render(*core, channels, 0, 256);
            for (int32_t ch = 0; ch < 2; ++ch)
                for (const float y : channels[ch])
                    ASSERT_TRUE(std::isfinite(y)) << "rate " << rate << " after " << bad;
        }
        for (uint32_t index = 0; index < 89; ++index)
            ASSERT_TRUE(std::isfinite(core->getParameter(index))) << index;
    }
    Tumultor_CompXT core;
    core.init();
    EXPECT_FALSE(core.setSampleRate(0.0f, 32));
    EXPECT_FALSE(core.setSampleRate(nan, 32));
    // 384000 Hz is accepted above, so the upper limit lies between that and 768000 Hz.
    EXPECT_FALSE(core.setSampleRate(768000.0f, 32));
    EXPECT_FALSE(core.setSampleRate(44100.0f, 0));
}

TEST(TumultorCompressor, SaturationModeChangesCrossfadeWithoutAStep)
{
    const float rate = 44100.0f;
    auto core = preparedCompressor(rate);
    core->setParameter(12, 1.0f);
    core->resume();
    Channels channels = sineChannels(44100, 0.5, 110.0, rate);
    core_test::CoreHostLoop host;
    host.render(*core, channels, 0, 22050);
    // No frame is rendered between these writes, so the second and third changes arrive while a
    // crossfade is already pending. The last one asks for the mode the core started in.
    for (const float mode : {0.5f, 0.0f, 1.0f}) {
        core->setParameter(12, mode);
        EXPECT_TRUE(core->strips[0].crossfading);
    }
    host.render(*core, channels, 22050, 22050);
    // Half a second of audio must be enough for the fade to finish.
    EXPECT_FALSE(core->strips[0].crossfading);
    double largest = 0.0;
    for (int32_t i = 22051; i < 44100; ++i)
        largest = std::max(largest, std::fabs(double(channels[0][i]) - channels[0][i - 1]));
    // A 110 Hz sine at this level moves at most this much per sample, with room for the shaping.
    double typical = 0.0;
    for (int32_t i = 1; i < 22050; ++i)
        typical = std::max(typical, std::fabs(double(channels[0][i]) - channels[0][i - 1]));
    // The bound comes from the first half of the same run. The input sine itself moves at most
    // about 0.0078 per sample, so a hard switch between modes would stand out.
    EXPECT_LT(largest, 2.0 * typical);
}

} // namespace

namespace {

// Where the response to an impulse peaks, in frames after it.
int32_t impulseDelay(float saturation, float mix, float rate)
{
    auto core = preparedCompressor(rate);
    core->setParameter(12, saturation);
    core->setParameter(18, mix);
    core->resume();
    const int32_t frames = 4096;
    Channels channels(4, std::vector<float>(frames, 0.0f));
    // The small amplitude stays on the nearly linear part of the clipper, so the peak marks the
    // delay and not the shaping.
    channels[0][1000] = channels[1][1000] = 0.01f;
    core_test::CoreHostLoop host;
    host.render(*core, channels, 0, frames);
    int32_t peak = 0;
    // The strict comparison keeps the earliest of equal peaks. A silent output leaves peak at 0
    // and returns -1000, which the test cannot mistake for a delay.
    for (int32_t i = 0; i < frames; ++i)
        if (std::fabs(channels[0][i]) > std::fabs(channels[0][peak]))
            peak = i;
    return peak - 1000;
}

// The delay is fixed in frames and not in time: about 0.36 ms at 44100 Hz and 0.17 ms at 96000 Hz.
// It must be the same at both ends of the mix, because paths with different delays would cancel
// some frequencies when blended.
TEST(TumultorCompressor, AnImpulseArrivesSixteenFramesLate)
{
    for (const float rate : {44100.0f, 96000.0f})
        for (const float saturation : {0.0f, 0.5f, 1.0f})
            for (const float mix : {0.0f, 1.0f})
                EXPECT_EQ(impulseDelay(saturation, mix, rate), 16) << rate << " " << saturation << " " << mix;
}

} // namespace

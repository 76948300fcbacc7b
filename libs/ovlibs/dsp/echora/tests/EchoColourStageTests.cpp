/*
 * Checks the building blocks of the echo colour stages against values worked out by hand: the
 * matrix inverse, the shaper's weights and curve, filter coefficients, the bucket brigade's level
 * and the tape stage's settings. The helpers are tested directly, the stages by running signals
 * through them and reading their state or output. Several checks depend on what an earlier call
 * left in the same object, so their order matters.
 */
#include "dsp/echora/AntiderivativeShaper.h"
#include "dsp/echora/BucketBrigadeFilter.h"
#include "dsp/echora/BucketBrigadeStage.h"
#include "dsp/echora/ColourStageHelpers.h"
#include "dsp/echora/TapeSaturator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace OV::DSP;

TEST(EchoColourHelpers, InverseOfTheIdentityIsTheIdentityAndTheShaperDesignGivesItsWeights)
{
    Matrix4x4 identity{};
    for (int i = 0; i < 4; ++i)
        identity[i][i] = 1.0f;
    Matrix4x4 inverse{};
    invert4x4(identity, inverse);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(inverse[i][j], i == j ? 1.0f : 0.0f) << i << "," << j;

    // A general matrix times its inverse.
    const Matrix4x4 m{{{2.0f, 1.0f, 0.0f, 3.0f}, {0.5f, -1.0f, 4.0f, 1.0f}, {1.0f, 0.0f, -2.0f, 0.25f},
                       {3.0f, 2.0f, 1.0f, -1.0f}}};
    // Reuses the matrix that still holds the identity's inverse, so invert4x4 must overwrite every
    // element. The product is compared with a tolerance because these entries round, unlike the
    // identity's.
    invert4x4(m, inverse);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += m[i][k] * inverse[k][j];
            EXPECT_NEAR(sum, i == j ? 1.0f : 0.0f, 1e-5f) << i << "," << j;
        }

    const AntiderivativeShaper shaper;
    const float expected[4] = {8.0f / 5.0f, 2.0f / 5.0f, 8.0f / 105.0f, 1.0f / 140.0f};
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(shaper.weights()[k], expected[k] / std::numbers::pi_v<float>, 2e-6f) << k;
}

TEST(EchoColourHelpers, BandwidthAndOnePoleCutoffGiveTheirDesignValues)
{
    struct Case {
        float octaves;
        float damping;
    };
    // The expected damping is 2^(o/2) - 2^(-o/2) for o octaves: 2 octaves give 2 - 0.5 = 1.5, 0
    // give 0, and 5 give 5.6569 - 0.1768 = 5.4801.
    for (const Case c : {Case{2.0f, 1.5f}, Case{0.0f, 0.0f}, Case{5.0f, 5.4801f}}) {
        StateVariableFilter f;
        f.g = 0.3f;
        setBandwidth(f, c.octaves);
        EXPECT_NEAR(f.k, c.damping, 1e-4f) << c.octaves;
        // setBandwidth must also refresh a1, which depends on k; a stale a1 would leave the filter
        // running with its old damping.
        EXPECT_FLOAT_EQ(f.a1, 1.0f / ((0.3f + f.k) * 0.3f + 1.0f));
    }
    OnePoleRecord record;
    setOnePoleCutoff(record, 25.0f, 44100.0f);
    // exp(-2 pi x 25 / 44100) = exp(-0.003562) = 0.99644. The default-built filter below must
    // already hold this coefficient and the five-octave damping.
    EXPECT_NEAR(record.coefficient, 0.99644f, 1e-5f);
    const BucketBrigadeFilter filter;
    EXPECT_NEAR(filter.levelCoefficient(), 0.99644f, 1e-5f);
    EXPECT_NEAR(filter.damping(), 5.4801f, 1e-3f);
}

TEST(EchoColourHelpers, ShaperIsFlatAtTheEdgesWithUnitSmallSignalSlope)
{
    AntiderivativeShaper shaper;
    EXPECT_EQ(shaper.curve(0.0f), 0.0f);
    EXPECT_NEAR(shaper.curve(1.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(shaper.curve(-1.0f), -1.0f, 1e-6f);
    const float h = 1e-3f;
    EXPECT_NEAR((shaper.curve(1.0f) - shaper.curve(1.0f - h)) / h, 0.0f, 1e-3f);
    EXPECT_NEAR(shaper.plain(1e-3f) / 1e-3f, 1.0f, 1e-3f);
    // 128/35 is the input at which the curve reaches its flat top. At 98 % of it the result is
    // still within 1e-4 of 1, while at 40 % it must be clearly lower.
    EXPECT_NEAR(shaper.plain(128.0f / 35.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(shaper.plain(128.0f / 35.0f * 0.98f), 1.0f, 1e-4f);
    EXPECT_LT(shaper.plain(128.0f / 35.0f * 0.4f), 0.99f);
    EXPECT_EQ(shaper.plain(20.0f), 1.0f);
    EXPECT_EQ(shaper.plain(-20.0f), -1.0f);
    // The antiderivative joins its linear continuation at 1.
    EXPECT_NEAR(shaper.antiderivative(1.0f + 1e-4f) - shaper.antiderivative(1.0f), 1e-4f, 2e-6f);

    // Two equal inputs fall back to the curve; a step takes the mean slope.
    shaper.antialiased(0.5f);
    // The first call only stores 0.5 as the previous input. With the second the difference is
    // zero, so a mean slope would be 0 / 0. This call also leaves 0.5 in place as the start of the
    // step to 2 below.
    EXPECT_FLOAT_EQ(shaper.antialiased(0.5f), shaper.plain(0.5f));
    const float u0 = 0.5f * AntiderivativeShaper::kInputGain;
    const float u1 = 2.0f * AntiderivativeShaper::kInputGain;
    EXPECT_NEAR(shaper.antialiased(2.0f),
                (shaper.antiderivative(u1) - shaper.antiderivative(u0)) / (u1 - u0), 1e-6f);
}

// The compressor half of the bucket brigade halves the level in dB: a
// steady -20 dB sine holds its level state near -10 dB (the mean of the log
// of a sine sits 6 dB below its peak, so -13 dB), 10 dB above a -40 dB one.
TEST(EchoColourHelpers, BucketBrigadeStageCompressesTwoToOne)
{
    const auto settledLevel = [](int type, float db) {
        BucketBrigadeStage stage;
        stage.setType(type, 44100.0f);
        const float amplitude = std::pow(10.0f, db / 20.0f);
        float level = 0.0f;
        for (int n = 0; n < 44100; ++n) {
            stage.process(amplitude * std::sin(2.0f * std::numbers::pi_v<float> * 441.0f * n / 44100.0f));
            // 441 Hz at 44100 Hz has a period of 100 samples, so averaging the last 100 covers one
            // whole cycle and removes the level's ripple.
            if (n >= 44100 - 100)
                level += stage.levelDb() / 100.0f;
        }
        return level;
    };
    for (int type = 0; type < 4; ++type) {
        const float loud = settledLevel(type, -20.0f);
        EXPECT_NEAR(loud, -13.0f, 1.0f) << type;
        EXPECT_NEAR(loud - settledLevel(type, -40.0f), 10.0f, 0.5f) << type;
    }
}

TEST(EchoColourHelpers, TapeSaturatorAgeShapesTheBandAndNoiseOnlyAddsHiss)
{
    TapeSaturator tape;
    tape.setSampleRate(44100.0f);
    tape.setNoise(false);
    tape.setAge(0.0f);
    // By the bandwidth formula tested above, 15.9375 = 16 - 1/16 is eight octaves, and the 2.47
    // expected at full age is about three.
    EXPECT_NEAR(tape.damping(), 15.9375f, 1e-4f);
    EXPECT_FLOAT_EQ(tape.wobble(), 0.02f);
    EXPECT_EQ(tape.hiss(), 0.0f);
    tape.setAge(1.0f);
    EXPECT_NEAR(tape.damping(), 2.47f, 0.01f);
    EXPECT_EQ(tape.hiss(), 0.0f);
    tape.setNoise(true);
    EXPECT_NEAR(tape.hiss(), 0.004f + 0.00002f, 1e-7f);
    tape.setDrive(1.0f);
    // Full drive is 5 x 1 + 1 = 6, which multiplies only the first part of the hiss: 0.004 x 6 +
    // 0.00002 = 0.02402.
    EXPECT_NEAR(tape.hiss(), 0.004f * 6.0f + 0.00002f, 1e-6f);

    // Silence in, silence out once the noise is off and the state settled.
    TapeSaturator quiet;
    quiet.setSampleRate(44100.0f);
    for (int n = 0; n < 4410; ++n)
        quiet.process(0.5f * std::sin(2.0f * std::numbers::pi_v<float> * 200.0f * n / 44100.0f));
    float tail = 0.0f;
    for (int n = 0; n < 44100; ++n) {
        const float y = quiet.process(0.0f);
        ASSERT_TRUE(std::isfinite(y));
        // Only the last 10 ms of the silent second count, which leaves the filters and the
        // envelope time to ring out.
        if (n >= 44100 - 441)
            tail = std::max(tail, std::fabs(y));
    }
    EXPECT_LT(tail, 1e-4f);
}

/*
 * Checks the wavetable builder and two voice helpers against results worked out independently.
 * Seeded noise or pure cosines go into buildWavetableMips, and the finished levels are compared
 * with a slow reference DFT, with a closed formula, or with a second build of the same samples.
 * The DFT takes its twiddles from one shared 4096-entry cosine table, so it serves only lengths
 * that divide 4096. Comparisons between two builds are exact, while those against the DFT or a
 * formula allow a small tolerance. The helper tests at the end need no tables and pass their state
 * in by reference.
 */
#include "dsp/WavetableMipBuilder.h"
#include "dsp/WavetableVoiceHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

using OV::DSP::buildWavetableMips;

namespace {

constexpr double kTwoPi = 6.283185307179586;

// The fixed seed makes the samples repeatable, so a failure can be reproduced. Noise has energy
// across the whole spectrum, so a harmonic that is lost or leaks through shows up, which a plain
// tone would not reveal.
std::vector<float> noiseFrames(size_t count, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(count);
    for (float& v : x)
        v = dist(rng);
    return x;
}

// Bin k of an n-point DFT, in double with an exact twiddle table.
std::complex<double> dftBin(const float* x, int32_t n, int32_t k, const std::vector<double>& cosines)
{
    double re = 0.0, im = 0.0;
    for (int32_t j = 0; j < n; ++j) {
        // Reducing k * j modulo n before the table lookup keeps the angle exact however large the
        // product gets. With n = 2048, k = 3 and j = 1000, 3000 wraps to 952, and the stride of
        // 4096 / 2048 = 2 leads to entry 1904.
        const int64_t at = (int64_t(k) * j) % n;
        re += double(x[j]) * cosines[size_t(at * (4096 / n))];
        // sin(2 pi a / n) = cos(2 pi a / n - pi / 2)
        im -= double(x[j]) * cosines[size_t(((at * (4096 / n)) + 3 * 1024) % 4096)];
    }
    // The sum is not normalised. Callers divide by n, which makes bins of tables with different
    // lengths directly comparable.
    return {re, im};
}

std::vector<double> cosineTable()
{
    std::vector<double> c(4096);
    for (int32_t j = 0; j < 4096; ++j)
        c[size_t(j)] = std::cos(kTwoPi * j / 4096.0);
    return c;
}

// The limit is halved and truncated to a whole harmonic number. It is exclusive: the tests expect
// bin h itself to be gone already.
int32_t harmonicLimit(int32_t level) { return int32_t(wavetable::kWavetableHarmonicLimits[size_t(level)] * 0.5f); }

} // namespace

TEST(WavetableMipBuilder, FrameCountFollowsTheInputLength)
{
    WavetableMips nothing;
    // A stale entry is planted first, so the test also proves that a build without input clears
    // what the object held before.
    nothing.frameDc.push_back(1.0f);
    buildWavetableMips(nothing, nullptr, 4096);
    EXPECT_TRUE(nothing.frames.empty());
    EXPECT_TRUE(nothing.quadratureFrames.empty());
    EXPECT_TRUE(nothing.frameDc.empty());

    const std::vector<float> samples = noiseFrames(10'000'000, 3);
    struct Case {
        int64_t count;
        int32_t frames;
    };
    // The cases sit on the edges of the rule. Anything shorter than 2048 still gives one frame,
    // 6000 / 2048 rounds down to 2, 524288 is exactly 256 frames, and ten million samples would
    // make 4882 but are capped at 256.
    for (const Case c : {Case{100, 1}, Case{2047, 1}, Case{2048, 1}, Case{6000, 2}, Case{524288, 256},
                         Case{524289, 256}, Case{10'000'000, 256}}) {
        // An exact-size copy, so that a read past the input shows.
        const std::vector<float> input(samples.begin(), samples.begin() + c.count);
        WavetableMips mips;
        buildWavetableMips(mips, input.data(), c.count);
        EXPECT_EQ(mips.FrameCount(), c.frames) << c.count;
        EXPECT_EQ(int32_t(mips.quadratureFrames.size()), c.frames) << c.count;
        EXPECT_EQ(int32_t(mips.frameDc.size()), c.frames) << c.count;
        for (const auto& set : mips.frames)
            EXPECT_EQ(reinterpret_cast<uintptr_t>(set->samples) % 64, 0u);
    }
    static_assert(sizeof(WavetableMipSet::samples) / sizeof(float) == 25704);
}

TEST(WavetableMipBuilder, ShortInputIsZeroPaddedAndAPartialFrameDropped)
{
    // The 6000 samples hold two whole frames, and the last 1904 samples are left out. Frame 1
    // therefore starts at sample 2048, which is where the separate build called second begins.
    const std::vector<float> samples = noiseFrames(6000, 5);
    std::vector<float> padded(2048, 0.0f);
    std::copy(samples.begin(), samples.begin() + 100, padded.begin());
    WavetableMips shortOne, paddedOne, two, second;
    buildWavetableMips(shortOne, samples.data(), 100);
    buildWavetableMips(paddedOne, padded.data(), 2048);
    buildWavetableMips(two, samples.data(), 6000);
    buildWavetableMips(second, samples.data() + 2048, 2048);
    ASSERT_EQ(shortOne.FrameCount(), 1);
    ASSERT_EQ(two.FrameCount(), 2);
    // Equality is exact on purpose: the same 2048 samples must give the same bits, whether the
    // zeros come from the builder or the caller, and whatever position the frame has in the input.
    for (int32_t f = 0; f < wavetable::kMipSetFloats; ++f) {
        ASSERT_EQ(shortOne.frames[0]->samples[f], paddedOne.frames[0]->samples[f]) << f;
        ASSERT_EQ(shortOne.quadratureFrames[0]->samples[f], paddedOne.quadratureFrames[0]->samples[f]) << f;
        ASSERT_EQ(two.frames[1]->samples[f], second.frames[0]->samples[f]) << f;
    }
}

TEST(WavetableMipBuilder, GuardsRepeatEachLevelCyclically)
{
    const std::vector<float> samples = noiseFrames(2048, 7);
    WavetableMips mips;
    buildWavetableMips(mips, samples.data(), 2048);
    for (const WavetableMipSet* set : {mips.frames[0].get(), mips.quadratureFrames[0].get()}) {
        for (int32_t level = 0; level < wavetable::kMipLevels; ++level) {
            const float* table = set->Level(level);
            const int32_t n = wavetable::LevelSize(level);
            for (int32_t j = 0; j < wavetable::kGuardSamples; ++j) {
                // Adding 2 * n keeps the dividend from going negative, since % in C++ would then
                // give a negative index. If n were 4 and the guard 6, j = 0 would read position -6
                // and compare it with (0 + 8 - 6) % 4 = 2, the same point of the cycle.
                ASSERT_EQ(table[j - wavetable::kGuardSamples], table[(j + 2 * n - wavetable::kGuardSamples) % n])
                    << "level " << level << " lead " << j;
                // The modulo on the tail matters once a guard is longer than the level itself,
                // because the copy then has to wrap round more than once.
                ASSERT_EQ(table[n + j], table[j % n]) << "level " << level << " tail " << j;
            }
        }
    }
}

// Each level is the frame at half amplitude with every harmonic from h(i) on
// removed: below h(i) the level's bins equal the frame's, phase and all.
TEST(WavetableMipBuilder, EachLevelHoldsOnlyTheHarmonicsBelowItsLimit)
{
    const std::vector<float> frame = noiseFrames(2048, 11);
    WavetableMips mips;
    buildWavetableMips(mips, frame.data(), 2048);
    const std::vector<double> cosines = cosineTable();
    // A real frame of 2048 samples is fully described by bins 0 to 1024, the rest being their
    // conjugates, so 1025 entries are enough.
    std::vector<std::complex<double>> source(1025);
    for (int32_t k = 0; k <= 1024; ++k)
        source[size_t(k)] = dftBin(frame.data(), 2048, k, cosines) / 2048.0;

    for (int32_t level = 0; level < wavetable::kMipLevels; ++level) {
        const float* table = mips.frames[0]->Level(level);
        const int32_t n = wavetable::LevelSize(level);
        const int32_t h = harmonicLimit(level);
        double worstKept = 0.0, worstRemoved = 0.0;
        // The loop includes the bin at n / 2, so a leftover at the level's Nyquist frequency
        // counts as a removed harmonic that failed to vanish. Kept bins are compared as complex
        // numbers, so a phase shift fails as surely as a wrong amplitude.
        for (int32_t k = 0; k <= n / 2; ++k) {
            const std::complex<double> bin = dftBin(table, n, k, cosines) / double(n);
            if (k < h)
                worstKept = std::max(worstKept, std::abs(bin - 0.5 * source[size_t(k)]));
            else
                worstRemoved = std::max(worstRemoved, std::abs(bin));
        }
        EXPECT_LT(worstKept, 1e-6) << "level " << level;
        EXPECT_LT(worstRemoved, 1e-6) << "level " << level << " h " << h;
    }
}

TEST(WavetableMipBuilder, QuadratureOfACosineIsTheSineAtHalfAmplitude)
{
    struct Case {
        int32_t harmonic;
        float offset;
    };
    // The third case adds a constant. An offset of 0.3 must give a frameDc of 0.15 and stay in the
    // plain table as 0.15 + 0.4 cos, while the quadrature table must hold 0.4 sin with no offset
    // at all.
    for (const Case c : {Case{1, 0.0f}, Case{5, 0.0f}, Case{37, 0.3f}}) {
        std::vector<float> frame(2048);
        for (int32_t j = 0; j < 2048; ++j)
            frame[size_t(j)] = c.offset + 0.8f * float(std::cos(kTwoPi * c.harmonic * j / 2048.0));
        WavetableMips mips;
        buildWavetableMips(mips, frame.data(), 2048);
        EXPECT_NEAR(mips.frameDc[0], 0.5f * c.offset, 1e-6f) << c.harmonic;
        for (int32_t level = 0; level < wavetable::kMipLevels; ++level) {
            // From its limit upwards a harmonic is removed from the level, so there is no cosine
            // left to compare and the level is skipped.
            if (c.harmonic >= harmonicLimit(level))
                continue;
            const int32_t n = wavetable::LevelSize(level);
            const float* plain = mips.frames[0]->Level(level);
            const float* quadrature = mips.quadratureFrames[0]->Level(level);
            double worstPlain = 0.0, worstQuadrature = 0.0;
            for (int32_t j = 0; j < n; ++j) {
                // Dividing by n rather than 2048 matches the shorter levels, which hold the same
                // single cycle in fewer points.
                const double angle = kTwoPi * c.harmonic * j / n;
                worstPlain = std::max(worstPlain, std::abs(plain[j] - (0.5 * c.offset + 0.4 * std::cos(angle))));
                worstQuadrature = std::max(worstQuadrature, std::abs(quadrature[j] - 0.4 * std::sin(angle)));
            }
            EXPECT_LT(worstPlain, 1e-5) << "harmonic " << c.harmonic << " level " << level;
            EXPECT_LT(worstQuadrature, 1e-5) << "harmonic " << c.harmonic << " level " << level;
        }
    }
}

// Two loader threads build at once, each from its own frames, and get what a
// build alone gives.
TEST(WavetableMipBuilder, TwoThreadsBuildSideBySide)
{
    const std::vector<float> first = noiseFrames(8 * 2048, 21);
    const std::vector<float> second = noiseFrames(8 * 2048, 22);
    WavetableMips a, b;
    std::thread other([&] { buildWavetableMips(b, second.data(), int64_t(second.size())); });
    buildWavetableMips(a, first.data(), int64_t(first.size()));
    // The thread writes b and reads second through references, so it must be joined before b is
    // examined and before either goes out of scope.
    other.join();
    WavetableMips aloneA, aloneB;
    buildWavetableMips(aloneA, first.data(), int64_t(first.size()));
    buildWavetableMips(aloneB, second.data(), int64_t(second.size()));
    ASSERT_EQ(a.FrameCount(), 8);
    ASSERT_EQ(b.FrameCount(), 8);
    for (int32_t k = 0; k < 8; ++k)
        for (int32_t f = 0; f < wavetable::kMipSetFloats; ++f) {
            ASSERT_EQ(a.frames[size_t(k)]->samples[f], aloneA.frames[size_t(k)]->samples[f]);
            ASSERT_EQ(b.quadratureFrames[size_t(k)]->samples[f], aloneB.quadratureFrames[size_t(k)]->samples[f]);
        }
}

TEST(WavetableVoiceHelpers, StartPhaseSpreadsOverTheWholeCycleAndStaysInIt)
{
    OV::DSP::WavetablePhaseRandom random(1);
    // Both outputs start at -1, outside the range of a phase, so the checks below show that the
    // call really wrote them. The expected values are exact binary fractions, which permits
    // equality.
    float start = -1.0f, second = -1.0f;
    // Without spread the phase is the setting itself.
    EXPECT_EQ(OV::DSP::randomStartPhase(random, start, second, 0.375f, 0.0f), 0.375f);
    EXPECT_EQ(start, 0.375f);
    EXPECT_EQ(second, 0.25f);

    int32_t bins[8] = {};
    for (int32_t i = 0; i < 8000; ++i) {
        const float p = OV::DSP::randomStartPhase(random, start, second, 0.5f, 1.0f);
        // These two asserts also guard the array: only a phase from 0 to just below 1 gives an
        // index from 0 to 7.
        ASSERT_GE(p, 0.0f);
        ASSERT_LT(p, 1.0f);
        ++bins[int32_t(p * 8.0f)];
    }
    // Uniform over the cycle: every eighth gets about a thousand.
    for (const int32_t count : bins) {
        // With 8000 draws the mean is 1000 per bin and the standard deviation about 30, so a
        // margin of 150 is roughly five deviations. The generator's fixed seed keeps the outcome
        // the same on each run.
        EXPECT_GT(count, 850);
        EXPECT_LT(count, 1150);
    }
    // Setting and spread are both bad at once. A NaN result would fail too, because comparisons
    // with NaN are false.
    for (const float bad : {NAN, INFINITY, -INFINITY}) {
        const float p = OV::DSP::randomStartPhase(random, start, second, bad, bad);
        EXPECT_GE(p, 0.0f);
        EXPECT_LT(p, 1.0f);
    }
    // Each voice draws from its own generator: the same seed, the same phases.
    OV::DSP::WavetablePhaseRandom a(42), b(42);
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(a.next(), b.next());
}

TEST(WavetableVoiceHelpers, SampleRateKeepsItsReciprocalInSinglePrecision)
{
    double rate = 0.0;
    float reciprocal = 0.0f;
    EXPECT_EQ(OV::DSP::setVoiceSampleRate(rate, reciprocal, 96000.0), float(1.0 / 96000.0));
    EXPECT_EQ(rate, 96000.0);
    // A rate of zero has no reciprocal, so the call must keep the earlier rate and return its
    // reciprocal again.
    EXPECT_EQ(OV::DSP::setVoiceSampleRate(rate, reciprocal, 0.0), float(1.0 / 96000.0));
    EXPECT_EQ(rate, 96000.0);
}

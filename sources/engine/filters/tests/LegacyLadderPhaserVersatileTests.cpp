// What the legacy ladder, Duvane4, phaser and versatile filters sound like:
// impulse responses rendered through ProcessBlock, measured by DFT against
// each filter's design at 22.05 to 96 kHz, resonance peaks, and the
// display response on the shared grid.

#include "LegacyNoteFilterSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <tuple>

namespace legacy_note_filter_sound_tests {

using namespace legacy_note_filters;

// About 0.7 s: the slowest response of the rows (the ladder at 26 Hz and
// resonance 0.5) has decayed by more than 150 dB by then.
int32_t FramesFor(float rate)
{
    return rate <= 24000.0f ? 1 << 14 : (rate <= 48000.0f ? 1 << 15 : 1 << 16);
}

// Float rendering over 2^16 frames stays well inside these; a wrong pole,
// gain or rate shows as whole dB.
void ExpectMagnitudeNear(double measured, double design, const std::string& where)
{
    if (design >= 1e-3)
        EXPECT_NEAR(Db(measured), Db(design), 0.05) << where;
    else
        EXPECT_NEAR(measured, design, 3e-5) << where;
}

using ResponseRow = std::tuple<Kind, float>;

class LegacyNoteFilterResponse : public ::testing::TestWithParam<ResponseRow> {};

TEST_P(LegacyNoteFilterResponse, RenderedMagnitudeFollowsTheDesignFromDcToNyquist)
{
    const auto [kind, rate] = GetParam();
    // Block lengths that are no multiple of 32 exercise the tick grid across blocks.
    const int32_t blocks[] = {441, 17, 100};
    int32_t row = 0;
    for (const float cutoff : {0.0f, 0.5f, 1.0f})
        for (const float resonance : {0.0f, 0.5f})
        {
            const std::vector<double> h =
                ImpulseResponse(kind, rate, cutoff, resonance, FramesFor(rate), blocks[row++ % 3]);
            const double fc = ReferenceHz(kind, cutoff);
            std::vector<double> points = {0.0};
            for (const double m : {0.1, 0.5, 1.0, 2.0, 10.0})
                if (m * fc < 0.45 * rate)
                    points.push_back(m * fc);
            points.push_back(0.49 * rate);
            for (const double hz : points)
                ExpectMagnitudeNear(MeasuredMagnitude(h, hz, rate), Design(kind, rate, cutoff, resonance, hz),
                                    Name(kind) + " c" + std::to_string(cutoff) + " r" + std::to_string(resonance) +
                                        " at " + std::to_string(hz) + " Hz");
        }
}

TEST_P(LegacyNoteFilterResponse, DisplayResponseIsTheLinearMagnitudeOnTheSharedGrid)
{
    const auto [kind, rate] = GetParam();
    for (const float cutoff : {0.0f, 0.5f, 1.0f})
        for (const float resonance : {0.0f, 0.5f})
        {
            auto filter = Make(kind, rate, cutoff, resonance);
            auto context = MakeRenderContext();
            Render(*filter, std::vector<float>(64, 0.0f), 64, *context); // the first block computes
            for (const int32_t count : {1, 7, 64})
            {
                std::vector<double> values(static_cast<size_t>(count), -1.0);
                filter->GetMagnitudeResponse(values.data(), count);
                for (int32_t k = 0; k < count; ++k)
                {
                    const double hz = std::exp2(4.4285 + 10.0 * k / count);
                    // Above Nyquist (at 22.05 kHz) still a magnitude, never a marker value.
                    EXPECT_TRUE(std::isfinite(values[static_cast<size_t>(k)]) && values[static_cast<size_t>(k)] < 1e3)
                        << Name(kind) << " k " << k;
                    if (hz >= 0.5 * rate)
                        continue;
                    const double design = Design(kind, rate, cutoff, resonance, hz);
                    EXPECT_NEAR(values[static_cast<size_t>(k)], design, 1e-3 * design + 1e-6)
                        << Name(kind) << " c" << cutoff << " r" << resonance << " count " << count << " k " << k;
                }
            }
        }
}

INSTANTIATE_TEST_SUITE_P(
    AtFourRates, LegacyNoteFilterResponse,
    ::testing::Combine(::testing::Values(Kind::Ladder, Kind::Duvane, Kind::Phaser, Kind::VersatileLP,
                                         Kind::VersatileBP, Kind::VersatileHP, Kind::VersatileChain),
                       ::testing::Values(22050.0f, 44100.0f, 48000.0f, 96000.0f)),
    [](const auto& info) {
        return Name(std::get<0>(info.param)) + "_" + std::to_string(static_cast<int>(std::get<1>(info.param)));
    });

// Golden-section search for the largest value of f on [lo, hi].
template <class F>
double ArgMax(F f, double lo, double hi)
{
    const double phi = (std::sqrt(5.0) - 1.0) / 2.0;
    double a = lo, b = hi;
    for (int i = 0; i < 60 && b - a > 1e-4 * a; ++i)
    {
        const double c = b - phi * (b - a), d = a + phi * (b - a);
        if (f(c) > f(d))
            b = d;
        else
            a = c;
    }
    return 0.5 * (a + b);
}

TEST(LegacyNoteFilterResonance, PeakFrequencyAndHeightFollowTheDesign)
{
    // (kind, resonance): at 1 the ladder, the Duvane4 and the versatile ring on or oscillate (below).
    const struct {
        Kind kind;
        float resonance;
    } rows[] = {{Kind::Ladder, 0.5f},      {Kind::Ladder, 0.8f},      {Kind::Duvane, 0.0f},
                {Kind::Duvane, 0.5f},      {Kind::Duvane, 0.8f},      {Kind::Phaser, 0.5f},
                {Kind::Phaser, 1.0f},      {Kind::VersatileLP, 0.0f}, {Kind::VersatileLP, 0.5f},
                {Kind::VersatileLP, 0.9f}, {Kind::VersatileBP, 0.5f}, {Kind::VersatileBP, 0.9f}};
    for (const float rate : {44100.0f, 96000.0f})
        for (const auto& row : rows)
        {
            const float cutoff = 0.5f;
            const auto design = [&](double hz) { return Design(row.kind, rate, cutoff, row.resonance, hz); };
            const double fc = ReferenceHz(row.kind, cutoff);
            // The phaser peaks between its notches; the others near their cutoff.
            double lo = 0.25 * fc, hi = 4.0 * fc;
            if (row.kind == Kind::Phaser)
                lo = 1.0, hi = 0.45 * rate;
            // Coarse scan first: the search needs one peak in its bracket.
            double best = lo;
            for (double hz = lo; hz < hi; hz *= 1.01)
                if (design(hz) > design(best))
                    best = hz;
            const double peak = ArgMax(design, best / 1.02, best * 1.02);
            const std::vector<double> h = ImpulseResponse(row.kind, rate, cutoff, row.resonance, FramesFor(rate), 33);
            const auto measured = [&](double hz) { return MeasuredMagnitude(h, hz, rate); };
            const double measuredPeak = ArgMax(measured, best / 1.02, best * 1.02);
            const std::string where = Name(row.kind) + " r" + std::to_string(row.resonance) + " at " +
                                      std::to_string(rate);
            EXPECT_NEAR(measuredPeak / peak, 1.0, 0.003) << where << " peak " << peak;
            EXPECT_NEAR(Db(measured(measuredPeak)), Db(design(peak)), 0.05) << where;
            // Resonance raises the peak above the pass band.
            if (row.resonance >= 0.5f && row.kind != Kind::VersatileBP)
            {
                EXPECT_GT(Db(design(peak)) - Db(design(row.kind == Kind::Phaser ? 0.49 * rate : 0.0)), 1.0) << where;
            }
        }
}

TEST(LegacyNoteFilterResonance, PhaserWithoutFeedbackPassesDcAndNyquistWithTwoNotches)
{
    for (const float rate : {44100.0f, 48000.0f, 96000.0f})
        for (const float cutoff : {0.0f, 0.5f, 1.0f})
        {
            const std::vector<double> h = ImpulseResponse(Kind::Phaser, rate, cutoff, 0.0f, 8192, 100);
            const std::string where = std::to_string(rate) + " c" + std::to_string(cutoff);
            EXPECT_NEAR(MeasuredMagnitude(h, 0.0, rate), 1.0, 1e-4) << where;
            EXPECT_NEAR(MeasuredMagnitude(h, 0.5 * rate, rate), 1.0, 1e-4) << where;
            // Notches: the four stages' phase passes -pi and -3pi.
            std::vector<double> notches;
            const double step = 1.002;
            for (double hz = 10.0; hz * step < 0.5 * rate; hz *= step)
            {
                const double here = std::abs(PhaserDesign(rate, cutoff, 0.0, hz));
                if (here < std::abs(PhaserDesign(rate, cutoff, 0.0, hz / step)) &&
                    here <= std::abs(PhaserDesign(rate, cutoff, 0.0, hz * step)))
                    notches.push_back(hz);
            }
            ASSERT_EQ(notches.size(), 2u) << where;
            for (const double notch : notches)
            {
                EXPECT_LT(Db(MeasuredMagnitude(h, notch, rate)), -40.0) << where << " notch " << notch;
                EXPECT_GT(Db(MeasuredMagnitude(h, notch * 1.5, rate)), -12.0) << where << " notch " << notch;
            }
            // The notches sit where they do at 44.1 kHz. The stages' centre
            // keeps its Hz exactly; the rest of the all-pass phase warps
            // with the rate, by a few percent at the top of the range.
            const double first44 = [&] {
                for (double hz = 10.0;; hz *= step)
                    if (std::abs(PhaserDesign(44100.0, cutoff, 0.0, hz)) <
                        std::abs(PhaserDesign(44100.0, cutoff, 0.0, hz * step)))
                        return hz;
            }();
            EXPECT_NEAR(notches[0] / first44, 1.0, 0.03) << where;
        }
}

// Frequency of a steady oscillation from its rising zero crossings.
double OscillationHz(const std::vector<float>& y, size_t from, double rate)
{
    size_t first = 0, last = 0, crossings = 0;
    for (size_t i = from + 1; i < y.size(); ++i)
        if (y[i - 1] < 0.0f && y[i] >= 0.0f)
        {
            if (crossings == 0)
                first = i;
            last = i;
            ++crossings;
        }
    return crossings < 2 ? 0.0 : static_cast<double>(crossings - 1) * rate / static_cast<double>(last - first);
}

TEST(LegacyNoteFilterResonance, FullResonanceRingsNearTheDesignFrequencyAndStaysBounded)
{
    // The ladder's loop at resonance 1 sits at the edge of stability (it
    // rings for seconds, or oscillates where the loop gain passes 1); the
    // versatile's band nonlinearity outweighs its damping and oscillates.
    for (const float rate : {22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f})
        for (const Kind kind : {Kind::Ladder, Kind::Duvane, Kind::VersatileLP})
        {
            const float cutoff = 0.5f;
            auto filter = Make(kind, rate, cutoff, 1.0f);
            auto context = MakeRenderContext();
            std::vector<float> input(static_cast<size_t>(rate), 0.0f);
            // A loud step kicks both into their saturation.
            std::fill(input.begin(), input.begin() + 64, 1.0f);
            const std::vector<float> y = Render(*filter, input, 441, *context);
            float peak = 0.0f;
            for (const float v : y)
            {
                ASSERT_TRUE(std::isfinite(v));
                peak = std::max(peak, std::fabs(v));
            }
            const std::string where = Name(kind) + " " + std::to_string(rate);
            // Ladder stages saturate at +-25, so their state cannot pass it by much.
            EXPECT_LT(peak, kind == Kind::Ladder ? 26.0f : 16.0f) << where;
            // Where the small-signal loop's phase turns by pi.
            const double fc = ReferenceHz(kind, cutoff);
            const auto crossing = [&](auto loop) {
                double lo = 0.5 * fc, hi = 2.0 * fc;
                for (int i = 0; i < 60; ++i)
                    (std::arg(loop(0.5 * (lo + hi))) > 0.0 ? lo : hi) = 0.5 * (lo + hi);
                return 0.5 * (lo + hi);
            };
            double expected = fc;
            if (kind == Kind::Ladder)
            {
                // At twice the rate: -z^-1 T.
                const double g = 0.5 * std::min(fc * 6.283 / rate, 1.57), gain = g / 1.3;
                expected = crossing([&](double hz) {
                    const cplx z = std::polar(1.0, -2.0 * std::numbers::pi * hz / (2.0 * rate));
                    return -z * std::pow(gain * (1.0 + 0.3 * z) / (1.0 - (1.0 - g) * z), 4);
                });
            }
            else if (kind == Kind::Duvane)
            {
                // The closed loop's denominator 1 + 0.13335 z^-1 H1 H2 vanishes where this turns to +1.
                expected = crossing([&](double hz) {
                    const cplx h = DuvaneDesign(rate, cutoff, 1.0, hz);
                    const cplx z = std::polar(1.0, -2.0 * std::numbers::pi * hz / rate);
                    const cplx forward = h / (1.0 - 0.13335 * z * h);
                    return -0.13335 * z * forward;
                });
            }
            EXPECT_NEAR(OscillationHz(y, y.size() / 2, rate) / expected, 1.0, 0.02) << where;
            // Still sounding after a second.
            float tail = 0.0f;
            for (size_t i = y.size() - y.size() / 10; i < y.size(); ++i)
                tail = std::max(tail, std::fabs(y[i]));
            EXPECT_GT(tail, 1e-3f) << where;
        }
}

TEST(LegacyNoteFilterMapping, NoteCutoffsAndTheirInverse)
{
    BFilterLadder_legacy ladder;
    BFilterDuvane4 duvane;
    BFilterVersatile versatile;
    BFilterPhaser phaser;
    for (BFilterBase_MF* f : std::initializer_list<BFilterBase_MF*>{&ladder, &duvane, &versatile, &phaser})
        f->SetValue(48000.0f);
    const struct {
        float cutoff;
        double hz;
    } ladderRows[] = {{0.0f, 25.956543598746574}, {0.49f, 440.0}, {0.5f, 466.1637615180899}, {1.0f, 8372.018089619156}};
    for (const auto& row : ladderRows)
    {
        for (BFilterBase_MF* f : std::initializer_list<BFilterBase_MF*>{&ladder, &duvane})
        {
            f->UpdateCoefficients(row.cutoff, 0.0f);
            EXPECT_NEAR(f->GetCutoffHz() / row.hz, 1.0, 1e-4) << row.cutoff;
            EXPECT_NEAR(f->CutoffFromHz(static_cast<float>(row.hz)), row.cutoff, 1e-5) << row.cutoff;
        }
    }
    versatile.UpdateCoefficients(0.5f, 0.0f);
    EXPECT_NEAR(versatile.GetCutoffHz() / NoteHz(75.5), 1.0, 1e-4);
    EXPECT_NEAR(versatile.CutoffFromHz(440.0f), 49.0 / 111.0, 1e-5);
    EXPECT_NEAR(versatile.CutoffFromHz(static_cast<float>(NoteHz(131.0))), 1.0, 1e-5);
    // Nothing positive is the bottom; beyond the range clamps.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (BFilterBase_MF* f : std::initializer_list<BFilterBase_MF*>{&ladder, &duvane, &versatile, &phaser})
    {
        for (const float hz : {0.0f, -100.0f, nan, -inf})
            EXPECT_EQ(f->CutoffFromHz(hz), 0.0f) << hz;
        if (f != &phaser)
        {
            EXPECT_EQ(f->CutoffFromHz(1.0f), 0.0f);
        }
        EXPECT_EQ(f->CutoffFromHz(inf), 1.0f);
        EXPECT_EQ(f->CutoffFromHz(1e9f), 1.0f);
    }
    EXPECT_FLOAT_EQ(phaser.CutoffFromHz(50.0f), 0.5f);
    EXPECT_FLOAT_EQ(ladder.CutoffFromText("440"), 0.49f);
}

} // namespace legacy_note_filter_sound_tests

#pragma once
// The legacy ladder, Duvane4, phaser and versatile filters set up as the
// group computation would, rendered through ProcessBlock in odd block
// lengths, and their designs as double-precision transfer functions written
// from the equations of each filter (never by asking the class).

#include "FilterTestSupport.h"

#include "engine/filters/BFilterDuvane4.h"
#include "engine/filters/BFilterLadder_legacy.h"
#include "engine/filters/BFilterPhaser.h"
#include "engine/filters/BFilterVersatile.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace legacy_note_filters {

using namespace filter_test;
using cplx = std::complex<double>;

enum class Kind { Ladder, Duvane, Phaser, VersatileLP, VersatileBP, VersatileHP, VersatileChain };

inline std::string Name(Kind kind)
{
    switch (kind)
    {
    case Kind::Ladder: return "Ladder";
    case Kind::Duvane: return "Duvane";
    case Kind::Phaser: return "Phaser";
    case Kind::VersatileLP: return "VersatileLP";
    case Kind::VersatileBP: return "VersatileBP";
    case Kind::VersatileHP: return "VersatileHP";
    case Kind::VersatileChain: return "VersatileChain";
    }
    return "?";
}

inline bool IsVersatile(Kind kind)
{
    return kind == Kind::VersatileLP || kind == Kind::VersatileBP || kind == Kind::VersatileHP ||
           kind == Kind::VersatileChain;
}

// The chain row: stage 2 an octave up as a band-pass at amount 0.7 and
// resonance 0.3, stage 3 another octave up as a high-pass at 0.5 and 0.6.
struct ChainStage {
    double mode, amount, resonance;
};
inline constexpr ChainStage kChain[3] = {{0.0, 1.0, -1.0}, {0.5, 0.7, 0.3}, {1.0, 0.5, 0.6}};
inline constexpr double kChainOffset = 0.15; // x 80 = 12 semitones

inline double StageMode(Kind kind, int stage)
{
    if (kind == Kind::VersatileChain)
        return kChain[stage].mode;
    return kind == Kind::VersatileLP ? 0.0 : (kind == Kind::VersatileBP ? 0.5 : 1.0);
}

// Constructed, rated and set as the group computation does, then reset.
inline std::unique_ptr<BFilterBase_MF> Make(Kind kind, float rate, float cutoff, float resonance)
{
    std::unique_ptr<BFilterBase_MF> filter;
    switch (kind)
    {
    case Kind::Ladder: filter = std::make_unique<BFilterLadder_legacy>(); break;
    case Kind::Duvane: filter = std::make_unique<BFilterDuvane4>(); break;
    case Kind::Phaser: filter = std::make_unique<BFilterPhaser>(); break;
    default: filter = std::make_unique<BFilterVersatile>(); break;
    }
    filter->SetValue(rate);
    filter->cutoffTarget = cutoff;
    filter->resonanceTarget = resonance;
    filter->SnapParameters();
    filter->UpdateCoefficients(cutoff, resonance);
    if (IsVersatile(kind))
    {
        auto& v = static_cast<BFilterVersatile&>(*filter);
        v.SetLevel(0.5f);
        if (kind == Kind::VersatileChain)
        {
            v.SetOffset2(static_cast<float>(kChainOffset));
            v.SetOffset3(static_cast<float>(kChainOffset));
            for (int k = 1; k < 3; ++k)
                v.SetStageResonance(k, static_cast<float>(kChain[k].resonance), true);
        }
        for (int k = 0; k < 3; ++k)
        {
            v.SetStageMode(k, static_cast<float>(StageMode(kind, k)));
            if (k == 0 || kind == Kind::VersatileChain)
                v.SetStageAmount(k, static_cast<float>(kind == Kind::VersatileChain ? kChain[k].amount : 1.0));
        }
    }
    filter->Reset();
    return filter;
}

// Feeds `input` on channel 0 (and `channels` - 1 silent ones) through
// ProcessBlock in blocks of `block` frames; returns channel 0.
inline std::vector<float> Render(BFilterBase_MF& filter, const std::vector<float>& input, int32_t block,
                                 BRenderThreadArea& context, int32_t channels = 1)
{
    auto buffers = std::make_unique<BlockBuffers>();
    std::vector<float> output(input.size());
    for (size_t start = 0; start < input.size(); start += static_cast<size_t>(block))
    {
        const int32_t n = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(block), input.size() - start));
        buffers->WireInPlace(filter, channels, n);
        for (int32_t ch = 0; ch < channels; ++ch)
            std::fill_n(buffers->samples[ch], n, 0.0f);
        std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(start), n, buffers->samples[0]);
        filter.ProcessBlock(context, true);
        std::copy_n(buffers->samples[0], n, output.begin() + static_cast<std::ptrdiff_t>(start));
    }
    return output;
}

// Impulse response per unit amplitude, less the response to silence (the
// ladder's stages carry a tiny constant offset).
inline std::vector<double> ImpulseResponse(Kind kind, float rate, float cutoff, float resonance, int32_t frames,
                                           int32_t block, double amplitude = 0.01)
{
    auto context = MakeRenderContext();
    std::vector<float> impulse(static_cast<size_t>(frames), 0.0f);
    impulse[0] = static_cast<float>(amplitude);
    auto filter = Make(kind, rate, cutoff, resonance);
    const std::vector<float> wet = Render(*filter, impulse, block, *context);
    auto quiet = Make(kind, rate, cutoff, resonance);
    const std::vector<float> silence(static_cast<size_t>(frames), 0.0f);
    const std::vector<float> dry = Render(*quiet, silence, block, *context);
    std::vector<double> h(static_cast<size_t>(frames));
    for (size_t i = 0; i < h.size(); ++i)
        h[i] = (static_cast<double>(wet[i]) - dry[i]) / amplitude;
    return h;
}

inline double MeasuredMagnitude(const std::vector<double>& h, double hz, double rate)
{
    const double w = 2.0 * std::numbers::pi * hz / rate;
    // Rotating phasor, renormalised now and then, keeps the sum accurate over long responses.
    cplx sum = 0.0, phasor = 1.0;
    const cplx step = std::polar(1.0, -w);
    for (size_t n = 0; n < h.size(); ++n)
    {
        sum += h[n] * phasor;
        phasor *= step;
        if ((n & 1023) == 1023)
            phasor = std::polar(1.0, -w * static_cast<double>(n + 1));
    }
    return std::abs(sum);
}

inline double Db(double magnitude)
{
    return 20.0 * std::log10(std::max(magnitude, 1e-300));
}

inline double NoteHz(double note)
{
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// --- Designs: each filter's equations at small signal, solved at z^-1.

// Ladder: four stages y = G u + s, s' = 0.3 G u + (1 - g) y at twice the
// rate, feedback k y3 one step late; the first step of a sample takes the
// mean of this and the previous input, the output is s3 after the second.
inline cplx LadderDesign(double rate, double cutoff, double resonance, double hz)
{
    const double fc = NoteHz(20.0 + 100.0 * cutoff);
    const double g = 0.5 * std::clamp(fc * (6.283 / rate), 0.0, 1.57);
    const double gain = g / 1.3;
    const double k = 4.0 * resonance;
    const auto internal = [&](double theta) {
        const cplx z = std::polar(1.0, -theta);
        const cplx perStage = gain * (1.0 + 0.3 * z) / (1.0 - (1.0 - g) * z); // y over u
        // u0 = w - z k y3, y3 = perStage^4 u0
        const cplx u0 = 1.0 / (1.0 + z * k * std::pow(perStage, 4));
        const cplx y2 = std::pow(perStage, 3) * u0;
        const cplx y3 = perStage * y2;
        const cplx s3 = 0.3 * gain * y2 + (1.0 - g) * y3;
        // The interpolated input w: taps 0.5, 1, 0.5 around each sample.
        return (1.0 + std::cos(theta)) * s3;
    };
    const double w = 2.0 * std::numbers::pi * hz / rate;
    return 0.5 * (internal(0.5 * w) + internal(0.5 * w + std::numbers::pi));
}

inline double LadderCutoffHz(double cutoff)
{
    return NoteHz(20.0 + 100.0 * cutoff);
}

// Duvane4: two Chamberlin low-pass sections (the second's input scaled by
// Q2), input minus 0.13335 L2 of the previous sample.
inline cplx DuvaneDesign(double rate, double cutoff, double r, double hz)
{
    const double fc = NoteHz(20.0 + 100.0 * cutoff);
    const double q = r >= 0.5 ? 0.48 * r + 0.46 : 1.16 * r + 0.12;
    const double q1 = 2.0 - 2.0 * q, q2 = 2.0 - 1.6 * q;
    const double limit = 0.293 * r * (r + 1.3075) + 0.7352;
    const double w = std::min(fc * (6.283 / rate), limit);
    const cplx z = std::polar(1.0, -2.0 * std::numbers::pi * hz / rate);
    // b = z b + w (e - q z b - z l), l = z l + w b  =>  l / e
    const auto lowOverInput = [&](double damping) {
        return w * w / ((1.0 - z) * (1.0 - z + w * damping * z) + z * w * w);
    };
    const cplx forward = lowOverInput(q1) * q2 * lowOverInput(q2);
    return forward / (1.0 + 0.13335 * z * forward);
}

// Phaser: the 44.1 kHz half-angle tangent from the six-term series, kept in Hz at other rates.
inline double PhaserTangent(double rate, double cutoff)
{
    const double x = 3.0 * cutoff;
    double e = 1.0;
    if (std::fabs(x) >= 1e-5)
    {
        for (int n = 6; n >= 1; --n)
            e = 1.0 + e * x / n; // Horner form of the six-term series
    }
    const double t44 = (e - 1.0) / 18.4125 * 0.33 + 0.02;
    return std::tan(std::atan(t44) * 44100.0 / rate);
}

inline double PhaserCentreHz(double cutoff)
{
    return 2.0 * std::atan(PhaserTangent(44100.0, cutoff)) / (2.0 * std::numbers::pi) * 44100.0;
}

inline cplx PhaserDesign(double rate, double cutoff, double resonance, double hz)
{
    const double t = PhaserTangent(rate, cutoff);
    const double a = (1.0 - t) / (1.0 + t);
    const double feedback = 0.85 * resonance;
    const cplx z = std::polar(1.0, -2.0 * std::numbers::pi * hz / rate);
    const cplx allpass = std::pow((a - z) / (1.0 - a * z), 4);
    // y4 = allpass (x + feedback z y4)
    return 0.5 * (1.0 + allpass / (1.0 - feedback * z * allpass));
}

struct VersatileStage {
    double w, damping, low, band, high, amount, compensation;
};

inline VersatileStage VersatileStageDesign(double rate, double note, double x, double mode, double amount)
{
    const double q = x > 0.5 ? 0.66 * (x - 0.5) + 0.65 : 1.3 * x;
    const double limit = 0.293 * q * (q + 1.3075) + 0.7352;
    VersatileStage s{};
    s.w = std::min(NoteHz(note) * (6.283 / rate), limit);
    s.damping = 2.0 - 2.0 * q;
    s.low = mode < 0.5 ? 2.0 * (0.5 - mode) : 0.0;
    s.band = mode < 0.5 ? 2.0 * mode : 2.0 * (1.0 - mode);
    s.high = mode < 0.5 ? 0.0 : 2.0 * (mode - 0.5);
    s.amount = amount;
    s.compensation = amount / ((1.0 - x) * 1.4 + 0.05) + (1.0 - amount);
    return s;
}

inline std::vector<VersatileStage> VersatileStages(Kind kind, double rate, double cutoff, double resonance)
{
    const double base = 20.0 + 111.0 * cutoff;
    std::vector<VersatileStage> stages;
    for (int k = 0; k < 3; ++k)
    {
        const double note = base + (kind == Kind::VersatileChain ? 80.0 * kChainOffset * k : 0.0);
        const double x = k == 0 ? resonance : (kind == Kind::VersatileChain ? kChain[k].resonance : 0.0);
        const double amount = kind == Kind::VersatileChain ? kChain[k].amount : (k == 0 ? 1.0 : 0.0);
        stages.push_back(VersatileStageDesign(rate, note, x, StageMode(kind, k), amount));
    }
    return stages;
}

// A higher stage held below a lower one by its limit counts as level with it
// (the term's denominator 6 W_j / W_i - 5 would pass through 0 at 5/6).
inline double VersatileNormGain(const std::vector<VersatileStage>& s)
{
    const double c1 = s[0].compensation, c2 = s[1].compensation, c3 = s[2].compensation;
    const auto spread = [&](int upper, int lower) { return 6.0 * std::max(s[upper].w / s[lower].w, 1.0) - 5.0; };
    return 3.0 / ((c1 - 1) * (c2 - 1) / spread(1, 0) + (c3 - 1) * (c2 - 1) / spread(2, 1) +
                  (c3 - 1) * (c1 - 1) / spread(2, 0) + c1 + c2 + c3);
}

// Each stage: h = u - (Q - 0.06) z b - z l, b = z b + W h, l = z l + W b, the
// stage blending its mix into its input by its amount; level 1.
inline cplx VersatileDesign(Kind kind, double rate, double cutoff, double resonance, double hz)
{
    const auto stages = VersatileStages(kind, rate, cutoff, resonance);
    const cplx z = std::polar(1.0, -2.0 * std::numbers::pi * hz / rate);
    cplx total = 1.0;
    for (const auto& s : stages)
    {
        const double damping = s.damping - 0.06;
        // Solved for b, times W (1 - z) so that DC needs no limit.
        const cplx d = (1.0 - z) * (1.0 - z) + damping * z * s.w * (1.0 - z) + z * s.w * s.w;
        const cplx b = s.w * (1.0 - z) / d;
        const cplx l = s.w * s.w / d;
        const cplx h = (1.0 - z) * (1.0 - z) / d;
        total *= 1.0 + s.amount * (s.low * l + s.band * b + s.high * h - 1.0);
    }
    return total * VersatileNormGain(stages);
}

inline double VersatileCutoffHz(double cutoff)
{
    return NoteHz(20.0 + 111.0 * cutoff);
}

inline double Design(Kind kind, double rate, double cutoff, double resonance, double hz)
{
    switch (kind)
    {
    case Kind::Ladder: return std::abs(LadderDesign(rate, cutoff, resonance, hz));
    case Kind::Duvane: return std::abs(DuvaneDesign(rate, cutoff, resonance, hz));
    case Kind::Phaser: return std::abs(PhaserDesign(rate, cutoff, resonance, hz));
    default: return std::abs(VersatileDesign(kind, rate, cutoff, resonance, hz));
    }
}

// The frequency the rows are laid out around.
inline double ReferenceHz(Kind kind, double cutoff)
{
    switch (kind)
    {
    case Kind::Ladder:
    case Kind::Duvane: return LadderCutoffHz(cutoff);
    case Kind::Phaser: return PhaserCentreHz(cutoff);
    default: return VersatileCutoffHz(cutoff);
    }
}

} // namespace legacy_note_filters

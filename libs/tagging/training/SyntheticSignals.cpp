#include "tagging/training/SyntheticSignals.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace ov::tagging::training {

using ov::dsp::aligned_vector;

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Uniform and normal draws of our own over mt19937's words, so the sounds do
// not depend on a library's distributions.
class Draw {
public:
    Draw(uint32_t kind, size_t label, uint32_t seed) : engine_(kind * 1000003u + uint32_t(label) * 10007u + seed) {}

    double uniform() { return double(engine_() >> 8) / double(1u << 24); }
    double between(double low, double high) { return low + (high - low) * uniform(); }
    double normal()
    {
        const double u = std::max(uniform(), 1e-12);
        return std::sqrt(-2.0 * std::log(u)) * std::cos(kTwoPi * uniform());
    }

private:
    std::mt19937 engine_;
};

// A second-order section after the audio cookbook's high- and band-pass.
class Biquad {
public:
    static Biquad highPass(double frequency, double q)
    {
        const double w = kTwoPi * frequency / kSyntheticRate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double c = std::cos(w);
        return Biquad((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
    }
    static Biquad bandPass(double frequency, double q)
    {
        const double w = kTwoPi * frequency / kSyntheticRate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double c = std::cos(w);
        return Biquad(alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
    }

    double operator()(double x)
    {
        const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    Biquad(double b0, double b1, double b2, double a0, double a1, double a2)
        : b0_(b0 / a0), b1_(b1 / a0), b2_(b2 / a0), a1_(a1 / a0), a2_(a2 / a0)
    {
    }

    double b0_, b1_, b2_, a1_, a2_;
    double x1_ = 0.0, x2_ = 0.0, y1_ = 0.0, y2_ = 0.0;
};

double noteFrequency(double note)
{
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// What sets one family's tones apart: range, partials, envelope, movement.
struct ToneRecipe {
    double lowNote, highNote;
    int partials;
    double tilt;           // partial h at h^-tilt
    double evenLevel;      // even partials scaled by this (0.1: a reed's odd spectrum)
    double peakPartial;    // > 0: partials around this one stand out (brass)
    double formant;        // > 0: a resonance at this frequency (vocal)
    std::vector<double> ratios; // partial frequencies when not harmonic
    double attack;         // seconds to full level
    double decay;          // 1/s after the attack, 0 sustains
    double partialDecay;   // extra decay per partial number (strings, keys)
    double vibrato;        // depth as a fraction of the frequency
    double breath;         // level of band-passed noise beside the tone
    double stretch;        // inharmonicity: partial h at h * sqrt(1 + stretch h^2)
    double seconds;
};

const ToneRecipe& toneRecipe(size_t family)
{
    static const ToneRecipe recipes[] = {
        // Bass: low, dark, plucked.
        {28, 45, 12, 1.8, 1.0, 0, 0, {}, 0.005, 1.2, 0.3, 0.0, 0.0, 0.0, 1.0},
        // Bowed string: slow bow, bright sawtooth, vibrato.
        {55, 76, 20, 1.0, 1.0, 0, 0, {}, 0.18, 0.0, 0.0, 0.006, 0.02, 0.0, 1.0},
        // Brass: partials peaking around the fourth, a firm onset.
        {46, 65, 16, 0.3, 1.0, 4.0, 0, {}, 0.05, 0.0, 0.0, 0.002, 0.01, 0.0, 1.0},
        // Flute: almost a sine, breathy, high.
        {72, 91, 4, 3.0, 1.0, 0, 0, {}, 0.08, 0.0, 0.0, 0.004, 0.12, 0.0, 1.0},
        // Guitar: plucked, mid range, higher partials dying first.
        {40, 64, 16, 1.2, 1.0, 0, 0, {}, 0.003, 2.0, 0.6, 0.0, 0.0, 0.00005, 1.0},
        // Keyboard: struck, stretched partials, a long decay.
        {48, 84, 14, 1.5, 1.0, 0, 0, {}, 0.002, 1.0, 0.4, 0.0, 0.0, 0.0004, 1.0},
        // Mallet: a free bar's inharmonic modes, a short ring.
        {60, 81, 4, 0.6, 1.0, 0, 0, {1.0, 2.76, 5.40, 8.93}, 0.001, 9.0, 3.0, 0.0, 0.0, 0.0, 1.0},
        // Organ: flat and steady.
        {48, 79, 8, 0.2, 1.0, 0, 0, {1.0, 2.0, 3.0, 4.0, 6.0, 8.0}, 0.012, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0},
        // Plucked string: high and short, nearly pure.
        {67, 88, 8, 2.2, 1.0, 0, 0, {}, 0.002, 4.5, 1.2, 0.0, 0.0, 0.0, 1.0},
        // Reed: odd partials, a soft onset.
        {50, 74, 15, 1.0, 0.1, 0, 0, {}, 0.04, 0.0, 0.0, 0.003, 0.03, 0.0, 1.0},
        // Synth: every partial nearly as loud, a hard onset.
        {40, 76, 30, 0.5, 1.0, 0, 0, {}, 0.004, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0},
        // Vocal: a formant over a low voice, wide vibrato.
        {45, 67, 24, 0.8, 1.0, 0, 800.0, {}, 0.1, 0.0, 0.0, 0.015, 0.02, 0.0, 1.0},
    };
    return recipes[family % std::size(recipes)];
}

aligned_vector renderTone(const ToneRecipe& recipe, Draw& draw)
{
    const double f0 = noteFrequency(draw.between(recipe.lowNote, recipe.highNote));
    const double level = draw.between(0.3, 0.9);
    const double attack = recipe.attack * draw.between(0.7, 1.4);
    const double decay = recipe.decay * draw.between(0.7, 1.4);
    const double tilt = recipe.tilt + draw.between(-0.15, 0.15);
    const double vibratoRate = draw.between(4.5, 6.5);
    const double formant = recipe.formant * draw.between(0.8, 1.3);
    const size_t frames = size_t(recipe.seconds * kSyntheticRate);
    const size_t partials = recipe.ratios.empty() ? size_t(recipe.partials) : recipe.ratios.size();

    std::vector<double> frequency(partials), amplitude(partials), phase(partials);
    double sum = 0.0;
    for (size_t p = 0; p < partials; ++p) {
        const double h = double(p + 1);
        frequency[p] = recipe.ratios.empty() ? f0 * h * std::sqrt(1.0 + recipe.stretch * h * h) : f0 * recipe.ratios[p];
        double a = std::pow(h, -tilt);
        if (p % 2 == 1)
            a *= recipe.evenLevel;
        if (recipe.peakPartial > 0.0)
            a *= std::exp(-0.5 * std::pow((h - recipe.peakPartial) / 3.0, 2.0));
        if (recipe.formant > 0.0)
            a *= 0.15 + std::exp(-0.5 * std::pow((frequency[p] - formant) / 250.0, 2.0));
        if (frequency[p] >= 0.45 * kSyntheticRate)
            a = 0.0;
        amplitude[p] = a;
        phase[p] = draw.between(0.0, kTwoPi);
        sum += a;
    }
    Biquad breathFilter = Biquad::bandPass(std::min(3.0 * f0, 8000.0), 1.0);

    aligned_vector x(frames);
    for (size_t n = 0; n < frames; ++n) {
        const double t = double(n) / kSyntheticRate;
        const double onset = t < attack ? t / attack : 1.0;
        const double release = t > recipe.seconds - 0.02 ? (recipe.seconds - t) / 0.02 : 1.0;
        const double wobble = 1.0 + recipe.vibrato * std::sin(kTwoPi * vibratoRate * t);
        double v = 0.0;
        for (size_t p = 0; p < partials; ++p) {
            const double fade = std::exp(-(decay + recipe.partialDecay * double(p)) * std::max(0.0, t - attack));
            v += amplitude[p] * fade * std::sin(phase[p] + kTwoPi * frequency[p] * wobble * t);
        }
        v = v / sum + recipe.breath * breathFilter(draw.normal());
        x[n] = float(level * onset * release * v);
    }
    return x;
}

// A pitched decay whose frequency falls from start to end with the given time constant.
double sweptSine(double& phase, double t, double start, double end, double fall)
{
    phase += kTwoPi * (end + (start - end) * std::exp(-t / fall)) / kSyntheticRate;
    return std::sin(phase);
}

aligned_vector renderDrum(size_t type, Draw& draw)
{
    const size_t frames = size_t(0.5 * kSyntheticRate);
    const double level = draw.between(0.4, 0.95);
    const double vary = draw.between(0.75, 1.3);
    aligned_vector x(frames);
    double phase = 0.0;
    switch (type % 10) {
    case 0: { // Kick: a falling sine with a click.
        const double start = draw.between(140.0, 200.0), end = draw.between(42.0, 60.0);
        for (size_t n = 0; n < frames; ++n) {
            const double t = double(n) / kSyntheticRate;
            const double click = t < 0.002 ? 0.3 * draw.normal() : 0.0;
            x[n] = float(sweptSine(phase, t, start, end, 0.035) * std::exp(-8.0 * vary * t) + click);
        }
        break;
    }
    case 1: { // Snare: a short body under bright noise.
        Biquad wires = Biquad::highPass(draw.between(1200.0, 2200.0), 0.7);
        const double body = draw.between(170.0, 240.0);
        for (size_t n = 0; n < frames; ++n) {
            const double t = double(n) / kSyntheticRate;
            x[n] = float(0.5 * std::sin(kTwoPi * body * t) * std::exp(-30.0 * t) +
                         wires(draw.normal()) * 0.6 * std::exp(-14.0 * vary * t));
        }
        break;
    }
    case 2:   // Closed hi-hat: very high noise, gone in tens of milliseconds.
    case 3: { // Open hi-hat: the same, ringing on.
        Biquad hat = Biquad::highPass(draw.between(6500.0, 8500.0), 0.7);
        const double decay = (type == 2 ? 55.0 : 5.0) * vary;
        for (size_t n = 0; n < frames; ++n)
            x[n] = float(hat(draw.normal()) * std::exp(-decay * double(n) / kSyntheticRate));
        break;
    }
    case 4: { // Tom: a higher falling sine, longer than a kick.
        const double start = draw.between(110.0, 260.0);
        for (size_t n = 0; n < frames; ++n) {
            const double t = double(n) / kSyntheticRate;
            x[n] = float(sweptSine(phase, t, start, 0.75 * start, 0.08) * std::exp(-6.0 * vary * t) +
                         (t < 0.01 ? 0.1 * draw.normal() : 0.0));
        }
        break;
    }
    case 5: { // Cymbal: dense inharmonic modes over broad noise, a long decay.
        Biquad wash = Biquad::bandPass(draw.between(4000.0, 6500.0), 0.6);
        std::vector<double> modes(24);
        for (double& f : modes)
            f = draw.between(400.0, 9000.0);
        for (size_t n = 0; n < frames; ++n) {
            const double t = double(n) / kSyntheticRate;
            double v = 0.0;
            for (double f : modes)
                v += std::sin(kTwoPi * f * t);
            x[n] = float((0.03 * v + wash(draw.normal())) * std::exp(-2.5 * vary * t));
        }
        break;
    }
    case 6: { // Clap: three quick bursts of mid noise, then a tail.
        Biquad hands = Biquad::bandPass(draw.between(1000.0, 1600.0), 2.0);
        const double gap = draw.between(0.008, 0.013);
        for (size_t n = 0; n < frames; ++n) {
            const double t = double(n) / kSyntheticRate;
            double e = 0.0;
            for (int burst = 0; burst < 3; ++burst) {
                const double since = t - burst * gap;
                if (since >= 0.0 && since < gap)
                    e = std::max(e, std::exp(-300.0 * since));
            }
            if (t >= 3.0 * gap)
                e = std::exp(-18.0 * vary * (t - 3.0 * gap));
            x[n] = float(hands(draw.normal()) * 2.0 * e);
        }
        break;
    }
    case 7: { // Shaker: high noise that swells and fades.
        Biquad beads = Biquad::highPass(draw.between(3500.0, 5000.0), 0.7);
        const double peak = draw.between(0.03, 0.06);
        for (size_t n = 0; n < frames; ++n) {
            const double t = double(n) / kSyntheticRate;
            const double e = std::exp(-0.5 * std::pow((t - peak) / (0.025 * vary), 2.0));
            x[n] = float(beads(draw.normal()) * e);
        }
        break;
    }
    case 8: { // Hand drum: a mid sine with a slap.
        Biquad slap = Biquad::bandPass(2000.0, 1.5);
        const double pitch = draw.between(280.0, 520.0);
        for (size_t n = 0; n < frames; ++n) {
            const double t = double(n) / kSyntheticRate;
            x[n] = float(sweptSine(phase, t, 1.1 * pitch, pitch, 0.02) * std::exp(-16.0 * vary * t) +
                         slap(draw.normal()) * std::exp(-120.0 * t));
        }
        break;
    }
    default: { // Other percussion: a bell of two square-ish partials.
        const double f1 = draw.between(500.0, 600.0), f2 = f1 * draw.between(1.45, 1.55);
        for (size_t n = 0; n < frames; ++n) {
            const double t = double(n) / kSyntheticRate;
            const double v = std::tanh(3.0 * std::sin(kTwoPi * f1 * t)) + std::tanh(3.0 * std::sin(kTwoPi * f2 * t));
            x[n] = float(0.4 * v * std::exp(-10.0 * vary * t));
        }
        break;
    }
    }
    for (float& v : x)
        v = float(std::clamp(double(v) * level, -1.0, 1.0));
    return x;
}

aligned_vector renderNoise(Draw& draw)
{
    const size_t frames = size_t(1.0 * kSyntheticRate);
    Biquad colour = Biquad::bandPass(draw.between(300.0, 8000.0), draw.between(0.4, 2.0));
    const double attack = draw.between(0.001, 0.2);
    const double decay = draw.between(0.0, 8.0);
    const double level = draw.between(0.3, 0.9);
    aligned_vector x(frames);
    for (size_t n = 0; n < frames; ++n) {
        const double t = double(n) / kSyntheticRate;
        const double onset = t < attack ? t / attack : 1.0;
        x[n] = float(std::clamp(level * onset * std::exp(-decay * t) * colour(draw.normal()), -1.0, 1.0));
    }
    return x;
}

} // namespace

aligned_vector instrumentTone(size_t family, uint32_t seed)
{
    Draw draw(1, family, seed);
    return renderTone(toneRecipe(family), draw);
}

aligned_vector drumHit(size_t type, uint32_t seed)
{
    Draw draw(2, type, seed);
    return renderDrum(type, draw);
}

aligned_vector twoClassSound(int label, uint32_t seed)
{
    Draw draw(3, size_t(label), seed);
    if (label == kTonalLabel)
        return renderTone(toneRecipe(size_t(draw.between(0.0, 12.0))), draw);
    return renderNoise(draw);
}

} // namespace ov::tagging::training

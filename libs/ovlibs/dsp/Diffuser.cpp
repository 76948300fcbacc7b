/*
 * Runs stereo audio through eight all-pass units in series, frame by frame. process turns two
 * oscillators, derives line-length multipliers from them, then has SetDelays and Step work on the
 * units of the active kind, sparse or dense. setParameter turns the angle into matrices through
 * DesignUnits, and size and modulation into the base and depth that process reads. The matrices
 * start at zero, so the output stays silent until kAngle or kDense is set, and the oscillators
 * need setSampleRate before they turn.
 */
#include "dsp/Diffuser.h"

#include "dsp/MatrixVectorProduct.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

namespace OV::DSP {

namespace {

std::atomic<uint32_t> gNextDiffuser{0};

constexpr float kDiffuserHalfPi = 1.5707964f;
// Cosine and sine of one angle: their squares must sum to 1, or the rotation would add or lose
// energy in the feedback.
constexpr float kDiffuserCouplingCos = 0.9998000264f;
constexpr float kDiffuserCouplingSin = 0.0199986659f;
constexpr double kDiffuserFlipProbability = 0.5;

// Nominal lengths per unit: dense lines 0..3, sparse lines 0..1; standard and alternate primes.
constexpr uint32_t kDiffuserDenseStandard[8][4] = {{577, 859, 587, 857},     {643, 977, 647, 971},   {877, 1301, 881, 1297},
                                           {1019, 1531, 1033, 1523}, {1823, 2711, 1831, 2707}, {2293, 3389, 2309, 3371},
                                           {3541, 2377, 3547, 2371}, {3823, 2579, 3833, 2557}};
constexpr uint32_t kDiffuserSparseStandard[8][2] = {{577, 587},   {653, 643},   {811, 821},   {1103, 1087},
                                            {1823, 1861}, {2297, 2293}, {2791, 2797}, {3739, 3733}};
constexpr uint32_t kDiffuserDenseAlternate[8][4] = {{547, 821, 557, 811},     {661, 1013, 673, 997},  {947, 1433, 953, 1429},
                                            {1229, 1753, 1231, 1747}, {1993, 2939, 2029, 2917}, {2131, 3191, 2141, 3187},
                                            {3659, 2441, 3671, 2437}, {3733, 2521, 3739, 2503}};
constexpr uint32_t kDiffuserSparseAlternate[8][2] = {{547, 557},   {673, 661},   {947, 953},   {1249, 1229},
                                             {1597, 1601}, {2137, 2131}, {3001, 3011}, {3583, 3581}};

} // namespace

void Diffuser::SetNextInstanceNumber(uint32_t number)
{
    gNextDiffuser.store(number);
}

Diffuser::Diffuser(bool alternatePrimes)
{
    // The unsigned product wraps modulo 2^32, so instance 0 starts from state 0 and instance 1
    // from 2654289788.
    randomState = gNextDiffuser.fetch_add(1) * 2654289788u;
    for (int32_t u = 0; u < kUnits; ++u) {
        Unit& d = denseUnits[u];
        Unit& s = sparseUnits[u];
        d.n = 4;
        s.n = 2;
        for (int32_t l = 0; l < 4; ++l)
            d.lines.emplace_back(alternatePrimes ? kDiffuserDenseAlternate[u][l] : kDiffuserDenseStandard[u][l]);
        for (int32_t l = 0; l < 2; ++l)
            s.lines.emplace_back(alternatePrimes ? kDiffuserSparseAlternate[u][l] : kDiffuserSparseStandard[u][l]);
        for (Unit* unit : {&d, &s})
            for (int32_t l = 0; l < unit->n; ++l)
                unit->delays[l] = int32_t(unit->lines[size_t(l)].nominalLength());
        // Channel 0's lines turn towards channel 1's by 0.02 rad.
        s.rotation[0][0] = kDiffuserCouplingCos;
        s.rotation[0][1] = -kDiffuserCouplingSin;
        s.rotation[1][0] = kDiffuserCouplingSin;
        s.rotation[1][1] = kDiffuserCouplingCos;
        for (int32_t k = 0; k < 2; ++k) {
            d.rotation[k][k] = kDiffuserCouplingCos;
            d.rotation[k][k + 2] = -kDiffuserCouplingSin;
            d.rotation[k + 2][k] = kDiffuserCouplingSin;
            d.rotation[k + 2][k + 2] = kDiffuserCouplingCos;
        }
    }
}

// Fills the state-space matrices: a and b give the next line inputs from the line outputs and the
// unit's input, c and d the unit's output. As g and h are sine and cosine of one angle, the rows
// have norm 1 and the unit is lossless; for g = 0.6 and h = 0.8 a sparse row (-g, h) gives 0.36 +
// 0.64 = 1.
void Diffuser::Unit::Design(float g, float h)
{
    float plainA[4][4] = {};
    float plainB[4][2] = {};
    std::fill(&c[0][0], &c[0][0] + 8, 0.0f);
    if (n == 2) {
        for (int32_t k = 0; k < 2; ++k) {
            plainA[k][k] = -g;
            plainB[k][k] = h;
            c[k][k] = h;
        }
    } else {
        // One all-pass nested in another per channel: outer line o is fed by the inner all-pass,
        // whose own line is i. The inner input is v = h * u - g * x[o]; expanding g * v + h * x[i]
        // and h * v - g * x[i] gives the rows for o and i.
        for (int32_t k = 0; k < 2; ++k) {
            const int32_t o = 2 * k, i = 2 * k + 1;
            plainA[o][o] = -g * g;
            plainA[o][i] = h;
            plainA[i][o] = -g * h;
            plainA[i][i] = -g;
            plainB[o][k] = g * h;
            plainB[i][k] = h * h;
            c[k][o] = h;
        }
    }
    d = g;
    // Only what enters the lines is rotated; this preserves norms, so the unit stays lossless,
    // while c and d keep the direct path separate per channel.
    for (int32_t r = 0; r < n; ++r) {
        if (n == 4) {
            // Row r of rotation x plainA: stored row by row, that is column r
            // of the transposes' product, plainA^T x rotation^T.
            productPacket(a[r], &plainA[0][0], 0, &rotation[0][0], r);
        } else {
            for (int32_t col = 0; col < n; ++col) {
                float sum = 0.0f;
                for (int32_t k = 0; k < n; ++k)
                    sum += rotation[r][k] * plainA[k][col];
                a[r][col] = sum;
            }
        }
        for (int32_t col = 0; col < 2; ++col) {
            float sum = 0.0f;
            for (int32_t k = 0; k < n; ++k)
                sum += rotation[r][k] * plainB[k][col];
            b[r][col] = sum;
        }
    }
}

void Diffuser::Unit::Clear()
{
    for (DiffuserDelayLine& line : lines)
        line.clear();
    std::fill(std::begin(y), std::end(y), 0.0f);
    std::fill(std::begin(x), std::end(x), 0.0f);
    std::fill(std::begin(out), std::end(out), 0.0f);
}

void Diffuser::Unit::SetDelays(float first, float second)
{
    for (int32_t l = 0; l < n; ++l) {
        // Dense: lines 0 and 2 take the first multiplier; sparse: line 0.
        const bool takesFirst = n == 2 ? l == 0 : (l & 1) == 0;
        const float length = float(lines[size_t(l)].nominalLength()) * (takesFirst ? first : second);
        // Truncation splits the length for Step: 288.5 becomes delay 288 and fraction 0.5.
        delays[l] = int32_t(length);
        fractions[l] = length - float(delays[l]);
    }
}

// Both the output and the line inputs are computed from the x left by the previous frame, so x may
// be replaced only after both loops.
void Diffuser::Unit::Step(float& left, float& right)
{
    const float u[2] = {left, right};
    for (int32_t k = 0; k < 2; ++k) {
        float sum = d * u[k];
        for (int32_t l = 0; l < n; ++l)
            sum += c[k][l] * x[l];
        out[k] = sum;
    }
    for (int32_t r = 0; r < n; ++r) {
        float sum = b[r][0] * u[0] + b[r][1] * u[1];
        for (int32_t l = 0; l < n; ++l)
            sum += a[r][l] * x[l];
        y[r] = sum;
    }
    for (int32_t l = 0; l < n; ++l) {
        DiffuserDelayLine& line = lines[size_t(l)];
        line.push(y[l]);
        const int32_t dl = delays[l];
        // Four neighbouring samples for the cubic: t = 0 yields x1 and t = 1 yields x0. The newer
        // x1 is the starting point because the result is not used until the next frame's Step,
        // which adds one frame of delay.
        const float x2 = line.read(2 - dl), x1 = line.read(1 - dl), x0 = line.read(-dl), xm1 = line.read(-dl - 1);
        const float t = fractions[l];
        const float c1 = 0.5f * (x0 - x2);
        const float c2 = x2 - 2.5f * x1 + 2.0f * x0 - 0.5f * xm1;
        const float c3 = 1.5f * (x1 - x0) + 0.5f * (xm1 - x2);
        x[l] = ((c3 * t + c2) * t + c1) * t + x1;
    }
    left = out[0];
    right = out[1];
}

void Diffuser::DesignUnits(bool denseKind)
{
    const float g = std::sin(coefficientAngle);
    const float h = std::cos(coefficientAngle);
    for (Unit& unit : denseKind ? denseUnits : sparseUnits)
        unit.Design(g, h);
}

void Diffuser::UpdateRates()
{
    const float rest = 1.0f - modulation;
    const double w[2] = {double(rest + 0.5f) * 2.0 * std::numbers::pi / sampleRate,
                         double(rest * 1.42857f + 0.714285f) * 2.0 * std::numbers::pi / sampleRate};
    for (int32_t o = 0; o < 2; ++o) {
        Phasor& p = oscillators[o];
        p.w = w[o];
        p.c = std::cos(p.w) * p.gain;
        p.s = std::sin(p.w) * p.gain;
    }
}

bool Diffuser::setSampleRate(float rate, int32_t)
{
    // Written as a negated comparison so that NaN is rejected too.
    if (!(rate > 0.0f) || !std::isfinite(rate))
        return false;
    sampleRate = rate;
    // A quarter of a second: 12000 frames at 48 kHz.
    flipPeriod = flipCountdown = int32_t(rate * 0.25f);
    for (Phasor& p : oscillators)
        p.gain = 1.0;
    UpdateRates();
    for (Phasor& p : oscillators) {
        const double x = p.x;
        // A phasor still at (0, 0) lands on (1, 0), the unit circle that process then keeps it on.
        p.x = p.c * x - p.s * p.y + 1.0;
        p.y = p.c * p.y + p.s * x;
    }
    return true;
}

// Parameters, matrices, the random state, the flip countdown and the directions survive.
void Diffuser::reset()
{
    for (Unit* units : {denseUnits, sparseUnits})
        for (int32_t u = 0; u < kUnits; ++u)
            units[u].Clear();
    for (Phasor& p : oscillators) {
        p.x = 1.0;
        p.y = 0.0;
    }
}

bool Diffuser::Reversed(int32_t oscillator) const
{
    const Phasor& p = oscillators[oscillator & 1];
    // Comparing signs rather than testing s alone stays right when w exceeds pi and its sine is
    // itself negative.
    return p.s * std::sin(p.w) < 0.0;
}

void Diffuser::setParameter(uint32_t index, float value)
{
    if (!FXPLUGIN::IsAcceptedParameter(index, kParameterCount, value))
        return;
    switch (index) {
    case kAngle:
        angle = value;
        // The complement makes g the cosine of the set angle: at 0, g is about 1 and h about 0, so
        // the input passes almost straight through.
        coefficientAngle = kDiffuserHalfPi - value;
        DesignUnits(dense);
        break;
    case kSize:
        // Size and depth keep base + depth equal to size. At size 1 and modulation 1, depth is
        // 0.02 and base 0.98, so the multipliers span 0.96 to 1 and lines never exceed their
        // nominal length while the phasors stay on the unit circle. A setting of 0.5 is stored,
        // and reported, as 0.525.
        size = value * 0.95f + 0.05f;
        depth = size * modulation * 0.02f;
        base = size - depth;
        break;
    case kModulation:
        modulation = value;
        depth = size * value * 0.02f;
        base = size - depth;
        UpdateRates();
        break;
    case kDense:
        dense = value >= 0.5f;
        // kAngle designs just the active kind, so the kind switched to may hold matrices of an
        // older angle. Its lines are cleared as well, or audio from its last use would sound.
        DesignUnits(dense);
        for (Unit& unit : dense ? denseUnits : sparseUnits)
            unit.Clear();
        break;
    default: break;
    }
}

float Diffuser::getParameter(uint32_t index) const
{
    switch (index) {
    case kAngle: return angle;
    case kSize: return size;
    case kModulation: return modulation;
    case kDense: return dense ? 1.0f : 0.0f;
    default: return 0.0f;
    }
}

double Diffuser::Draw()
{
    const auto next = [this] {
        randomState = randomState * 435898247u + 382842987u;
        return double(randomState);
    };
    // Separate statements fix the order of the draws. The second becomes the upper 32 bits and so
    // all but decides whether the result is below 0.5.
    const double low = next();
    const double high = next();
    return (low + high * 4294967296.0) / 18446744073709551616.0;
}

void Diffuser::process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void*, int32_t)
{
    Unit* units = dense ? denseUnits : sparseUnits;
    for (uint32_t j = 0; j < numFrames; ++j) {
        // Negating s reverses the rotation without moving the phasor, so the line lengths change
        // direction but do not jump.
        if (--flipCountdown == 0) {
            flipCountdown = flipPeriod;
            for (Phasor& p : oscillators)
                if (Draw() < kDiffuserFlipProbability)
                    p.s = -p.s;
        }
        for (Phasor& p : oscillators) {
            const double x = p.x;
            p.x = x * p.c - p.y * p.s;
            p.y = x * p.s + p.y * p.c;
        }
        const auto ax = float(oscillators[0].x), ay = float(oscillators[0].y);
        const auto bx = float(oscillators[1].x), by = float(oscillators[1].y);
        const float p[8] = {base + depth * ay, base + depth * ax, base - depth * ay, base - depth * ax,
                            base + depth * by, base + depth * bx, base - depth * by, base - depth * bx};
        // Units 0 to 3 follow oscillator A, 4 to 7 B. Within a unit the two multipliers are a
        // quarter turn apart; neighbours such as 0 and 1 take opposite signs, so their multipliers
        // average to base and the drift of the total delay largely cancels.
        const int32_t pairs[kUnits][2] = {{0, 1}, {2, 3}, {1, 0}, {3, 2}, {4, 5}, {6, 7}, {5, 4}, {7, 6}};
        // Both inputs are read before either output is written, so the buffers may be the same.
        float left = inputs[0][j];
        float right = inputs[1][j];
        for (int32_t u = 0; u < kUnits; ++u) {
            units[u].SetDelays(p[pairs[u][0]], p[pairs[u][1]]);
            units[u].Step(left, right);
        }
        outputs[0][j] = left;
        outputs[1][j] = right;
    }
}

} // namespace OV::DSP

/*
 * Derives a smooth spectral envelope from a pitched sample and hands it to the filter design.
 * AnalyzeEnvelope runs the chain: the signal is cut into frames, quiet ones are dropped, the rest
 * are averaged by power, smoothed on a semitone scale, reduced to a peak per harmonic band, joined
 * by a monotone cubic and rescaled. Root key and sample rate set both frame length and bands.
 * Unusable input makes a step throw, and DyxAnalyzeSample turns that into a return code.
 */
#include "engine/effects/BDyxAnalysis.h"

#include "engine/effects/BDyxFilterDesign.h"
#include "platform/RealTransform.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace dyx_analysis {

// 12 log2(x) = kSemitonesPerLn ln(x).
constexpr double kSemitonesPerLn = 17.31234049066756;

void RequireInput(bool present)
{
    if (!present)
        throw std::invalid_argument("empty analysis input");
}

// The K magnitudes mirrored to N values, bins 0 and N/2 not repeated.
std::vector<double> Mirrored(const std::vector<double>& half, uint32_t n)
{
    std::vector<double> full(n);
    const uint32_t k = n / 2 + 1;
    std::copy(half.begin(), half.begin() + k, full.begin());
    for (uint32_t i = k; i < n; ++i)
        full[i] = half[n - i];
    return full;
}

} // namespace dyx_analysis

std::vector<double> DyxTukeyWindow(uint32_t length, bool scaled)
{
    dyx_analysis::RequireInput(length > 0);
    std::vector<double> w(length, 1.0);
    // For length 8, q is 2 and the window runs 0.5, 1 ... 1, 0.5: the fades start above zero, so
    // no sample is lost entirely. Below length 3, q is 0 and the window stays at 1.
    const uint32_t q = (length + 1) / 4;
    for (uint32_t i = 0; i < length && q > 0; ++i) {
        if (i >= length - std::min(q, length))
            w[i] = 0.5 - 0.5 * std::cos(double(length - i) * M_PI / double(q));
        else if (i < q)
            w[i] = 0.5 - 0.5 * std::cos(double(i + 1) * M_PI / double(q));
    }
    if (scaled) {
        double sum = 0.0;
        for (const double v : w)
            sum += v * v;
        // Makes the squares sum to `length`, so windowing keeps the mean power of a steady signal.
        // The sum cannot be zero because the window has no zero values.
        const double scale = std::sqrt(double(length)) / std::sqrt(sum);
        for (double& v : w)
            v *= scale;
    }
    return w;
}

std::vector<std::vector<double>> DyxPowerSpectra(const std::vector<double>& signal, uint32_t frameLength,
                                                 uint32_t transformSize)
{
    dyx_analysis::RequireInput(!signal.empty() && frameLength > 1 && frameLength <= transformSize &&
                               signal.size() >= frameLength);
    // For an odd length the hop rounds down: 1001 gives half 501 and hop 500. A frame length of 1
    // would make the hop 0, hence the check above. The last frame ends at frames * hop + half,
    // within the signal.
    const uint32_t half = (frameLength + 1) / 2;
    const uint32_t hop = frameLength - half;
    const size_t frames = (signal.size() - half) / hop;
    const std::vector<double> window = DyxTukeyWindow(frameLength, true);
    platform::RealTransform transform(int32_t(transformSize), platform::RealTransform::kForward);
    std::vector<std::vector<double>> spectra;
    spectra.reserve(frames);
    const uint32_t bins = transformSize / 2 + 1;
    for (size_t f = 0; f < frames; ++f) {
        double* in = transform.Real();
        const double* from = signal.data() + f * hop;
        for (uint32_t i = 0; i < frameLength; ++i)
            in[i] = from[i] * window[i];
        std::fill(in + frameLength, in + transformSize, 0.0);
        transform.Execute();
        const double* out = transform.Spectrum();
        std::vector<double> power(bins);
        for (uint32_t k = 0; k < bins; ++k)
            power[k] = out[2 * k] * out[2 * k] + out[2 * k + 1] * out[2 * k + 1];
        spectra.push_back(std::move(power));
    }
    return spectra;
}

// Packs the kept frames to the front in order. With sums 10, 0.5 and 4 and a gate of 0.1 the
// threshold is 1: the second frame goes and the third moves to slot 1. In silence the threshold is
// 0 and nothing is dropped.
void DyxGateFrames(std::vector<std::vector<double>>& spectra, double gate)
{
    dyx_analysis::RequireInput(!spectra.empty());
    std::vector<double> sums(spectra.size());
    for (size_t f = 0; f < spectra.size(); ++f)
        for (const double p : spectra[f])
            sums[f] += p;
    const double threshold = gate * *std::max_element(sums.begin(), sums.end());
    size_t kept = 0;
    for (size_t f = 0; f < spectra.size(); ++f) {
        if (sums[f] < threshold)
            continue;
        if (kept != f)
            spectra[kept] = std::move(spectra[f]);
        ++kept;
    }
    spectra.resize(kept);
}

double BDyxAnalysis::Fundamental() const
{
    return 440.0 * std::pow(2.0, (double(rootKey) - 69.0) / 12.0);
}

uint32_t BDyxAnalysis::PrepareSignal(std::vector<double>& signal) const
{
    dyx_analysis::RequireInput(!signal.empty());
    // At key 69 and 44.1 kHz, 32 periods are 3207 samples; at key 45 they would be 12829, so the
    // transform size of 8192 caps the frame. A signal at least that long is left untouched.
    const double periodsLength = std::round(double(periods) * double(sampleRate) / Fundamental());
    const auto n = uint32_t(std::min(double(transformSize), periodsLength));
    if (signal.size() < n) {
        signal.resize(n, 0.0);
        const std::vector<double> taper = DyxTukeyWindow(n, false);
        for (uint32_t i = 0; i < n; ++i)
            signal[i] *= taper[i];
    }
    return n;
}

// Replaces power by its mean over bands `smoothing` semitones wide, with linear ramps across the
// borders. The input is magnitudes, squared here first and rooted at the end. Bins outside the
// bands, such as the mirrored upper half, keep their value.
void BDyxAnalysis::SmoothBands(std::vector<double>& spectrum) const
{
    dyx_analysis::RequireInput(spectrum.size() == transformSize);
    const double n = double(transformSize);
    const double delta = double(sampleRate) / n;
    for (double& v : spectrum)
        v *= v;
    const double pLow = 69.0 + dyx_analysis::kSemitonesPerLn * std::log(delta / 440.0);
    const double pHigh = 69.0 + dyx_analysis::kSemitonesPerLn * std::log((n / 2.0 - 1.0) * delta / 440.0);
    std::vector<int64_t> edges;
    // Edges are laid from the top down. p = 69 lies at bin 81.73 and gives edge 82. `smoothing`
    // must be above zero or p never falls; DyxAnalyzeSample refuses other values.
    for (double p = pHigh; p > pLow; p -= smoothing)
        edges.push_back(int64_t(std::floor(440.0 * std::pow(2.0, (p - 69.0) / 12.0) * n / double(sampleRate) + 1.0)));
    std::reverse(edges.begin(), edges.end());

    const auto size = int64_t(spectrum.size());
    // Means are read from `spectrum` and written to `smoothed`, so a ramp never feeds into the
    // next mean.
    std::vector<double> smoothed = spectrum;
    int64_t previousWidth = 0;
    double previousMean = 0.0;
    for (size_t e = 0; e + 1 < edges.size(); ++e) {
        const int64_t a = std::clamp<int64_t>(edges[e], 0, size);
        const int64_t b = std::clamp<int64_t>(edges[e + 1], 0, size);
        // At low pitch a band can be narrower than a bin, so neighbouring edges coincide. Such a
        // band is skipped and leaves a width of 0, which means no ramp into the next one.
        if (a != b) {
            double mean = 0.0;
            for (int64_t i = a; i < b; ++i)
                mean += spectrum[size_t(i)];
            mean /= double(b - a);
            for (int64_t i = a; i < b; ++i)
                smoothed[size_t(i)] = mean;
            // The ramp covers half the previous band's width on either side of the border. A
            // previous width of 4 gives t = 2, and bins a - 2 to a + 1 take 0, 1/3, 2/3 and all of
            // the step between the two means.
            const int64_t t = (previousWidth + 1) / 2;
            if (2 * t <= 1) {
                if (a - t >= 0 && a - t < size)
                    smoothed[size_t(a - t)] = mean;
            } else {
                for (int64_t i = 0; i < 2 * t; ++i) {
                    const int64_t at = a - t + i;
                    if (at >= 0 && at < size)
                        smoothed[size_t(at)] = previousMean + (mean - previousMean) * double(i) / double(2 * t - 1);
                }
            }
            previousMean = mean;
        }
        previousWidth = b - a;
    }
    for (size_t i = 0; i < spectrum.size(); ++i)
        spectrum[i] = std::sqrt(smoothed[i]);
}

std::vector<BDyxAnalysis::Band> BDyxAnalysis::HarmonicBands() const
{
    const double f0 = Fundamental();
    const double nyquist = std::floor(double(sampleRate) / 2.0);
    std::vector<Band> bands;
    if (f0 < 0.0001 || f0 > double(sampleRate)) {
        bands.push_back({0.0, std::floor(double(sampleRate) / 4.0), nyquist});
        return bands;
    }
    // At 440 Hz and 44.1 kHz this gives 50 bands, the first from 220 to 660 Hz. The outer borders
    // are then moved to 0 and Nyquist so the bands span the whole range.
    for (double h = f0; h < nyquist; h += f0)
        bands.push_back({std::max(h - f0 / 2.0, 0.0), h, h + f0 / 2.0});
    // A fundamental above half the rate leaves no band: nothing to pick from.
    dyx_analysis::RequireInput(!bands.empty());
    bands.front().lower = 0.0;
    bands.back().upper = nyquist;
    return bands;
}

std::vector<BDyxAnalysis::Point> BDyxAnalysis::PickHarmonicPeaks(const std::vector<Band>& bands,
                                                                 const std::vector<double>& smoothed) const
{
    dyx_analysis::RequireInput(!bands.empty() && smoothed.size() >= transformSize / 2 + 1);
    const double n = double(transformSize);
    const auto lastBin = int64_t(transformSize / 2);
    std::vector<int64_t> lower(bands.size());
    std::vector<int64_t> upper(bands.size());
    for (size_t i = 0; i < bands.size(); ++i) {
        lower[i] = int64_t(std::floor(bands[i].lower * n / double(sampleRate)));
        upper[i] = std::min(int64_t(std::floor(bands[i].upper * n / double(sampleRate))), lastBin);
    }
    // Each band starts one bin after the previous one ends, so no bin is searched twice. At 440 Hz
    // the first band is bins 0 to 122 and the second 123 to 204.
    for (size_t i = 0; i + 1 < bands.size(); ++i)
        lower[i + 1] = upper[i] + 1;
    std::vector<Point> points;
    for (size_t i = 0; i < bands.size(); ++i) {
        const int64_t length = upper[i] - lower[i] + 1;
        if (length < 1)
            continue;
        int64_t best = 0;
        double bestValue = -1.0;
        for (int64_t j = 0; j < length; ++j) {
            // The raised cosine favours the band's middle, where the harmonic is expected. It only
            // steers the choice: the stored amplitude is unweighted. A one-bin band gets weight 1
            // to avoid dividing by zero.
            const double weight =
                length > 1 ? 0.5 * (1.0 - std::cos(2.0 * M_PI * double(j) / double(length - 1))) : 1.0;
            const double value = weight * smoothed[size_t(lower[i] + j)];
            if (value > bestValue) {
                bestValue = value;
                best = j;
            }
        }
        points.push_back({double(lower[i] + best) / n, smoothed[size_t(lower[i] + best)]});
    }
    dyx_analysis::RequireInput(!points.empty());
    // The interpolation spans 0 to 0.5, so both ends need a point; an added one takes 0.33 of its
    // neighbour's amplitude. This also guarantees the two points PchipSlopes requires.
    if (points.front().position != 0.0)
        points.insert(points.begin(), Point{0.0, 0.33 * points.front().amplitude});
    if (points.back().position != 0.5)
        points.push_back({0.5, 0.33 * points.back().amplitude});
    return points;
}

// Slopes for a monotone piecewise cubic: between two points the curve stays between their
// amplitudes. Positions must rise strictly, since each secant divides by their distance;
// PickHarmonicPeaks delivers them that way.
std::vector<double> BDyxAnalysis::PchipSlopes(const std::vector<Point>& points)
{
    dyx_analysis::RequireInput(points.size() >= 2);
    const size_t count = points.size();
    std::vector<double> h(count - 1);
    std::vector<double> secant(count - 1);
    for (size_t i = 0; i + 1 < count; ++i) {
        h[i] = points[i + 1].position - points[i].position;
        secant[i] = (points[i + 1].amplitude - points[i].amplitude) / h[i];
    }
    std::vector<double> d(count, 0.0);
    if (count == 2) {
        d[0] = d[1] = secant[0];
        return d;
    }
    for (size_t i = 1; i + 1 < count; ++i) {
        // A peak, a dip or a flat stretch keeps slope 0, which prevents overshoot there.
        if (secant[i - 1] * secant[i] <= 0.0)
            continue;
        const double hs = h[i - 1] + h[i];
        const double w1 = (h[i - 1] + hs) / (3.0 * hs);
        const double w2 = (hs + h[i]) / (3.0 * hs);
        const double dmax = std::max(std::fabs(secant[i - 1]), std::fabs(secant[i]));
        const double dmin = std::min(std::fabs(secant[i - 1]), std::fabs(secant[i]));
        // A weighted harmonic mean of both secants, which leans towards the flatter one: equal
        // spacing with secants 1 and 3 gives 1.5, not 2.
        d[i] = dmin / (w1 * secant[i - 1] / dmax + w2 * secant[i] / dmax);
    }
    // One-sided three-point estimate for an end. With unit spacing, secants 1 and 5 give -1, which
    // opposes the nearest secant and becomes 0; secants 1 and -5 give 4, which is limited to 3.
    const auto endSlope = [](double h0, double h1, double s0, double s1) {
        double slope = ((2.0 * h0 + h1) * s0 - h0 * s1) / (h0 + h1);
        if (std::signbit(slope) != std::signbit(s0) || slope == 0.0)
            slope = 0.0;
        else if (std::signbit(s0) != std::signbit(s1) && std::fabs(slope) > std::fabs(3.0 * s0))
            slope = 3.0 * s0;
        return slope;
    };
    d[0] = endSlope(h[0], h[1], secant[0], secant[1]);
    d[count - 1] = endSlope(h[count - 2], h[count - 3], secant[count - 2], secant[count - 3]);
    return d;
}

std::vector<double> BDyxAnalysis::InterpolatePeaks(const std::vector<Point>& points) const
{
    const std::vector<double> d = PchipSlopes(points);
    const uint32_t bins = transformSize / 2 + 1;
    std::vector<double> envelope(bins);
    size_t interval = 0;
    for (uint32_t k = 0; k < bins; ++k) {
        const double x = double(k) / double(transformSize);
        // A position on a point takes the interval that ends there.
        while (interval + 2 < points.size() && x > points[interval + 1].position)
            ++interval;
        const double hi = points[interval + 1].position - points[interval].position;
        const double secant = (points[interval + 1].amplitude - points[interval].amplitude) / hi;
        const double c = (3.0 * secant - 2.0 * d[interval] - d[interval + 1]) / hi;
        const double b = (d[interval] - 2.0 * secant + d[interval + 1]) / (hi * hi);
        const double s = x - points[interval].position;
        envelope[k] = points[interval].amplitude + s * (d[interval] + s * (c + s * b));
    }
    return envelope;
}

// Picks the gain that gives smoothed / scaled envelope a mean square of meanPower over the full
// transform. If the ratio's mean square is 4 and meanPower is 1, c is 2 and the ratio halves.
// Mirroring makes the inner bins count twice, as in meanPower.
std::vector<double> BDyxAnalysis::ScaleEnvelope(const std::vector<double>& envelope,
                                                const std::vector<double>& smoothed, double meanPower) const
{
    const uint32_t bins = transformSize / 2 + 1;
    dyx_analysis::RequireInput(envelope.size() == bins && smoothed.size() >= bins);
    std::vector<double> ratio(bins);
    for (uint32_t k = 0; k < bins; ++k)
        ratio[k] = smoothed[k] / envelope[k];
    const std::vector<double> full = dyx_analysis::Mirrored(ratio, transformSize);
    double sum = 0.0;
    for (const double r : full)
        sum += r * r;
    const double c = std::sqrt(sum / double(transformSize) / meanPower);
    std::vector<double> scaled(envelope);
    for (double& v : scaled)
        v *= c;
    return scaled;
}

std::vector<double> BDyxAnalysis::AnalyzeEnvelope(const std::vector<double>& input) const
{
    dyx_analysis::RequireInput(!input.empty());
    std::vector<double> signal = input;
    const uint32_t frameLength = PrepareSignal(signal);
    std::vector<std::vector<double>> spectra = DyxPowerSpectra(signal, frameLength, transformSize);
    DyxGateFrames(spectra, gate);
    dyx_analysis::RequireInput(!spectra.empty());
    const uint32_t bins = transformSize / 2 + 1;
    std::vector<double> magnitude(bins, 0.0);
    for (const std::vector<double>& power : spectra)
        for (uint32_t k = 0; k < bins; ++k)
            magnitude[k] += power[k];
    for (double& m : magnitude)
        m = std::sqrt(m / double(spectra.size()));

    std::vector<double> spectrum = dyx_analysis::Mirrored(magnitude, transformSize);
    // Taken before SmoothBands overwrites the spectrum, since ScaleEnvelope needs the power of the
    // unsmoothed one.
    double meanPower = 0.0;
    for (const double m : spectrum)
        meanPower += m * m;
    meanPower /= double(transformSize);
    SmoothBands(spectrum);
    const std::vector<Point> points = PickHarmonicPeaks(HarmonicBands(), spectrum);
    const std::vector<double> envelope = InterpolatePeaks(points);
    spectrum.resize(bins);
    return ScaleEnvelope(envelope, spectrum, meanPower);
}

int32_t DyxAnalyzeSample(const float* signal, uint32_t count, uint8_t rootKey, int32_t sampleRate,
                         float* inverseOut, float* forwardOut, double smoothing)
{
    // The negated comparison also turns away a NaN smoothing.
    if (count == 0 || signal == nullptr || inverseOut == nullptr || forwardOut == nullptr || sampleRate <= 0 ||
        !(smoothing > 0.0))
        return -2;
    try {
        const std::vector<double> values(signal, signal + count);
        BDyxAnalysis analysis;
        analysis.smoothing = smoothing;
        analysis.rootKey = rootKey;
        analysis.sampleRate = uint32_t(sampleRate);
        const std::vector<double> envelope = analysis.AnalyzeEnvelope(values);
        const BDyxFilterDesign design;
        // Both filters are complete before either output is touched. The design's default
        // transform size matches the analysis default, which MakeFilter checks through the
        // envelope's length.
        const std::vector<double> inverse = design.MakeFilter(envelope, -1.0);
        const std::vector<double> forward = design.MakeFilter(envelope, 1.0);
        for (uint32_t i = 0; i < BDyxFilterDesign::kFilterLength; ++i) {
            inverseOut[i] = float(inverse[i]);
            forwardOut[i] = float(forward[i]);
        }
    } catch (const std::exception&) {
        return -1;
    }
    return 0;
}

/*
 * Turns an envelope into a filter whose energy comes as early as its magnitude response allows.
 * MakeFilter goes to the time domain, cuts out the windowed middle and passes it to MinimumPhase,
 * which rebuilds the phase from the log magnitude alone with FoldCepstrum's help. The transforms
 * are unscaled, so each way back is divided by its length.
 */
#include "engine/effects/BDyxFilterDesign.h"

#include "platform/RealTransform.h"

#include <cmath>
#include <complex>
#include <stdexcept>

std::vector<double> BDyxFilterDesign::MakeFilter(const std::vector<double>& envelope, double exponent) const
{
    const uint32_t bins = transformSize / 2 + 1;
    if (envelope.size() != bins || filterLength == 0 || filterLength > transformSize)
        throw std::invalid_argument("empty filter design input");
    // The envelope as the real parts of a halfcomplex spectrum: a zero-phase response.
    platform::RealTransform toTime(int32_t(transformSize), platform::RealTransform::kHalfcomplexToReal);
    double* hc = toTime.Real();
    for (uint32_t k = 0; k < transformSize; ++k)
        hc[k] = k < bins ? std::pow(envelope[k], exponent) : 0.0;
    toTime.Execute();
    // Lag 0 moves to the middle; the taps around it are kept.
    const uint32_t half = transformSize / 2;
    // With 8192 and 1536, first is 3328: tap 0 reads index 7424, which is lag -768, and tap 768
    // reads index 0, which is lag 0.
    const uint32_t first = half - filterLength / 2;
    std::vector<double> filter(filterLength);
    for (uint32_t j = 0; j < filterLength; ++j) {
        const double hamming = 0.54 - 0.46 * std::cos(2.0 * M_PI * double(j) / double(filterLength - 1));
        filter[j] = hc[(first + j + half) % transformSize] / double(transformSize) * hamming;
    }
    return MinimumPhase(filter);
}

void BDyxFilterDesign::FoldCepstrum(std::vector<double>& cepstrum) const
{
    const size_t half = cepstrum.size() / 2;
    // For 8 values the factors are 1, 2, 2, 2, 1, 0, 0, 0. Folding the later half onto the earlier
    // one keeps the log magnitude and supplies the matching phase.
    for (size_t i = 1; i < cepstrum.size(); ++i)
        cepstrum[i] *= i < half ? 2.0 : (i == half ? 1.0 : 0.0);
}

std::vector<double> BDyxFilterDesign::MinimumPhase(const std::vector<double>& filter) const
{
    if (filter.empty())
        throw std::invalid_argument("empty filter");
    const auto length = int32_t(filter.size());
    const int32_t bins = length / 2 + 1;
    platform::RealTransform forward(length, platform::RealTransform::kForward);
    platform::RealTransform toCepstrum(length, platform::RealTransform::kHalfcomplexToReal);
    platform::RealTransform inverse(length, platform::RealTransform::kInverse);

    std::copy(filter.begin(), filter.end(), forward.Real());
    forward.Execute();
    double* hc = toCepstrum.Real();
    std::fill(hc, hc + length, 0.0);
    // Only the magnitude goes on, so the input's phase is dropped here.
    for (int32_t k = 0; k < bins; ++k)
        hc[k] = std::log(std::hypot(forward.Spectrum()[2 * k], forward.Spectrum()[2 * k + 1]));
    toCepstrum.Execute();
    std::vector<double> cepstrum(hc, hc + length);
    for (double& c : cepstrum)
        c /= double(length);
    FoldCepstrum(cepstrum);

    // The forward transform is reused, which is possible because its first spectrum has been
    // consumed by now.
    std::copy(cepstrum.begin(), cepstrum.end(), forward.Real());
    forward.Execute();
    for (int32_t k = 0; k < bins; ++k) {
        const std::complex<double> z =
            std::exp(std::complex<double>(forward.Spectrum()[2 * k], forward.Spectrum()[2 * k + 1]));
        inverse.Spectrum()[2 * k] = z.real();
        inverse.Spectrum()[2 * k + 1] = z.imag();
    }
    inverse.Execute();
    std::vector<double> minimum(inverse.Real(), inverse.Real() + length);
    for (double& v : minimum)
        v /= double(length);
    return minimum;
}

/*
 * Slides one float vector over another, as a centred convolution or as a cross-correlation.
 * correlate zeroes the result and has one of two helpers fill it in place: a direct double sum for
 * short inputs, an FFT product for longer ones. Both put lag zero at index longest - 1, which the
 * unbiased division relies on when it turns an index back into a lag.
 */
#include "tagging/Correlation.h"

#include "tagging/RealFft.h"

#include <algorithm>
#include <cstdint>

namespace ov::dsp {

aligned_vector convolve_same(const aligned_vector& signal, const aligned_vector& kernel)
{
    const ptrdiff_t length = ptrdiff_t(signal.size());
    const ptrdiff_t taps = ptrdiff_t(kernel.size());
    // With three taps the shift is 1, so out[0] is signal[0] * kernel[1] + signal[1] * kernel[0].
    // An empty kernel leaves the output zero.
    const ptrdiff_t shift = taps / 2;
    aligned_vector out(signal.size(), 0.0f);
    for (ptrdiff_t m = 0; m < length; ++m) {
        // kernel index m + shift - j must lie in 0..taps-1.
        const ptrdiff_t first = std::max<ptrdiff_t>(0, m + shift - taps + 1);
        const ptrdiff_t last = std::min<ptrdiff_t>(length - 1, m + shift);
        float total = 0.0f;
        for (ptrdiff_t j = first; j <= last; ++j)
            total += signal[size_t(j)] * kernel[size_t(m + shift - j)];
        out[size_t(m)] = total;
    }
    return out;
}

namespace {

constexpr size_t kLongestDirectCorrelation = 128;

void correlateDirect(const aligned_vector& x, const aligned_vector& y, aligned_vector& r)
{
    const ptrdiff_t lx = ptrdiff_t(x.size());
    const ptrdiff_t ly = ptrdiff_t(y.size());
    const ptrdiff_t centre = std::max(lx, ly) - 1;
    // Lags without overlap are not visited and keep the caller's zeros: sizes 4 and 2 give lags -1
    // to 3, which fill indexes 2 to 6 of 7.
    for (ptrdiff_t lag = -(ly - 1); lag <= lx - 1; ++lag) {
        const ptrdiff_t first = std::max<ptrdiff_t>(0, -lag);
        const ptrdiff_t last = std::min<ptrdiff_t>(ly, lx - lag);
        float total = 0.0f;
        for (ptrdiff_t j = first; j < last; ++j)
            total += x[size_t(j + lag)] * y[size_t(j)];
        r[size_t(centre + lag)] = total;
    }
}

void correlateByFft(const aligned_vector& x, const aligned_vector& y, aligned_vector& r)
{
    const size_t longest = std::max(x.size(), y.size());
    uint32_t points = 1;
    // The transform is circular, so it needs room for 2 * longest - 1 lags, or the two ends would
    // fold onto each other: 129 elements need 257 points and get 512.
    while (points < 2 * longest - 1)
        points *= 2;
    real_fft fft(points);
    const size_t bins = points / 2 + 1;
    aligned_vector padded(points, 0.0f);
    aligned_vector xr(bins), xi(bins), yr(bins), yi(bins);
    std::copy(x.begin(), x.end(), padded.begin());
    fft.forward(padded.data(), xr.data(), xi.data());
    std::fill(padded.begin(), padded.end(), 0.0f);
    std::copy(y.begin(), y.end(), padded.begin());
    fft.forward(padded.data(), yr.data(), yi.data());
    // X times the conjugate of Y.
    for (size_t k = 0; k < bins; ++k) {
        const float re = xr[k] * yr[k] + xi[k] * yi[k];
        const float im = xi[k] * yr[k] - xr[k] * yi[k];
        xr[k] = re;
        xi[k] = im;
    }
    fft.inverse(xr.data(), xi.data(), padded.data());
    const size_t centre = longest - 1;
    r[centre] = padded[0];
    for (size_t n = 1; n < longest; ++n) {
        r[centre + n] = padded[n];
        // Negative lags wrap to the end of the circular result, lag -1 at points - 1.
        r[centre - n] = padded[points - n];
    }
}

} // namespace

aligned_vector correlate(const aligned_vector& x, const aligned_vector& y, bool unbiased)
{
    if (x.empty() || y.empty())
        return {};
    const size_t longest = std::max(x.size(), y.size());
    aligned_vector r(2 * longest - 1, 0.0f);
    if (longest <= kLongestDirectCorrelation)
        correlateDirect(x, y, r);
    else
        correlateByFft(x, y, r);
    if (unbiased) {
        const ptrdiff_t lx = ptrdiff_t(x.size());
        const ptrdiff_t ly = ptrdiff_t(y.size());
        const ptrdiff_t centre = ptrdiff_t(longest) - 1;
        for (ptrdiff_t index = 0; index < ptrdiff_t(r.size()); ++index) {
            const ptrdiff_t lag = index - centre;
            // For sizes 4 and 2, lag 3 has an overlap of min(2, 1) - 0 = 1, while lag -3 gives 2 -
            // 3 = -1 and is not divided.
            const ptrdiff_t overlap = std::min(ly, lx - lag) - std::max<ptrdiff_t>(0, -lag);
            if (overlap > 0)
                r[size_t(index)] /= float(overlap);
        }
    }
    return r;
}

} // namespace ov::dsp

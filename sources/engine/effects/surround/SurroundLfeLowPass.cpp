/*
 * Filters one channel in place through two second-order sections in series, the second fed by the
 * first one's output. Design computes only the coefficients and leaves the running values z1 and
 * z2 alone, so a new crossover does not silence the filter; Reset clears them.
 */
#include "engine/effects/surround/SurroundLfeLowPass.h"

#include <cmath>

namespace {

// The two Butterworth sections' quality factors.
constexpr double kQualities[2] = {0.54119610014619701, 1.3065629648763766};

} // namespace

void SurroundLfeLowPass::Design(double shift)
{
    // The substitution keeps the poles inside the unit circle only for a shift below 1 in size; 0
    // leaves the prototype as it is.
    if (!std::isfinite(shift) || std::fabs(shift) >= 1.0)
        shift = 0.0;
    // The prototype: bilinear low-pass sections at one radian per sample.
    const double k = std::tan(0.5);
    double gain = 1.0;
    for (int32_t s = 0; s < 2; ++s) {
        const double q = kQualities[s];
        const double norm = 1.0 / (1.0 + k / q + k * k);
        const double b[3] = {k * k * norm, 2.0 * k * k * norm, k * k * norm};
        const double a[3] = {1.0, 2.0 * (k * k - 1.0) * norm, (1.0 - k / q + k * k) * norm};
        // Each polynomial p(z^-1) becomes p((z^-1 - s) / (1 - s z^-1)) (1 - s z^-1)^2.
        const double al = shift, al2 = shift * shift;
        auto substitute = [&](const double (&p)[3], double (&out)[3]) {
            out[0] = p[0] - al * p[1] + al2 * p[2];
            out[1] = -2.0 * al * p[0] + (1.0 + al2) * p[1] - 2.0 * al * p[2];
            out[2] = al2 * p[0] - al * p[1] + p[2];
        };
        double nb[3], na[3];
        substitute(b, nb);
        substitute(a, na);
        Section& section = sections_[s];
        // The substitution moves a[0] away from 1, and Process assumes it is 1, so everything is
        // divided by it.
        section.b0 = static_cast<float>(nb[0] / na[0]);
        section.b1 = static_cast<float>(nb[1] / na[0]);
        section.b2 = static_cast<float>(nb[2] / na[0]);
        section.a1 = static_cast<float>(na[1] / na[0]);
        section.a2 = static_cast<float>(na[2] / na[0]);
        gain *= (nb[0] + nb[1] + nb[2]) / (na[0] + na[1] + na[2]);
    }
    // Both sections together pass DC at unity.
    const double scale = gain != 0.0 && std::isfinite(gain) ? 1.0 / gain : 1.0;
    // The sections run in series, so correcting one corrects the product. Numerator and
    // denominator both sum to 4 k^2 norm (1 - shift)^2, so the scale differs from 1 only by
    // rounding.
    Section& first = sections_[0];
    first.b0 = static_cast<float>(first.b0 * scale);
    first.b1 = static_cast<float>(first.b1 * scale);
    first.b2 = static_cast<float>(first.b2 * scale);
}

void SurroundLfeLowPass::Reset()
{
    for (Section& section : sections_)
        section.z1 = section.z2 = 0.0f;
}

void SurroundLfeLowPass::Process(float* samples, int32_t frames)
{
    for (Section& s : sections_) {
        float z1 = s.z1, z2 = s.z2;
        for (int32_t i = 0; i < frames; ++i) {
            const float x = samples[i];
            const float y = s.b0 * x + z1;
            // z1 must take the old z2 before the next line replaces it.
            z1 = s.b1 * x - s.a1 * y + z2;
            z2 = s.b2 * x - s.a2 * y;
            samples[i] = y;
        }
        // Denormals would slow the silence after a note.
        s.z1 = std::fabs(z1) < 1e-20f ? 0.0f : z1;
        s.z2 = std::fabs(z2) < 1e-20f ? 0.0f : z2;
    }
}

// Takes the coefficients along with the running values, so the copy needs no Design of its own.
void SurroundLfeLowPass::CopyState(const SurroundLfeLowPass& other)
{
    *this = other;
}

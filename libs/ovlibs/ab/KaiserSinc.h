#pragma once
// The Kaiser-windowed sinc tap of the integer-factor resamplers: the audio
// host's sample-rate converter and the engine's polyphase oversamplers build
// their phases from it.

namespace OV::AB {

// The roundings each table was first worked out with, kept so that both
// sound bit for bit as they did.
enum class KaiserTabulation {
    kConverter,    // pi and 2x/n in double
    kOversampler,  // pi to 15 digits, 2x/n in single precision, and e^beta / sqrt(beta)
                   // of the window's normaliser in single precision (beta of 3.75 or more)
};

// sin(pi x)/(pi x) under a Kaiser window of length n with shape beta >= 0,
// its Bessel function by the polynomial approximations; 1 at x = 0, 0
// outside |x| < n/2. Computed in double, rounded to single precision.
float kaiserSinc(float x, float n, float beta, KaiserTabulation tabulation = KaiserTabulation::kConverter);

} // namespace OV::AB

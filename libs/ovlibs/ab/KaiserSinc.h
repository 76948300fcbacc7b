#pragma once
// The Kaiser-windowed sinc tap of the integer-factor resamplers: the audio
// host's sample-rate converter and the engine's polyphase oversamplers build
// their phases from it.

namespace OV::AB {

// sin(pi x)/(pi x) under a Kaiser window of length n with shape beta; 1 at
// x = 0, 0 outside |x| < n/2. Computed in double with pi to 15 digits, 2x/n
// in single precision and, for beta of 3.75 and more, e^beta / sqrt(beta) of
// the window's normaliser in single precision, as the prototypes were
// tabulated; rounded to single precision.
float kaiserSinc(float x, float n, float beta);

} // namespace OV::AB

#pragma once
// The frequency warp of a biquad by a first-order all-pass substitution:
// every z^-1 becomes (z^-1 - alpha) / (1 - alpha z^-1), and the result is
// normalised so that its own z^0 feedback term is 1. Coefficients follow
// y = b0 x + b1 x[n-1] + b2 x[n-2] + a1 y[n-1] + a2 y[n-2]; `out` receives the
// new b1, b2, a1, a2, b0 in this order, which is how the sections store them.
// Pure arithmetic: any thread, the audio thread included.

// Each numerator is rounded to float before it is scaled by the normaliser in
// double precision and rounded again.
void AllpassWarpBiquad(double b0, double b1, double b2, double a1, double a2, float (&out)[5], double alpha);
void AllpassWarpBiquadDouble(double b0, double b1, double b2, double a1, double a2, double (&out)[5], double alpha);

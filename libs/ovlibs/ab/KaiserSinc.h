#pragma once

namespace OV::AB {

// sin(pi x)/(pi x) under a Kaiser window of length n with shape beta; 1 at
// x = 0, 0 outside |x| < n/2.
float kaiserSinc(float x, float n, float beta);

} // namespace OV::AB

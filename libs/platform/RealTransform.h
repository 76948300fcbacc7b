#pragma once
// Double-precision real transforms of one length through FFTW: real to
// complex, complex to real, and a halfcomplex spectrum to real. Plans are
// made in the constructor and destroyed in the destructor under the planner
// lock; Execute needs no lock, so objects of one length may run on several
// threads at once. Unscaled in both directions.

#include <cstdint>

namespace platform {

class RealTransform {
public:
    enum Kind : int32_t {
        // Real() in, Spectrum() out: size / 2 + 1 complex values, real then imaginary.
        kForward = 0,
        // Spectrum() in (consumed), Real() out.
        kInverse = 1,
        // Real() holds a halfcomplex spectrum (r0 .. r(n/2), i((n+1)/2 - 1) .. i1)
        // and becomes the real signal.
        kHalfcomplexToReal = 2,
    };

    RealTransform(int32_t size, Kind kind);
    ~RealTransform();
    RealTransform(const RealTransform&) = delete;
    RealTransform& operator=(const RealTransform&) = delete;

    int32_t Size() const { return size_; }
    double* Real() { return real_; }
    double* Spectrum() { return spectrum_; }
    void Execute();

private:
    struct Plan;
    int32_t size_;
    double* real_ = nullptr;
    double* spectrum_ = nullptr;
    Plan* plan_ = nullptr;
};

}  // namespace platform

#pragma once
// Single-precision real transforms of one length through FFTW, for one or
// more signals at once at the distances given, on buffers the caller owns. Planned in
// the constructor and destroyed in the destructor under the planner lock;
// Execute needs no lock and allocates nothing, so it may run on the audio
// thread. Unscaled: inverse after forward gives the input times the size.

#include <complex>
#include <cstdint>

namespace platform {

class FloatRealTransform {
public:
    enum Direction : int32_t { kForward = 0, kInverse = 1 };

    // Throws std::bad_alloc when FFTW makes no plan.
    FloatRealTransform(int32_t size, int32_t signals, Direction direction, float* time, int32_t timeDistance,
                       std::complex<float>* frequency, int32_t frequencyDistance);
    ~FloatRealTransform();
    FloatRealTransform(const FloatRealTransform&) = delete;
    FloatRealTransform& operator=(const FloatRealTransform&) = delete;

    // Transforms the buffers given at construction.
    void Execute() const;

private:
    void* plan_ = nullptr;
};

}  // namespace platform

#pragma once
// The product of two real signals' spectra, back in time: a correlation or a
// circular convolution through three real FFTW transforms of one size,
// planned once (under the planner lock) and run as often as needed.

#include <cstdint>

namespace platform {

class FftProduct {
public:
    explicit FftProduct(int32_t size);
    ~FftProduct();
    FftProduct(const FftProduct&) = delete;
    FftProduct& operator=(const FftProduct&) = delete;

    int32_t Size() const { return size_; }
    // The two signals, `Size()` floats each.
    float* First() { return first_; }
    float* Second() { return second_; }

    // First := inverse(F(first) x F(second)) x scale, F(second) conjugated
    // when asked (a correlation of second with first); second is used up.
    void Multiply(bool conjugateSecond, float scale);

private:
    struct Plans;
    int32_t size_;
    float* first_ = nullptr;
    float* second_ = nullptr;
    Plans* plans_ = nullptr;
};

}  // namespace platform

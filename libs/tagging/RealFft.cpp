#include "tagging/RealFft.h"

#include "platform/FftwLock.h"

#include <fftw3.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

namespace ov::dsp {

struct real_fft::Plans {
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;

    Plans() = default;
    Plans(const Plans&) = delete;
    Plans& operator=(const Plans&) = delete;
    // Runs when the process ends, with the map that holds every plan.
    ~Plans()
    {
        if (forward != nullptr)
            fftwf_destroy_plan(forward);
        if (inverse != nullptr)
            fftwf_destroy_plan(inverse);
    }
};

// Planning is slow and FFTW's planner is not thread-safe: the plans of a length
// are made under the planner lock the first time it is asked for and live for
// the process. Running a plan on other arrays needs no lock; the plans are made
// unaligned so that any vector may be handed to them.
const real_fft::Plans* real_fft::plansFor(uint32_t length)
{
    static std::map<uint32_t, std::unique_ptr<Plans>> made;
    std::lock_guard<std::mutex> lock(platform::fftwPlannerMutex());
    auto& slot = made[length];
    if (slot)
        return slot.get();
    const int n = static_cast<int>(length);
    float* samples = fftwf_alloc_real(length);
    fftwf_complex* bins = fftwf_alloc_complex(length / 2 + 1);
    auto plans = std::make_unique<Plans>();
    if (samples != nullptr && bins != nullptr) {
        const unsigned flags = FFTW_ESTIMATE | FFTW_UNALIGNED;
        plans->forward = fftwf_plan_dft_r2c_1d(n, samples, bins, flags);
        plans->inverse = fftwf_plan_dft_c2r_1d(n, bins, samples, flags);
    }
    fftwf_free(samples);
    fftwf_free(bins);
    if (plans->forward == nullptr || plans->inverse == nullptr) {
        made.erase(length);
        throw std::bad_alloc();
    }
    slot = std::move(plans);
    return slot.get();
}

real_fft::real_fft(uint32_t length)
    : length_(length)
    , plans_(plansFor(length))
    , samples_(length)
    , spectrum_(2 * (size_t(length) / 2 + 1))
{
}

void real_fft::forward(const float* input, float* re, float* im)
{
    std::memcpy(samples_.data(), input, sizeof(float) * length_);
    auto* bins = reinterpret_cast<fftwf_complex*>(spectrum_.data());
    fftwf_execute_dft_r2c(plans_->forward, samples_.data(), bins);
    const size_t count = size_t(length_) / 2 + 1;
    for (size_t k = 0; k < count; ++k) {
        re[k] = spectrum_[2 * k];
        im[k] = spectrum_[2 * k + 1];
    }
    // FFTW leaves rounding noise where the imaginary parts are zero by definition.
    im[0] = 0.0f;
    if (length_ % 2 == 0)
        im[count - 1] = 0.0f;
}

void real_fft::inverse(const float* re, const float* im, float* output)
{
    const size_t count = size_t(length_) / 2 + 1;
    for (size_t k = 0; k < count; ++k) {
        spectrum_[2 * k] = re[k];
        spectrum_[2 * k + 1] = im[k];
    }
    auto* bins = reinterpret_cast<fftwf_complex*>(spectrum_.data());
    fftwf_execute_dft_c2r(plans_->inverse, bins, samples_.data());
    const float scale = 1.0f / float(length_);
    for (uint32_t n = 0; n < length_; ++n)
        output[n] = samples_[n] * scale;
}

} // namespace ov::dsp

/*
 * Wraps one FFTW plan together with the two buffers it is bound to. The constructor allocates the
 * buffers, then plans on them; Execute reruns that plan on whatever they hold, so callers fill
 * them before each run.
 */
#include "platform/RealTransform.h"

#include "platform/FftwLock.h"

#include <fftw3.h>

#include <new>

namespace platform {

struct RealTransform::Plan {
    fftw_plan plan = nullptr;
};

RealTransform::RealTransform(int32_t size, Kind kind) : size_(size)
{
    real_ = fftw_alloc_real(static_cast<size_t>(size));
    // Two doubles for each complex value: size 8 has 5 of them, so 10 doubles.
    spectrum_ = fftw_alloc_real(2 * (static_cast<size_t>(size) / 2 + 1));
    plan_ = new Plan;
    if (real_ != nullptr && spectrum_ != nullptr) {
        auto* bins = reinterpret_cast<fftw_complex*>(spectrum_);
        // Estimated, not measured: the same plan in every run keeps the
        // results, and the files written from them, bit for bit the same.
        const std::lock_guard lock(fftwPlannerMutex());
        if (kind == kForward)
            plan_->plan = fftw_plan_dft_r2c_1d(size, real_, bins, FFTW_ESTIMATE);
        else if (kind == kInverse)
            plan_->plan = fftw_plan_dft_c2r_1d(size, bins, real_, FFTW_ESTIMATE);
        else
            plan_->plan = fftw_plan_r2r_1d(size, real_, real_, FFTW_HC2R, FFTW_ESTIMATE);
    }
    // Also reached when a buffer is null. The destructor does not run after a throwing
    // constructor, so everything is freed here.
    if (plan_->plan == nullptr) {
        fftw_free(real_);
        fftw_free(spectrum_);
        delete plan_;
        throw std::bad_alloc();
    }
}

RealTransform::~RealTransform()
{
    {
        const std::lock_guard lock(fftwPlannerMutex());
        fftw_destroy_plan(plan_->plan);
    }
    fftw_free(real_);
    fftw_free(spectrum_);
    delete plan_;
}

void RealTransform::Execute()
{
    fftw_execute(plan_->plan);
}

}  // namespace platform

/*
 * Owns two real input buffers, their half spectra and the three plans that tie them together.
 * Callers fill First() and Second(), then call Multiply(), which leaves the result in First(). The
 * plans hold the buffer addresses, so the buffers stay in place for the object's life.
 */
#include "platform/FftProduct.h"

#include "platform/FftwLock.h"

#include <fftw3.h>

#include <mutex>

namespace platform {

struct FftProduct::Plans {
    fftwf_complex* firstSpectrum = nullptr;
    fftwf_complex* secondSpectrum = nullptr;
    fftwf_plan firstForward = nullptr;
    fftwf_plan secondForward = nullptr;
    fftwf_plan inverse = nullptr;
};

FftProduct::FftProduct(int32_t size) : size_(size), plans_(new Plans)
{
    // A real signal's spectrum is symmetric, so half of it is enough: size 8 needs 5 bins.
    const size_t bins = static_cast<size_t>(size / 2 + 1);
    first_ = fftwf_alloc_real(static_cast<size_t>(size));
    second_ = fftwf_alloc_real(static_cast<size_t>(size));
    plans_->firstSpectrum = fftwf_alloc_complex(bins);
    plans_->secondSpectrum = fftwf_alloc_complex(bins);
    const std::lock_guard lock(fftwPlannerMutex());
    plans_->firstForward = fftwf_plan_dft_r2c_1d(size, first_, plans_->firstSpectrum, FFTW_ESTIMATE);
    plans_->secondForward = fftwf_plan_dft_r2c_1d(size, second_, plans_->secondSpectrum, FFTW_ESTIMATE);
    plans_->inverse = fftwf_plan_dft_c2r_1d(size, plans_->firstSpectrum, first_, FFTW_ESTIMATE);
}

FftProduct::~FftProduct()
{
    {
        // Destroying plans touches the planner's shared state; freeing the buffers does not, so
        // the lock ends first.
        const std::lock_guard lock(fftwPlannerMutex());
        fftwf_destroy_plan(plans_->firstForward);
        fftwf_destroy_plan(plans_->secondForward);
        fftwf_destroy_plan(plans_->inverse);
    }
    fftwf_free(first_);
    fftwf_free(second_);
    fftwf_free(plans_->firstSpectrum);
    fftwf_free(plans_->secondSpectrum);
    delete plans_;
}

void FftProduct::Multiply(bool conjugateSecond, float scale)
{
    fftwf_execute(plans_->firstForward);
    fftwf_execute(plans_->secondForward);
    fftwf_complex* a = plans_->firstSpectrum;
    const fftwf_complex* b = plans_->secondSpectrum;
    for (int32_t k = 0; k <= size_ / 2; ++k) {
        // Copied out because the product overwrites a[k] while its old real part is still needed.
        // FFTW does not normalise, so a scale of 1/size gives the plain circular result.
        const float ar = a[k][0], ai = a[k][1];
        const float br = b[k][0], bi = conjugateSecond ? -b[k][1] : b[k][1];
        a[k][0] = (ar * br - ai * bi) * scale;
        a[k][1] = (ar * bi + ai * br) * scale;
    }
    fftwf_execute(plans_->inverse);
}

}  // namespace platform

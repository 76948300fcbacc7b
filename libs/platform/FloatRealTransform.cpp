/*
 * Plans a batch of real FFTs over the caller's own buffers and runs it on demand. The plan keeps
 * both addresses, so the buffers must outlive every Execute().
 */
#include "platform/FloatRealTransform.h"

#include "platform/FftwLock.h"

#include <fftw3.h>

#include <new>

namespace platform {

FloatRealTransform::FloatRealTransform(int32_t size, int32_t signals, Direction direction, float* time,
                                       int32_t timeDistance, std::complex<float>* frequency, int32_t frequencyDistance)
{
    const int n[1] = {size};
    // std::complex<float> has the same layout as FFTW's pair of floats.
    auto* spectrum = reinterpret_cast<fftwf_complex*>(frequency);
    // Estimated: planning must not overwrite the caller's buffers.
    const std::lock_guard lock(fftwPlannerMutex());
    // Samples of a signal are adjacent (stride 1), and the distances separate the starts of
    // successive signals. The inverse may overwrite the frequency buffer when executed.
    fftwf_plan plan = direction == kForward
                          ? fftwf_plan_many_dft_r2c(1, n, signals, time, nullptr, 1, timeDistance, spectrum, nullptr, 1,
                                                    frequencyDistance,
                                                    FFTW_ESTIMATE)
                          : fftwf_plan_many_dft_c2r(1, n, signals, spectrum, nullptr, 1, frequencyDistance, time, nullptr, 1,
                                                    timeDistance,
                                                    FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    // Throwing here means the destructor never runs, so it can rely on a valid plan.
    if (plan == nullptr)
        throw std::bad_alloc();
    plan_ = plan;
}

FloatRealTransform::~FloatRealTransform()
{
    const std::lock_guard lock(fftwPlannerMutex());
    fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
}

void FloatRealTransform::Execute() const
{
    fftwf_execute(static_cast<fftwf_plan>(plan_));
}

}  // namespace platform

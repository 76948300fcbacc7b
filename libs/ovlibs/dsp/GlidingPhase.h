#pragma once
// The LFO phase of the modulated-delay cores: a cycle count in [0, 1) that
// advances by a fixed increment and can be pulled to a target phase (a mode
// change, the song position) by a glide of at most half a cycle per second,
// so that a retarget never jumps the delay it sweeps.

#include <algorithm>
#include <cmath>

namespace ov::fxweave::dsp {

class GlidingPhase {
public:
    // Refused (nothing changed) unless 0 <= hz <= sampleRate. A glide under
    // way goes on at its step.
    void setRate(double hz, double sampleRate)
    {
        if (!(hz >= 0.0 && hz <= sampleRate))
            return;
        increment = hz / sampleRate;
        maxGlideStep = 0.5 / sampleRate;
    }

    // For a new sample rate: the glide left is taken at once, since its step
    // belongs to the old rate.
    void completeGlide()
    {
        phase = wrap(phase + remaining * direction);
        remaining = 0.0;
    }

    void glideTo(double target)
    {
        if (!std::isfinite(target))
            return;
        double difference = target - phase;
        difference -= std::round(difference);
        if (std::fabs(difference) < maxGlideStep || maxGlideStep <= 0.0) {
            phase = wrap(target);
            remaining = 0.0;
            return;
        }
        const double head = std::fmod(difference, maxGlideStep);
        phase = wrap(phase + head);
        remaining = std::fabs(difference - head);
        direction = difference > 0.0 ? 1.0 : -1.0;
    }

    // Phase 0 at once, no glide left.
    void restart()
    {
        phase = 0.0;
        remaining = 0.0;
    }

    // The phase with its offset, wrapped into [0, 1).
    double read() const { return wrap(phase + offset); }

    void advance()
    {
        const double glide = std::min(maxGlideStep, remaining);
        remaining -= glide;
        phase = wrap(phase + increment + glide * direction);
    }

    static double wrap(double x)
    {
        const double w = x - std::floor(x);
        // A tiny negative x rounds up to 1.
        return w < 1.0 ? w : 0.0;
    }

    double phase = 0.0;
    double increment = 0.0;
    double maxGlideStep = 0.0;
    double remaining = 0.0;
    double direction = 1.0;
    double offset = 0.0;
};

} // namespace ov::fxweave::dsp

#pragma once
// Coefficients that glide to new values over a fixed number of control
// periods, so knob moves and rate changes never step the audio. Writers store
// `target` lanes and call `request`; the owner's render calls `tick` once per
// control period (32 input samples) and `advance` before every processing
// step, and reads `current`.

#include <array>
#include <cstddef>
#include <cstdint>

template <std::size_t N>
class CoefficientRamp {
    static_assert(N > 0 && N % 4 == 0, "lanes come in groups of four");

public:
    enum State : int32_t { Idle = 0, Requested = 1, Started = 2, Running = 3, Finished = 4 };

    static constexpr std::size_t kLanes = N;
    static constexpr int32_t kTickFrames = 32;

    alignas(16) std::array<float, N> current{};
    alignas(16) std::array<float, N> increment{};
    alignas(16) std::array<float, N> target{};
    bool changed = false;
    bool ramping = false;
    int32_t ticksLeft = 0;
    int32_t rampTicks = 1;
    float stepFactor = 1.0f / kTickFrames;
    int32_t state = Idle;

    // One control period per 1600 Hz of sample rate (about 20 ms of audio);
    // stepsPerSample is how often the owner advances per input sample.
    void setTiming(float sampleRate, int32_t stepsPerSample)
    {
        const float ticks = sampleRate * 0.000625f + 0.5f;
        // The comparison also keeps NaN and absurd rates out of the integer.
        rampTicks = ticks >= 1.0f ? static_cast<int32_t>(ticks < 1.0e6f ? ticks : 1.0e6f) : 1;
        stepFactor = 1.0f / static_cast<float>(rampTicks * kTickFrames * stepsPerSample);
    }

    // After storing one or more targets; several before the next tick make one ramp.
    void request()
    {
        changed = true;
        state = Requested;
    }

    // The next tick settles every lane at once.
    void snapToTarget()
    {
        current = target;
        request();
    }

    void tick()
    {
        if (changed) {
            changed = false;
            state = Started;
            float sum = 0.0f;
            for (std::size_t i = 0; i < N; ++i) {
                const float step = stepFactor * (target[i] - current[i]);
                const float squared = step * step;
                // Steps too small to matter (and NaN) are taken over at once.
                if (static_cast<double>(squared) >= 1e-15) {
                    increment[i] = step;
                    sum += squared;
                } else {
                    increment[i] = 0.0f;
                    current[i] = target[i];
                }
            }
            if (sum > 0.0f) {
                ticksLeft = rampTicks;
                ramping = true;
            } else {
                state = Finished;
            }
            return;
        }
        // The countdown rests at 0 between ramps rather than running on into overflow.
        if (ticksLeft > 0 && ticksLeft-- == 1) {
            // The final copy removes the rounding of the summed steps.
            current = target;
            increment.fill(0.0f);
            ramping = false;
            state = Finished;
        } else if (state == Finished) {
            state = Idle;
        } else if (state == Started) {
            state = Running;
        }
    }

    // Before each processing step.
    void advance()
    {
        for (std::size_t i = 0; i < N; ++i)
            current[i] += increment[i];
    }

    bool isLaneRamping(std::size_t lane) const { return increment[lane] != 0.0f; }
};

// The filter cores' names for the multi-lane ramps: a core sets rampTicks and
// stepFactor for its own ramp length and advances current itself.
using LinearSmoother4 = CoefficientRamp<4>;
using LinearSmoother8 = CoefficientRamp<8>;
using LinearSmoother12 = CoefficientRamp<12>;

#pragma once
// One of the Emberline's fourth-order tone filters: direct form on doubles
// with two coefficient banks. A new design becomes the current bank and the
// one before it is kept, so the render can fade from the old filter's output
// to the new one's while both run on the same input. Designs arrive on the
// audio thread at control-period boundaries; nothing here allocates.

#include "engine/effects/ampmodels/EmberlineFilterDesigns.h"

#include <array>
#include <cstdint>

namespace OV::DSP::EMBERLINE {

class EmberlineToneFilter {
public:
    static constexpr int32_t kChannels = 16;

    // The new bank takes over the current one's histories.
    void design(const QuarticCoefficients& next);
    // Both banks at once, for a start with no fade.
    void settle(const QuarticCoefficients& both);
    void clear();
    // Histories decayed below hearing set to zero.
    void flushTiny();

    // `fade` runs 0 (old bank) .. 1 (new bank); `fading` false runs the new bank alone.
    double process(int32_t channel, double x, double fade, bool fading)
    {
        State& s = states[static_cast<std::size_t>(channel)];
        const double now = run(banks[current], s.x, s.y[current], x);
        double out = now;
        if (fading) {
            const std::size_t old = 1 - current;
            const double before = run(banks[old], s.x, s.y[old], x);
            out = before + (now - before) * fade;
        }
        for (int i = 3; i > 0; --i)
            s.x[i] = s.x[i - 1];
        s.x[0] = x;
        return out;
    }

    const QuarticCoefficients& newest() const { return banks[current]; }
    const QuarticCoefficients& previous() const { return banks[1 - current]; }

private:
    using History = std::array<double, 4>;

    struct State {
        History x{};
        std::array<History, 2> y{};
    };

    static double run(const QuarticCoefficients& c, const History& x, History& y, double in)
    {
        double out = c.b[0] * in;
        for (int i = 0; i < 4; ++i)
            out += c.b[static_cast<std::size_t>(i + 1)] * x[static_cast<std::size_t>(i)] +
                   c.a[static_cast<std::size_t>(i)] * y[static_cast<std::size_t>(i)];
        for (int i = 3; i > 0; --i)
            y[static_cast<std::size_t>(i)] = y[static_cast<std::size_t>(i - 1)];
        y[0] = out;
        return out;
    }

    std::array<QuarticCoefficients, 2> banks{};
    std::size_t current = 0;
    std::array<State, kChannels> states{};
};

} // namespace OV::DSP::EMBERLINE

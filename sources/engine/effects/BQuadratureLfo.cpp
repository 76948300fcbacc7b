#include "engine/effects/BQuadratureLfo.h"

#include <algorithm>
#include <cmath>
#include <numbers>

void BQuadratureLfo::SetFrequency(double hz)
{
    f = static_cast<float>(std::isfinite(hz) ? std::clamp(hz, 0.0, kHighestHz) : 0.0);
    UpdateStep();
}

void BQuadratureLfo::UpdateStep()
{
    // Beyond a quarter of the rate the step would no longer turn the phasor
    // slowly enough to read as a sweep; nothing that sweeps gets there.
    const double r = rate;
    k = r > 0.0 ? static_cast<float>(2.0 * std::sin(std::numbers::pi * std::min(double(f), 0.25 * r) / r)) : 0.0f;
}

double BQuadratureLfo::Phase() const
{
    double angle = c <= -1.0f ? std::numbers::pi : c >= 1.0f ? 0.0 : std::acos(double(c));
    if (k * s < 0.0f)
        angle = 2.0 * std::numbers::pi - angle;
    const double a = std::clamp(angle / (2.0 * std::numbers::pi), 0.0, 1.0);
    return 1.0 - a;
}

void BQuadratureLfo::SetPhase(double p)
{
    const double angle = (1.0 - p) * 2.0 * std::numbers::pi;
    s = static_cast<float>(std::sin(angle));
    c = static_cast<float>(std::cos(angle));
}

#pragma once
// The decay time of a recorded response: the Schroeder integral of its
// energy (backward sum), a line fitted to it between -5 and -35 dB and
// extrapolated to 60 dB of decay. The response must reach well below -35 dB
// (to -50 dB keeps the fit within 1 %).

#include <cmath>
#include <cstddef>
#include <vector>

namespace testing_support {

// power: the response's energy per frame (the sum of its channels' squares).
inline double SchroederDecaySeconds(const std::vector<double>& power, double rate)
{
    std::vector<double> remaining(power.size() + 1, 0.0);
    for (std::size_t i = power.size(); i-- > 0;)
        remaining[i] = remaining[i + 1] + power[i];
    double sumT = 0.0, sumL = 0.0, sumTT = 0.0, sumTL = 0.0, count = 0.0;
    for (std::size_t i = 0; i < power.size(); ++i) {
        const double level = 10.0 * std::log10(remaining[i] / remaining[0]);
        if (level > -5.0 || level < -35.0)
            continue;
        const double t = double(i) / rate;
        sumT += t;
        sumL += level;
        sumTT += t * t;
        sumTL += t * level;
        count += 1.0;
    }
    return -60.0 / ((count * sumTL - sumT * sumL) / (count * sumTT - sumT * sumT));
}

} // namespace testing_support

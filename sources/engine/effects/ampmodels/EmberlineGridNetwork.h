#pragma once
// The Emberline's piecewise-linear grid networks: a coupling or low-pass
// section into a valve grid or diode pair whose current sets in at a knee.
// Each is taken to the processing rate by the bilinear transform, so a
// step solves B y = u + A i with the summed input u, the element's current
// i = (y - V) / G in the region past a knee (none below the first) and the
// state carrying the previous input, output and current. A lane with one
// knee has both regions alike. Single precision; nothing here allocates.

#include <cstdint>

namespace OV::DSP::EMBERLINE {

struct GridLane {
    float inputWeight = 1.0f;
    float stateInputWeight = 0.0f;
    // Added times the previous output (the clippers' form: c S - 1).
    float stateFeedback = 0.0f;
    // Weights of the element's current now and one step ago.
    float network = 0.0f;
    float networkBefore = 0.0f;
    float invB = 1.0f;
    // Summed-input thresholds of the inner and outer regions.
    float lowerKnee = 1.0e30f;
    float upperKnee = 1.0e30f;
    float innerConductance = 1.0f, outerConductance = 1.0f;
    float innerOffset = 0.0f, outerOffset = 0.0f;
    float invInner = 0.0f, invOuter = 0.0f;

    struct State {
        float carried = 0.0f;
    };

    float process(State& s, float x) const
    {
        const float u = inputWeight * x + s.carried;
        float y = u * invB;
        float current = 0.0f;
        if (u > upperKnee) {
            y = (outerConductance * u - network * outerOffset) * invOuter;
            current = (y - outerOffset) / outerConductance;
        } else if (u > lowerKnee) {
            y = (innerConductance * u - network * innerOffset) * invInner;
            current = (y - innerOffset) / innerConductance;
        }
        s.carried = stateInputWeight * x + stateFeedback * y + networkBefore * current;
        return y;
    }
};

// The power stage's second-order coupling D(s) y = P(s) x - Q(s) i with one
// knee, run as a transposed direct form over input, output and current.
struct GridSection {
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    // a1 and a2 over a0, subtracted.
    float a1 = 0.0f, a2 = 0.0f;
    // Q's b1 and b2 over a0, subtracted times the current.
    float q1 = 0.0f, q2 = 0.0f;
    float knee = 1.0e30f;
    float conductance = 1.0f, offset = 0.0f;
    // Q's b0 over a0, and 1 / (G + that): the region past the knee.
    float q0 = 0.0f, invConducting = 0.0f;

    struct State {
        float s1 = 0.0f, s2 = 0.0f;
    };

    float process(State& s, float x) const
    {
        const float u = b0 * x + s.s1;
        float y = u;
        float current = 0.0f;
        if (u > knee) {
            y = (conductance * u + q0 * offset) * invConducting;
            current = (y - offset) / conductance;
        }
        s.s1 = b1 * x - a1 * y - q1 * current + s.s2;
        s.s2 = b2 * x - a2 * y - q2 * current;
        return y;
    }
};

// The overdrive stage 5 grid, stage 1 to stage 2 coupling, the recovery stage's
// divider, the overdrive's level into the channel mix.
struct ClipperNetworks {
    enum Lane { kStage5Grid = 0, kStage2Grid = 1, kRecoveryGrid = 2, kOverdriveMix = 3 };
    GridLane lanes[4];
};

// The splitter's coupling from the tone stack, the splitter grid and the two
// power valve grids.
struct PowerStageNetwork {
    GridSection coupling;
    GridLane splitterGrid;
    GridLane powerGrids[2];
};

// Both at processing rate R (S = 2R, not clamped).
ClipperNetworks DesignClipperNetworks(double processingRate);
PowerStageNetwork DesignPowerStageNetwork(double processingRate);

} // namespace OV::DSP::EMBERLINE

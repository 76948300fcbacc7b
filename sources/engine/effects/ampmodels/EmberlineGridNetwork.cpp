/*
 * Computes the coefficients that GridLane and GridSection run per sample, from the processing rate
 * and fixed circuit constants. With S twice the rate, each lane gets a factor B = 1 + c S on its
 * output, weights for the previous step and ready inverses for the regions past a knee, so a
 * sample needs no iteration. The results depend on the rate alone, so a new rate calls for a new
 * design.
 */
#include "engine/effects/ampmodels/EmberlineGridNetwork.h"

namespace OV::DSP::EMBERLINE {

namespace {

// 1/B as the render keeps it: the single-precision reciprocal refined once.
float EmberRefinedReciprocal(double b)
{
    const float bf = static_cast<float>(b);
    float r = 1.0f / bf;
    // One Newton step, r (2 - r b), in float; the last bit may differ from a narrowed double 1/B.
    r = 2.0f * r - r * r * bf;
    return r;
}

struct EmberClipperColumn {
    double capacitance, inputWeight, stateInputWeight, network, networkBefore;
    double upperRise, upperSlope, outerConductance, outerOffset, innerOffset;
};

} // namespace

ClipperNetworks DesignClipperNetworks(double processingRate)
{
    const double S = 2.0 * processingRate;
    const double divider = 0.0066 * S * 0.0115478197;
    // Upper knee = upperRise B - upperSlope A / G1; lane 3's knees stand at 1000 flat.
    const EmberClipperColumn columns[4] = {
        {6.01098736e-6, 1.0, 1.0, -153000.0, -153000.0, 3.27424192, 0.42424199, 53.0884018, 2.8499999, 2.42575788},
        {0.088, 0.088 * S, -0.088 * S, -2000000.0, -2000000.0, 11.5, 1.0, 141254.0, 10.5, 9.5},
        {0.0066, divider, -divider, -1452.0 * S - 550000.0, 1452.0 * S - 550000.0, 11.0, 1.0, 1e8, 10.0, 9.0},
        {0.0, 0.54, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1000.0, 1000.0},
    };
    ClipperNetworks n;
    for (int k = 0; k < 4; ++k) {
        const EmberClipperColumn& c = columns[k];
        const double B = 1.0 + c.capacitance * S;
        const double G1 = c.outerConductance;
        const double G2 = 2.0 * G1;
        GridLane& lane = n.lanes[k];
        lane.inputWeight = static_cast<float>(c.inputWeight);
        lane.stateInputWeight = static_cast<float>(c.stateInputWeight);
        // Lane 3 has no capacitor, so c S - 1 would be -1 and feed back the previous output; zero
        // keeps it a memoryless gain of 0.54.
        lane.stateFeedback = k == 3 ? 0.0f : static_cast<float>(c.capacitance * S - 1.0);
        lane.network = static_cast<float>(c.network);
        lane.networkBefore = static_cast<float>(c.networkBefore);
        lane.invB = EmberRefinedReciprocal(B);
        lane.lowerKnee = static_cast<float>(k == 3 ? 1000.0 : c.innerOffset * B);
        // The regions meet where their currents agree: with G2 = 2 G1 that is y = 2 outerOffset -
        // innerOffset, for lane 1 2 x 10.5 - 9.5 = 11.5. The summed input there is B y - A i, with
        // i = upperSlope / G1.
        lane.upperKnee = static_cast<float>(k == 3 ? 1000.0 : c.upperRise * B - c.upperSlope * c.network / G1);
        lane.outerConductance = static_cast<float>(G1);
        lane.innerConductance = static_cast<float>(G2);
        lane.outerOffset = static_cast<float>(c.outerOffset);
        lane.innerOffset = static_cast<float>(c.innerOffset);
        // Putting i = (y - V) / G into B y = u + A i gives y = (G u - A V) / (B G - A); this
        // inverts that divisor.
        lane.invOuter = static_cast<float>(1.0 / (B * G1 - c.network));
        lane.invInner = static_cast<float>(1.0 / (B * G2 - c.network));
    }
    return n;
}

namespace {

// A two-segment grid: a coupling capacitor's section with one knee.
GridLane EmberPowerGrid(double S, double weight, double capacitance, double resistive, double reactive, double knee,
    double conductance)
{
    const double B = 1.0 + capacitance * S;
    const double network = reactive * S + resistive;
    GridLane lane;
    lane.inputWeight = static_cast<float>(weight * S);
    lane.stateInputWeight = static_cast<float>(-weight * S);
    lane.stateFeedback = static_cast<float>(-(1.0 - capacitance * S));
    // Negated because process adds A i while this current pulls the output down; hence the plus
    // sign in the divisor of invInner.
    lane.network = static_cast<float>(-network);
    lane.networkBefore = static_cast<float>(reactive * S - resistive);
    lane.invB = EmberRefinedReciprocal(B);
    // upperKnee keeps its 1e30 default, so ordinary signals past this knee take the inner branch.
    lane.lowerKnee = static_cast<float>(knee * B);
    lane.innerConductance = lane.outerConductance = static_cast<float>(conductance);
    lane.innerOffset = lane.outerOffset = static_cast<float>(knee);
    lane.invInner = lane.invOuter = static_cast<float>(1.0 / (B * conductance + network));
    return lane;
}

} // namespace

PowerStageNetwork DesignPowerStageNetwork(double processingRate)
{
    const double S = 2.0 * processingRate;
    PowerStageNetwork n;
    n.splitterGrid = EmberPowerGrid(S, 0.0416, 0.046488, 2000000.0, 9776.0, 10.0, 1e8);
    n.powerGrids[0] = n.powerGrids[1] = EmberPowerGrid(S, 0.03003, 0.03003, 1156100.0, 33.033, 30.0, 5011.87012);
    // P(s) = 0.0244 s + 8.967e-6 s^2 over D(s) = 1 + 0.0447675 s + 8.967e-6 s^2;
    // the current enters through Q(s) = 29768 s + 10.93974 s^2 = 1.22e6 P(s).
    const double SS = S * S;
    const double a0 = 1.0 + 0.0447675 * S + 8.967e-6 * SS;
    GridSection& c = n.coupling;
    c.b0 = static_cast<float>((1.0 + 0.0003675 * S) * 0.0244 * S / a0);
    c.b1 = static_cast<float>(-1.7934e-5 * SS / a0);
    // 0.0244 x 0.0003675 = 8.967e-6, so the factored b0 and b2 carry the same s^2 term as b1.
    c.b2 = static_cast<float>((0.0003675 * S - 1.0) * 0.0244 * S / a0);
    c.a1 = static_cast<float>((2.0 - 2.0 * 8.967e-6 * SS) / a0);
    c.a2 = static_cast<float>((1.0 - 0.0447675 * S + 8.967e-6 * SS) / a0);
    const double q0 = (10.93974 * S + 29768.0) * S / a0;
    c.q0 = static_cast<float>(q0);
    c.q1 = static_cast<float>(-21.87948 * SS / a0);
    c.q2 = static_cast<float>((0.0003675 * S - 1.0) * 29768.0 * S / a0);
    // The section is already divided by a0, so below the knee u is the output itself and the knee
    // needs no scaling by B.
    c.knee = 10.0f;
    c.conductance = 94406.1016f;
    c.offset = 10.0f;
    // Follows from y = u - q0 i with i = (y - V) / G.
    c.invConducting = static_cast<float>(1.0 / (94406.1016 + q0));
    return n;
}

} // namespace OV::DSP::EMBERLINE

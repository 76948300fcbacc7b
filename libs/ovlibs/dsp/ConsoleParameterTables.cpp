/*
 * Builds one read-only table of knob curves during static initialisation, then lends out the whole
 * table or a pointer to a single bounds-checked record.
 */
#include "dsp/ConsoleParameterTables.h"

#include "dsp/ConsoleEqTables.h"

namespace OV::DSP::CSL {
namespace {

namespace eq = console_eq;

std::array<KnobCurve, kEqParameterRecords> builtEqParameters()
{
    // Only records 0 to 11 are assigned below; 12 to 15 keep the default-constructed curve, yet a
    // lookup still returns a non-null pointer for them.
    std::array<KnobCurve, kEqParameterRecords> records{};
    const auto& laws = eq::kKnobLawsA;
    // The display ranges: two frequency rows reach further than the core's.
    records[0] = KnobCurve::measured(-20.0, 20.0, false, laws[0]);
    records[1] = KnobCurve::measured(1500.0, 22000.0, true, laws[1]);
    records[2] = KnobCurve::range(0.0, 1.0, false);
    records[3] = KnobCurve::measured(-20.0, 20.0, false, laws[3]);
    records[4] = KnobCurve::measured(600.0, 7000.0, true, laws[4]);
    // Widening the float keeps its rounding, so the lower bound is about 0.69999999 and does not
    // equal the double 0.7.
    records[5] = KnobCurve::measured(double(0.7f), 2.5, false, laws[5]);
    records[6] = KnobCurve::measured(-20.0, 20.0, false, laws[6]);
    records[7] = KnobCurve::measured(double(199.96f), 2500.0, true, laws[7]);
    records[8] = KnobCurve::measured(double(0.7f), 2.5, false, laws[8]);
    records[9] = KnobCurve::measured(-20.0, 20.0, false, laws[9]);
    records[10] = KnobCurve::measured(double(40.02f), 600.0, true, laws[10]);
    records[11] = KnobCurve::range(0.0, 1.0, false);
    return records;
}

const std::array<KnobCurve, kEqParameterRecords> kEqParameters = builtEqParameters();

} // namespace

const std::array<KnobCurve, kEqParameterRecords>& eqParameters()
{
    return kEqParameters;
}

const KnobCurve* eqParameter(int32_t index)
{
    // The sign test must come before the cast, which would turn -1 into a huge index; 15 is the
    // last index accepted.
    return index >= 0 && index < kEqParameterRecords ? &kEqParameters[static_cast<size_t>(index)] : nullptr;
}

} // namespace OV::DSP::CSL

// Written by tools/curves/wave_shaping_curves.py: edit the script, not this file.

#pragma once

// The transfer curves of the amp and pedal models, one class each.

#include "engine/effects/ampmodels/WaveShapingTable.h"

namespace OV::DSP::CRATEON::WaveShapingTables {

using TableBase = OV::DSP::WaveShapingTableBase;

// The class adds only the curve; offsets, scales and the 256 segments live in the inherited part
// of each object. Two stages with a different bias or gain therefore need an instance each, even
// on the same curve.
class AC30IntoA1a final : public TableBase {
public:
    // Must point to at least 256 doubles: prepare() reads indices 0 to 255 with no null or length
    // check. It calls this once per run and keeps no pointer, so a changed curve takes effect only
    // after another prepare().
    const double* getTableData() const override;
};

class AC30A1atoK2a final : public TableBase {
public:
    const double* getTableData() const override;
};

class AC30MixtoA5B final : public TableBase {
public:
    const double* getTableData() const override;
};

class AC30MixtoA5A final : public TableBase {
public:
    const double* getTableData() const override;
};

class AC30G89toI89 final : public TableBase {
public:
    const double* getTableData() const override;
};

} // namespace OV::DSP::CRATEON::WaveShapingTables

namespace OV::DSP::LYNXA::WaveShapingTables {

using TableBase = OV::DSP::WaveShapingTableBase;

// With bias 0.3, gain 1 and no feedback the resting position is 76.8, stored as index 77 and
// fraction -0.2; ShaperLookup then clamps to -77 and 178 steps.
class LynxaWaveTable final : public TableBase {
public:
    const double* getTableData() const override;
};

} // namespace OV::DSP::LYNXA::WaveShapingTables

namespace OV::DSP::GRINDLE::WaveShapingTables {

using TableBase = OV::DSP::WaveShapingTableBase;

// Until prepare() succeeds the segments and scales are zero, so evaluate() returns zero for finite
// input.
class GrindleWaveTable final : public TableBase {
public:
    const double* getTableData() const override;
};

} // namespace OV::DSP::GRINDLE::WaveShapingTables

namespace OV::DSP::GNARLIX::WaveShapingTables {

using TableBase = OV::DSP::WaveShapingTableBase;

class GnarlixWaveTable final : public TableBase {
public:
    // The first two and last two samples also set the straight lines that evaluate() follows
    // beyond the table; ShaperLookup::shape() holds the end values instead.
    const double* getTableData() const override;
};

} // namespace OV::DSP::GNARLIX::WaveShapingTables

namespace OV::DSP::EMBERLINE::WaveShapingTables {

using TableBase = OV::DSP::WaveShapingTableBase;

// With feedback in the bias, the curve's slope decides whether a resting point can be solved. At
// gain 1 and feedback 0.5, h is 128, so trying a segment that rises 1/128 per step makes the
// denominator zero and prepare() returns false.
class EmberlineStage1 final : public TableBase {
public:
    const double* getTableData() const override;
};

class EmberlineStage2 final : public TableBase {
public:
    const double* getTableData() const override;
};

class EmberlineStage3 final : public TableBase {
public:
    const double* getTableData() const override;
};

class EmberlineStage4 final : public TableBase {
public:
    // Samples are doubles so that prepare() subtracts neighbours and the resting value before
    // rounding to float, which keeps small slopes accurate.
    const double* getTableData() const override;
};

class EmberlineStage5 final : public TableBase {
public:
    const double* getTableData() const override;
};

class EmberlineStage7 final : public TableBase {
public:
    const double* getTableData() const override;
};

class EmberlineSplitter1 final : public TableBase {
public:
    const double* getTableData() const override;
};

class EmberlineSplitter2 final : public TableBase {
public:
    const double* getTableData() const override;
};

// bindAbsolute() yields the curve's own values only if prepare() ran without solving the operating
// point; otherwise the resting value is already subtracted from the segments.
class EmberlinePowerTube final : public TableBase {
public:
    const double* getTableData() const override;
};

} // namespace OV::DSP::EMBERLINE::WaveShapingTables

namespace OV::DSP::BOUNDER::WaveShapingTables {

using TableBase = OV::DSP::WaveShapingTableBase;

class JCM800BoostStage final : public TableBase {
public:
    const double* getTableData() const override;
};

class JCM800Stage1 final : public TableBase {
public:
    const double* getTableData() const override;
};

class JCM800Stage2 final : public TableBase {
public:
    const double* getTableData() const override;
};

class JCM800SplitterP final : public TableBase {
public:
    const double* getTableData() const override;
};

// Prepared apart from JCM800SplitterP: each object holds its own resting point, and preparing one
// leaves the other unchanged.
class JCM800SplitterN final : public TableBase {
public:
    const double* getTableData() const override;
};

class JCM800PowerTube final : public TableBase {
public:
    const double* getTableData() const override;
};

} // namespace OV::DSP::BOUNDER::WaveShapingTables

namespace OV::DSP::MAKO62::WaveShapingTables {

using TableBase = OV::DSP::WaveShapingTableBase;

class Mako62Stage1 final : public TableBase {
public:
    const double* getTableData() const override;
};

class Mako62Stage2Rhythm final : public TableBase {
public:
    const double* getTableData() const override;
};

// A separate type from the Rhythm curve, so each object needs its own successful prepare(), and a
// ShaperLookup bound to one must not be used with the other: its bounds and rest value would not
// match.
class Mako62Stage2Lead final : public TableBase {
public:
    const double* getTableData() const override;
};

class Mako62Stage3Rhythm final : public TableBase {
public:
    const double* getTableData() const override;
};

class Mako62Stage3Lead final : public TableBase {
public:
    const double* getTableData() const override;
};

class Mako62Stage4 final : public TableBase {
public:
    const double* getTableData() const override;
};

class Mako62Stage5 final : public TableBase {
public:
    const double* getTableData() const override;
};

class Mako62Stage6 final : public TableBase {
public:
    const double* getTableData() const override;
};

class Mako62Stage8 final : public TableBase {
public:
    const double* getTableData() const override;
};

class Mako62Splitter1 final : public TableBase {
public:
    const double* getTableData() const override;
};

class Mako62Splitter2 final : public TableBase {
public:
    const double* getTableData() const override;
};

// After preparing again, bind its ShaperLookup again too, since that holds copies of the offsets
// and not a reference.
class Mako62PowerTube final : public TableBase {
public:
    const double* getTableData() const override;
};

} // namespace OV::DSP::MAKO62::WaveShapingTables

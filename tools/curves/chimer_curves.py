#!/usr/bin/env python3
"""Writes the transfer curves of the Chimer clean amplifier.

Four curves of 256 (value, slope) entries over the normalised drive range
0..255, numbered as the model reads them:

- 7, the power pair: the plate current of an output pentode against its
  grid, from a small standing current near cut-off rising ever faster
  (towards a power law) and still rising at the top, where the last entry's
  slope carries it on;
- 8 and 9, the preamp triode and the phase inverter's inverting half: the
  plate voltage of a common-cathode triode against its grid, flat near
  cut-off, steepest at the transconductance peak, flat again at grid
  conduction;
- 10, the inverter's other half, the same characteristic rising.

Each is drawn through the values the amplifier was voiced with at entries
1, 32, 64, ..., 224 and 255 along a cubic Hermite curve whose slopes at
those points are the central differences of the neighbouring points
(one-sided at the ends, the voiced end slope at 255), limited
(Fritsch-Carlson) so that it never turns back. Entry 0 repeats entry 1
with slope 0, so the curve is flat below 1; slope i = value i+1 - value i,
and slope 255 is the voiced end slope. The script checks every voiced value
and the direction of each curve.

    python3 tools/curves/chimer_curves.py [--check]
rewrites sources/engine/effects/ampmodels/ChimerCurves.cpp (the build does
not run it); --check only says whether it is what the script writes.
"""

import struct
import sys

from curvefit import monotone_hermite
from generated_source import write_or_check

SIZE = 256
TOP = SIZE - 1
KNOTS = (0, 32, 64, 96, 128, 160, 192, 224, 255)
# Curve number: (values at KNOTS, slope of entry 255, rising).
VOICED = {
    7: ((0.040958, 0.0520, 0.0670, 0.0985, 0.163491, 0.2686, 0.4018, 0.5704, 0.758547), 0.006118, True),
    8: ((0.899302, 0.8975, 0.8821, 0.8252, 0.722343, 0.5965, 0.4928, 0.4682, 0.457151), 0.0, False),
    9: ((0.924589, 0.9165, 0.8375, 0.7207, 0.593216, 0.4720, 0.3826, 0.3574, 0.350634), 0.0, False),
    10: ((0.326045, 0.3300, 0.3822, 0.4789, 0.591042, 0.7036, 0.8076, 0.8866, 0.899692), 0.0, True),
}
TOLERANCE = 1e-6


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def curve(number):
    values, end_slope, _ = VOICED[number]
    # The voiced entry 0 is entry 1's value: the curve starts at 1.
    xs = [1] + list(KNOTS[1:])
    points = list(zip(xs, values))

    def slope_of(x):
        i = xs.index(x)
        if i == len(xs) - 1:
            return end_slope
        if i == 0:
            return (values[1] - values[0]) / (xs[1] - xs[0])
        return (values[i + 1] - values[i - 1]) / (xs[i + 1] - xs[i - 1])

    shape = monotone_hermite(points, slope_of)
    table = [f32(shape(float(i))) for i in range(1, SIZE)]
    table = [table[0]] + table
    slopes = [0.0] + [f32(table[i + 1] - table[i]) for i in range(1, TOP)] + [f32(end_slope)]
    return table, slopes


def failures(number, table, slopes):
    values, _, rising = VOICED[number]
    out = [f"curve {number} entry {k}: {table[k]:.6f}, voiced {v}" for k, v in zip(KNOTS, values)
           if abs(table[k] - v) > TOLERANCE]
    steps = [table[i + 1] - table[i] for i in range(TOP)]
    if rising and min(steps) < 0 or not rising and max(steps) > 0:
        out.append(f"curve {number} turns back")
    return out


def literal(x):
    text = f"{x:.9g}"
    return text + (".0f" if "." not in text and "e" not in text else "f")


def source_text(tables):
    out = ["// Written by tools/curves/chimer_curves.py: edit the script, not this file.", "",
           '#include "engine/effects/ampmodels/ChimerCurves.h"', "", "namespace OV::DSP {", "", "namespace {", ""]
    for number, (table, slopes) in tables.items():
        out.append(f"constexpr ChimerCurve kChimerCurve{number} = {{{{")
        for start in range(0, SIZE, 4):
            out.append("    " + " ".join(f"{{{literal(table[i])}, {literal(slopes[i])}}},"
                                          for i in range(start, start + 4)))
        out += ["}};", ""]
    out += ["} // namespace", "", "const ChimerCurve* GetTransferCurve(int32_t index)", "{", "    switch (index) {"]
    for number in tables:
        out.append(f"    case {number}: return &kChimerCurve{number};")
    out += ["    default: return nullptr;", "    }", "}", "", "} // namespace OV::DSP", ""]
    return "\n".join(out)


def main(argv):
    tables = {n: curve(n) for n in VOICED}
    problems = [p for n, (t, s) in tables.items() for p in failures(n, t, s)]
    return write_or_check(
        problems, lambda: {"sources/engine/effects/ampmodels/ChimerCurves.cpp": source_text(tables)}, argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

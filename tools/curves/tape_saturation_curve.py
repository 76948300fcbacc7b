#!/usr/bin/env python3
"""Writes the tape core's saturation curve.

The curve is the magnetisation of tape against the recording field, sampled
at 4098 points: T[i] = curve(i / 1395.1892). Its slope (in x) models the
loss of sensitivity as the particles align:
    1 - x / 2                       up to x = 1 (slope 1/2 there),
    falling on linearly to 1/4      at x = 1.43,
    halving every 0.14              beyond,
and the curve is exactly 1.0 from i = 4095 on, where the tape is saturated.
The voiced rows of the machine (VOICED) are met exactly: the samples run
through them along a cubic Hermite curve with the model's slopes, limited so
that it never turns back.

    python3 tools/curves/tape_saturation_curve.py [--check]
rewrites sources/engine/effects/tape/TapeSaturationCurve.cpp (the build does
not run it); --check only says whether it is what the script writes.
"""

import sys

from curvefit import monotone_hermite
from generated_source import write_or_check

SIZE = 4098
SCALE = 1395.1892
SATURATED = 4095

VOICED = {
    0: 0.0,
    1: 0.000716748693726,
    100: 0.071504843789682,
    250: 0.176708007088621,
    500: 0.340882260119166,
    750: 0.487179230435159,
    1000: 0.615252819323498,
    1250: 0.724914599711939,
    1395: 0.779990315052778,
    1500: 0.816068807892953,
    1750: 0.889459312033447,
    2000: 0.944098828628369,
    2250: 0.976261229272333,
    2500: 0.9901493495457,
    2750: 0.995924891899608,
    3000: 0.998326720860274,
    3500: 0.999740925724494,
    4000: 0.99998550008966,
    SATURATED: 1.0,
}


def slope_in_x(x):
    if x <= 1.0:
        return 1.0 - 0.5 * x
    if x <= 1.43:
        return 0.5 - 0.25 * (x - 1.0) / 0.43
    return 0.25 * 2.0 ** (-(x - 1.43) / 0.14)


def build():
    def slope_of(i):
        return 0.0 if i >= SATURATED else slope_in_x(i / SCALE) / SCALE

    shape = monotone_hermite(sorted(VOICED.items()), slope_of)
    table = [shape(i) for i in range(SATURATED)] + [1.0] * (SIZE - SATURATED)
    for i, value in VOICED.items():
        table[i] = value
    failures = []
    if any(b < a for a, b in zip(table, table[1:])):
        failures.append("the curve must never fall")
    if max(table) != 1.0 or table[0] != 0.0:
        failures.append("the curve runs from 0 to exactly 1")
    if abs(table[1] * SCALE - 1.0) > 1e-3:
        failures.append("the slope at 0 is 1")
    return table, failures


def source_text(table):
    lines = ["    " + ", ".join(f"{v:.17g}" for v in table[i:i + 4]) + "," for i in range(0, SIZE, 4)]
    return ("// Written by tools/curves/tape_saturation_curve.py: edit the script, not this file.\n\n"
            '#include "engine/effects/tape/TapeSaturationCurve.h"\n\n'
            "namespace OV::TESSAROFX {\n\n"
            f"const double tapeSaturationCurve[{SIZE}] = {{\n" + "\n".join(lines) + "\n};\n\n"
            "} // namespace OV::TESSAROFX\n")


def main(argv):
    table, failures = build()
    return write_or_check(
        failures, lambda: {"sources/engine/effects/tape/TapeSaturationCurve.cpp": source_text(table)}, argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

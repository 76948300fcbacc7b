#!/usr/bin/env python3
"""Writes the transfer curves of the amp and pedal models' wave shapers.

Each curve is 256 samples over the normalised drive range 0..255 of one
amplifier stage or clipping network. The models:

- gain stages and negative phase-splitter halves: the plate voltage of a
  common-cathode triode against its grid drive, falling from near cut-off
  (high plate voltage) towards grid conduction. Modelled as
      v(x) = m + s * tanh((x - c) / w)
  with s < 0: flat at both ends where the valve cuts off or saturates,
  steepest at the stage's transconductance peak c, w its width in drive units.
- positive phase-splitter halves: the same characteristic rising (s > 0),
  the cathode side of a split-load or long-tail pair.
- power tubes: the plate current of an output valve biased towards class B,
  zero below cut-off and rising by a power law (Child's law generalised),
      i(x) = a * (x / 255) ** p.
- the pedals: diode clippers, an S-shaped soft clip around the middle, the
  same tanh form rising (the tanh is the large-signal law of an antiparallel
  diode pair fed through a resistor, with the pair's knee as its width).
  The overdrive's clipper rests exactly at its middle entry (zero in, zero
  out); its knee is 40 drive units wide, slightly harder on the negative side.

Every curve must pass the checkpoints the models were voiced with: its
values at 0, 128 and 255, the further values some models give, and its value
at the stage's resting position, which the stage's bias, gain and feedback fix
(see `operating_target`). The model is fitted to those points by least
squares (its width held near the family's default where the points leave it
free); the sampled curve then runs through every point along a cubic Hermite
curve with the fitted model's slopes at the points, limited (Fritsch-Carlson)
so that it never turns back. The script checks the shapes (monotonic, the
pedals nearly odd) and that the operating point the models solve at
preparation lands where the voicing says.

    python3 tools/curves/wave_shaping_curves.py [--check]
rewrites sources/engine/effects/ampmodels/WaveShapingCurves.cpp and
WaveShapingTables.h (the build does not run it); --check only says whether
they are what the script writes.
"""

import math
import struct
import sys

from curvefit import interpolated, monotone_hermite
from generated_source import write_or_check

SIZE = 256
TOP = SIZE - 1

# Default transition widths (drive units) where the checkpoints leave the
# width free.
DEFAULT_WIDTH = {"stage": 110.0, "rising": 110.0, "pedal": 60.0}


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


class Curve:
    def __init__(self, namespace, name, family, c0, c128, c255, solve, bias, gain, feedback, in_bias, o, x0):
        self.namespace = namespace
        self.name = name
        self.family = family
        self.points = (c0, c128, c255)
        self.solve = solve
        self.bias = bias
        self.gain = gain
        self.feedback = feedback
        self.in_bias = in_bias
        self.o = o
        self.x0 = x0


# namespace, class, family, curve(0), curve(128), curve(255), solve, bias, gain,
# feedback, feedback in bias, resting value o, resting position x0
CURVES = [
    Curve("CRATEON", "AC30IntoA1a", "stage", 0.8491, 0.6360, 0.2602, True, 0.81, 64.6, 0.01127273, True, 0.6089, 134.451),
    Curve("CRATEON", "AC30A1atoK2a", "stage", 0.7128, 0.5320, 0.3610, True, 0.54, 34.28, 0.0092, True, 0.6049, 106.340),
    Curve("CRATEON", "AC30MixtoA5B", "stage", 0.7997, 0.7170, 0.6017, True, 0.49, 54.3, 0.0, True, 0.7211, 125.440),
    Curve("CRATEON", "AC30MixtoA5A", "rising", 0.6035, 0.7166, 0.8011, True, 0.5, 53.1, 0.0, True, 0.7166, 128.000),
    Curve("CRATEON", "AC30G89toI89", "power", 0.0, 0.2367, 0.8000, False, 0.461, 26.6, 0.0, True, 0.0, 118.016),
    Curve("LYNXA", "LynxaWaveTable", "pedal", -0.6007, 0.0109, 0.6205, True, 0.5, 0.2476934, 0.0, True, 0.0109, 128.000),
    Curve("GRINDLE", "GrindleWaveTable", "pedal", -0.6662, 0.0, 0.64935, False, 0.5, 0.99609375, 0.0, True, 0.0, 128.000),
    Curve("GNARLIX", "GnarlixWaveTable", "pedal", -0.7842, 0.0201, 0.7838, True, 0.4958, 1.0, 0.0, True, 0.0000, 126.925),
    Curve("EMBERLINE", "EmberlineStage1", "stage", 0.7819, 0.5114, 0.2514, True, 0.442, 84.13951, 0.008181818, False, 0.5577, 113.152),
    Curve("EMBERLINE", "EmberlineStage2", "stage", 0.9322, 0.8632, 0.3466, True, 0.555, 5.308845, 0.0, False, 0.7141, 142.080),
    Curve("EMBERLINE", "EmberlineStage3", "stage", 0.9087, 0.3987, 0.3161, True, 0.386, 66.06934, 0.0, False, 0.6251, 98.816),
    Curve("EMBERLINE", "EmberlineStage4", "stage", 0.9626, 0.9457, 0.7487, True, 2.29, 1.0, 0.0, False, 0.2014, 586.240),
    Curve("EMBERLINE", "EmberlineStage5", "stage", 0.8270, 0.3412, 0.1858, True, 0.428, 15.31087, 0.01272727, False, 0.5274, 109.568),
    Curve("EMBERLINE", "EmberlineStage7", "stage", 0.7793, 0.7010, 0.5894, True, 0.613, 89.12509, 0.0, False, 0.6777, 156.928),
    Curve("EMBERLINE", "EmberlineSplitter1", "stage", 0.8974, 0.7034, 0.5025, True, 0.483, 34.67368, 0.0, False, 0.7132, 123.648),
    Curve("EMBERLINE", "EmberlineSplitter2", "rising", 0.4903, 0.7194, 0.8783, True, 0.349, 21.62719, 0.0, False, 0.6278, 89.344),
    Curve("EMBERLINE", "EmberlinePowerTube", "power", 0.0, 0.1069, 0.6819, False, 1.519, 2.540973, 0.0, True, 0.0, 388.864),
    Curve("BOUNDER", "JCM800BoostStage", "stage", 0.9559, 0.8737, 0.3840, True, 0.649, 48.97788, 0.027, False, 0.7651, 166.144),
    Curve("BOUNDER", "JCM800Stage1", "stage", 0.9429, 0.7256, 0.3817, True, 0.277, 11.09175, 0.0, True, 0.8726, 70.912),
    Curve("BOUNDER", "JCM800Stage2", "stage", 0.7739, 0.7022, 0.3323, True, 0.864, 63.09573, 0.0, True, 0.4525, 221.184),
    Curve("BOUNDER", "JCM800SplitterP", "rising", 0.4868, 0.6223, 0.8493, True, 0.655, 32.35937, 0.0, True, 0.7439, 167.680),
    Curve("BOUNDER", "JCM800SplitterN", "stage", 0.9120, 0.5941, 0.4768, True, 0.423, 26.60725, 0.0, True, 0.6552, 108.288),
    Curve("BOUNDER", "JCM800PowerTube", "power", 0.0, 0.1409, 0.8782, False, 1.003, 10.35142, 0.0, True, 0.0, 256.768),
    Curve("MAKO62", "Mako62Stage1", "stage", 0.8552, 0.6783, 0.2953, True, 0.517, 45.18559, 0.01460526, False, 0.6593, 132.352),
    Curve("MAKO62", "Mako62Stage2Rhythm", "stage", 0.8978, 0.5563, 0.4255, True, 0.419, 13.96368, 0.02604066, False, 0.6594, 107.264),
    Curve("MAKO62", "Mako62Stage2Lead", "stage", 0.8978, 0.5563, 0.4251, True, 0.428, 12.37371, 0.0, False, 0.6478, 109.568),
    Curve("MAKO62", "Mako62Stage3Rhythm", "stage", 0.9212, 0.8662, 0.7185, True, 0.772, 1.0, 0.0, False, 0.7849, 197.632),
    Curve("MAKO62", "Mako62Stage3Lead", "stage", 0.9212, 0.8662, 0.7185, True, 0.668, 1.288249, 0.0, False, 0.8172, 171.008),
    Curve("MAKO62", "Mako62Stage4", "stage", 0.8380, 0.7449, 0.3143, True, 0.6, 26.60725, 0.0, False, 0.5852, 153.600),
    Curve("MAKO62", "Mako62Stage5", "stage", 0.8333, 0.4633, 0.2476, True, 0.406, 30.90295, 0.0, False, 0.5704, 103.936),
    Curve("MAKO62", "Mako62Stage6", "stage", 0.8766, 0.5089, 0.4187, True, 0.301, 2.089296, 0.0, False, 0.6735, 77.056),
    Curve("MAKO62", "Mako62Stage8", "stage", 0.9318, 0.7698, 0.4422, True, 0.356, 30.90295, 0.0291129, False, 0.8645, 91.136),
    Curve("MAKO62", "Mako62Splitter1", "stage", 0.8965, 0.5821, 0.4386, True, 0.419, 23.98833, 0.0, False, 0.6974, 107.264),
    Curve("MAKO62", "Mako62Splitter2", "rising", 0.4489, 0.6293, 0.8680, True, 0.493, 23.98833, 0.0, False, 0.6225, 126.208),
    Curve("MAKO62", "Mako62PowerTube", "power", 0.0, 0.1581, 0.9380, False, 1.468, 2.06538, 0.0, True, 0.0, 375.808),
]

# Further voiced values of some curves: position -> value.
EXTRA_POINTS = {
    "AC30IntoA1a": {64: 0.8263, 192: 0.3547},
    "AC30A1atoK2a": {64: 0.6985, 192: 0.3830},
    "AC30MixtoA5B": {64: 0.7968, 192: 0.6236},
    "AC30MixtoA5A": {64: 0.6225, 192: 0.7965},
    "AC30G89toI89": {32: 0.0074, 64: 0.0461, 192: 0.5740},
    "LynxaWaveTable": {96: -0.4926, 112: -0.3096, 120: -0.1574, 128: 0.010857, 136: 0.1789, 144: 0.3308, 160: 0.5133},
    "GrindleWaveTable": {64: -0.6161, 96: -0.4438, 112: -0.2539, 144: 0.2476, 160: 0.4327, 192: 0.6006},
    "GnarlixWaveTable": {64: -0.7074, 96: -0.5404, 112: -0.2812, 120: -0.1301, 136: 0.1706, 144: 0.3213, 160: 0.5670,
                         192: 0.7133},
}

# Curves that share their samples: (the one built, the copy, how many of the
# copy's last samples differ).
SHARED = [("Mako62Stage3Rhythm", "Mako62Stage3Lead", 0), ("Mako62Stage2Rhythm", "Mako62Stage2Lead", 4)]


def bias_terms(curve):
    """The resting-position equation's terms as the models compute them."""
    scale = f32(curve.gain * 256.0)
    h = f32(scale * curve.feedback) if curve.in_bias else 0.0
    low = f32(f32(curve.bias * 256.0) - h)
    return low, h


def operating_target(curve):
    """The point (position, value) the sampled curve must pass through."""
    low, h = bias_terms(curve)
    if h != 0.0:
        # x0 = low + h * o: the value follows from the voiced position.
        return curve.x0, (curve.x0 - low) / h
    return low, curve.o


def constraints(curves):
    """Sample positions and the values the sampled curve must take there."""
    rows = []
    for curve in curves:
        extra = EXTRA_POINTS.get(curve.name, {})
        for position, value in zip((0, 128, TOP), curve.points):
            rows.append((float(position), extra.get(position, value)))
        rows += [(float(position), value) for position, value in extra.items()]
    for curve in curves:
        if not curve.solve:
            continue
        position, value = operating_target(curve)
        if position > TOP:
            # Beyond the table the curve runs on along its last segment:
            # the resting point fixes the sample before the last.
            end = curve.points[2]
            rows.append((float(TOP - 1), end - (value - end) / (position - TOP)))
        else:
            rows.append((position, value))
    unique = []
    for position, value in rows:
        if not any(abs(position - p) < 1e-9 for p, _ in unique):
            unique.append((position, value))
    return sorted(unique)


def solve_linear(matrix, vector):
    n = len(vector)
    a = [row[:] + [vector[i]] for i, row in enumerate(matrix)]
    for col in range(n):
        pivot = max(range(col, n), key=lambda r: abs(a[r][col]))
        a[col], a[pivot] = a[pivot], a[col]
        if abs(a[col][col]) < 1e-300:
            raise ValueError("singular system")
        for r in range(n):
            if r != col:
                factor = a[r][col] / a[col][col]
                for k in range(col, n + 1):
                    a[r][k] -= factor * a[col][k]
    return [a[i][n] / a[i][i] for i in range(n)]


def fit_tanh(points, family):
    """(m, s, c, w) of m + s tanh((x - c) / w) with the least squared misfit;
    where several fit alike, the width nearest its family's default."""
    default = DEFAULT_WIDTH[family]
    y = [v for _, v in points]
    n = len(points)

    def misfit(c, w):
        g = [math.tanh((x - c) / w) for x, _ in points]
        sg, sy, sgg, sgy = sum(g), sum(y), sum(t * t for t in g), sum(a * b for a, b in zip(g, y))
        det = n * sgg - sg * sg
        if abs(det) < 1e-12:
            return float("inf"), 0.0, 0.0
        s = (n * sgy - sg * sy) / det
        m = (sy - s * sg) / n
        residual = sum((m + s * t - v) ** 2 for t, v in zip(g, y))
        return residual + 1e-10 * math.log(w / default) ** 2, m, s

    best = None
    for ci in range(-400, 801, 8):
        for wi in range(16, 801, 8):
            score = misfit(float(ci), float(wi))[0]
            if best is None or score < best[0]:
                best = (score, float(ci), float(wi))
    _, c, w = best
    step = 8.0
    while step > 1e-4:
        improved = False
        for dc, dw in ((step, 0), (-step, 0), (0, step), (0, -step)):
            cc, ww = c + dc, max(w + dw, 1.0)
            score = misfit(cc, ww)[0]
            if score < best[0]:
                best, c, w, improved = (score, cc, ww), cc, ww, True
        if not improved:
            step /= 2.0
    _, m, s = misfit(c, w)
    return m, s, c, w


def fit_power(points):
    """(a, p) of a (x / 255)^p with the least squared misfit."""
    best = None
    for k in range(100, 601):
        p = k / 100.0
        g = [(x / TOP) ** p for x, _ in points]
        gg = sum(t * t for t in g)
        a = sum(t * v for t, (_, v) in zip(g, points)) / gg
        score = sum((a * t - v) ** 2 for t, (_, v) in zip(g, points))
        if best is None or score < best[0]:
            best = (score, a, p)
    return best[1], best[2]


def build_curve(curve, points):
    """The model fitted to the voiced points gives the slopes; the sampled
    curve runs through every point along a monotone Hermite curve."""
    if curve.family == "power":
        a, p = fit_power(points)

        def slope_of(x):
            return a * p * (x / TOP) ** (p - 1) / TOP if x > 0 else 0.0
    else:
        m, s, c, w = fit_tanh(points, curve.family)

        def slope_of(x):
            return s / (w * math.cosh((x - c) / w) ** 2)
    knots = list(points)
    for _ in range(50):
        shape = monotone_hermite(knots, slope_of)
        table = [shape(j) for j in range(SIZE)]
        # A knot between samples is met by the straight line between them:
        # move the knot by what that line misses.
        residual = [v - interpolated(table, x) for x, v in points]
        if max(abs(r) for r in residual) < 1e-13:
            break
        knots = [(x, kv + r) for (x, kv), r in zip(knots, residual)]
    return table


def prepare(table, curve):
    """The models' operating-point search, as the C++ preparation does it."""
    low, h = bias_terms(curve)
    o = 0.0
    if curve.solve:
        passes = 0
        while True:
            passes += 1
            p = h * o + low
            j = min(max(int(p), 0), TOP)
            v = table[j]
            slope = table[j + 1] - v if j < TOP else v - table[TOP - 1]
            u = (h * v + low - j) / (1.0 - h * slope)
            o = v + slope * u
            if not ((u < 0 and j != 0) or (u >= 1 and j != TOP)) or passes > 16:
                break
    o = f32(o)
    x0 = f32(low + f32(h * o))
    return o, x0, passes if curve.solve else 0


def check(curve, table):
    problems = []
    for position, value in zip((0, 128, TOP), curve.points):
        if abs(table[position] - value) > 5e-5:
            problems.append(f"curve({position}) = {table[position]:.5f}, voiced {value}")
    o, x0, passes = prepare(table, curve)
    if abs(o - curve.o) > 5e-5 or abs(x0 - curve.x0) > 2e-3:
        problems.append(f"resting point {o:.5f} at {x0:.4f}, voiced {curve.o} at {curve.x0}")
    if passes > 4:
        problems.append(f"operating point took {passes} passes")
    steps = [table[j + 1] - table[j] for j in range(TOP)]
    if curve.family == "stage" and max(steps) >= 0:
        problems.append("a gain stage's curve must fall")
    if curve.family in ("rising", "pedal") and min(steps) <= 0:
        problems.append("the curve must rise")
    if curve.family == "power" and (table[0] != 0.0 or min(steps) < 0):
        problems.append("a power tube's curve rises from exactly 0")
    if curve.family == "pedal" and abs(table[0] + table[TOP]) > 0.05:
        problems.append("a pedal's curve is nearly odd")
    return problems


def build_all():
    by_name = {c.name: c for c in CURVES}
    copies = {copy: (source, tail) for source, copy, tail in SHARED}
    tables = {}
    for curve in CURVES:
        if curve.name in copies:
            continue
        group = [curve] + [by_name[c] for c, (s, _) in copies.items() if s == curve.name]
        tables[curve.name] = build_curve(curve, constraints(group))
    for copy, (source, tail) in copies.items():
        table = list(tables[source])
        if tail:
            # The copy ends at its own value, reached over its last samples.
            delta = by_name[copy].points[2] - table[TOP]
            for k in range(tail):
                table[TOP - tail + 1 + k] += delta * (k + 1) / tail
        tables[copy] = table
    failures = []
    for curve in CURVES:
        failures += [f"{curve.name}: {p}" for p in check(curve, tables[curve.name])]
    return tables, failures


HEADER = """// Written by tools/curves/wave_shaping_curves.py: edit the script, not this file.
"""


def namespaces():
    order = []
    for curve in CURVES:
        if curve.namespace not in order:
            order.append(curve.namespace)
    return order


def header_text():
    out = [HEADER, "#pragma once\n", "// The transfer curves of the amp and pedal models, one class each.\n",
           '#include "engine/effects/ampmodels/WaveShapingTable.h"\n']
    for ns in namespaces():
        out.append(f"namespace OV::DSP::{ns}::WaveShapingTables {{\n")
        out.append("using TableBase = OV::DSP::WaveShapingTableBase;\n")
        for curve in CURVES:
            if curve.namespace == ns:
                out.append(f"class {curve.name} final : public TableBase {{\npublic:\n"
                           "    const double* getTableData() const override;\n};\n")
        out.append(f"}} // namespace OV::DSP::{ns}::WaveShapingTables\n")
    return "\n".join(out)


def source_text(tables):
    out = [HEADER, '#include "engine/effects/ampmodels/WaveShapingTables.h"\n', "#include <array>\n#include <cstddef>\n",
           "namespace OV::DSP {\nnamespace {\n\nusing ShapingCurve = std::array<double, 256>;\n\n"
           "template <std::size_t N>\nconstexpr ShapingCurve withLastSamples(const ShapingCurve& source, const std::array<double, N>& last)\n{\n"
           "    ShapingCurve curve = source;\n    for (std::size_t i = 0; i < N; ++i)\n        curve[curve.size() - N + i] = last[i];\n"
           "    return curve;\n}\n\n} // namespace\n} // namespace OV::DSP\n"]
    for ns in namespaces():
        out.append(f"namespace OV::DSP::{ns}::WaveShapingTables {{\n")
        for curve in CURVES:
            if curve.namespace != ns:
                continue
            shared = next(((s, tail) for s, c, tail in SHARED if c == curve.name), None)
            if shared and shared[1] == 0:
                out.append(f"const double* {curve.name}::getTableData() const {{ return k{shared[0]}.data(); }}\n")
                continue
            values = tables[curve.name]
            if shared:
                # The copy keeps its source's samples but for its last ones.
                tail = ", ".join(f"{v:.17g}" for v in values[SIZE - shared[1]:])
                out.append(f"namespace {{\nconstexpr ShapingCurve k{curve.name} = withLastSamples<{shared[1]}>(k{shared[0]}, {{{tail}}});\n}}\n")
            else:
                lines = []
                for start in range(0, SIZE, 4):
                    lines.append("    " + ", ".join(f"{v:.17g}" for v in values[start:start + 4]) + ",")
                out.append(f"namespace {{\nconstexpr ShapingCurve k{curve.name} = {{{{\n" + "\n".join(lines) + "\n}};\n}\n")
            out.append(f"const double* {curve.name}::getTableData() const {{ return k{curve.name}.data(); }}\n")
        out.append(f"}} // namespace OV::DSP::{ns}::WaveShapingTables\n")
    return "\n".join(out)


def main(argv):
    tables, failures = build_all()
    folder = "sources/engine/effects/ampmodels/"
    return write_or_check(
        failures,
        lambda: {folder + "WaveShapingTables.h": header_text(), folder + "WaveShapingCurves.cpp": source_text(tables)},
        argv,
    )


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

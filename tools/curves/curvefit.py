"""Shared by the curve generators: a monotone Hermite curve through voiced points."""

import math


def interpolated(table, x):
    """The table read as straight lines between its samples, and along its
    last segment beyond them."""
    j = min(int(math.floor(x)), len(table) - 2)
    return table[j] + (table[j + 1] - table[j]) * (x - j)


def monotone_hermite(points, slope_of):
    """Cubic Hermite curve through the points with the model's slopes at
    them, limited (Fritsch-Carlson) so that it never turns back between two
    points that rise or fall."""
    xs = [x for x, _ in points]
    ys = [y for _, y in points]
    n = len(xs)
    d = [(ys[i + 1] - ys[i]) / (xs[i + 1] - xs[i]) for i in range(n - 1)]
    m = [slope_of(x) for x in xs]
    for i in range(n):
        for k in (i - 1, i):
            if 0 <= k < n - 1 and m[i] * d[k] <= 0:
                m[i] = 0.0
    for i in range(n - 1):
        if d[i] == 0.0:
            m[i] = m[i + 1] = 0.0
            continue
        a, b = m[i] / d[i], m[i + 1] / d[i]
        if a * a + b * b > 9.0:
            t = 3.0 / math.sqrt(a * a + b * b)
            m[i], m[i + 1] = t * a * d[i], t * b * d[i]

    def at(x):
        i = 0
        while i < n - 2 and x > xs[i + 1]:
            i += 1
        h = xs[i + 1] - xs[i]
        t = (x - xs[i]) / h
        return ((2 * t**3 - 3 * t**2 + 1) * ys[i] + (t**3 - 2 * t**2 + t) * h * m[i] +
                (-2 * t**3 + 3 * t**2) * ys[i + 1] + (t**3 - t**2) * h * m[i + 1])

    return at

#!/usr/bin/env python3
"""The drum (72), instrument (30) and two-class (16) feature vectors of a few
synthetic hits and tones, computed here in numpy from their definitions and
compared with what the library computes (through tagging_feature_dump).

    feature_reference.py path/to/tagging_feature_dump

Tolerance: |library - reference| <= 1e-3 * (|reference| + 1) for every value
(the largest difference seen is 1e-4 of that). The library works in single
precision throughout, this reference in single precision where a comparison
picks an index (thresholds, maxima, percentiles) and in double elsewhere (the
DFT, sums); an index chosen differently shows as a gross difference.
"""
import subprocess
import sys

import numpy as np

F32 = np.float32
EPS = F32(2.0 ** -23)
PI = F32(3.1415927)
RATE = 22050.0
ABSOLUTE_TOLERANCE = 1e-3
RELATIVE_TOLERANCE = 1e-3


# --- shared toolkit -------------------------------------------------------

def hann(n):
    step = F32(2.0) if n == 1 else F32(2.0) / F32(n - 1)
    x = np.arange(n, dtype=F32) * step - F32(1.0)
    return (F32(0.5) + F32(0.5) * np.cos(PI * x)).astype(F32)


def magnitudes(frame, frame_size, fft_size, first, count):
    windowed = frame[:frame_size].astype(np.float64) * hann(frame_size)
    spectrum = np.abs(np.fft.rfft(windowed, fft_size))
    return spectrum[first:first + count].astype(F32)


def fast_db(v):
    v = np.asarray(v, dtype=F32)
    bits = v.view(np.uint32)
    exponent = ((bits >> 23) & 0xFF).astype(np.int64) - 127
    mantissa = ((bits & 0x807FFFFF) | 0x3F800000).astype(np.uint32).view(F32) - F32(1.0)
    return (F32(20.0 * 0.30103) * (exponent.astype(F32) + mantissa * (F32(1.34625) - F32(0.346247) * mantissa))).astype(F32)


def normalize_peak(x):
    if len(x) == 0:
        return x, False
    c = max(abs(F32(x.max())), abs(F32(x.min())))
    if c < EPS:
        return x, False
    return (x / c).astype(F32), True


def follow_envelope(x, attack_ms, release_ms):
    a = np.exp(F32(-1.0) / max(EPS, F32(RATE) * F32(attack_ms) * F32(0.001)), dtype=F32)
    r = np.exp(F32(-1.0) / max(EPS, F32(RATE) * F32(release_ms) * F32(0.001)), dtype=F32)
    out = np.empty(len(x), dtype=F32)
    e = F32(0.0)
    one = F32(1.0)
    for i, v in enumerate(np.abs(x)):
        e = (one - a) * v + a * e if v > e else (one - r) * v + r * e
        out[i] = e
    return out


def active_range(env, level_db):
    if len(env) == 0:
        return 0, 0
    t = F32(10.0 ** (level_db / 20.0)) * env.max()
    above = np.nonzero(env >= t)[0]
    return int(above[0]), int(above[-1])


def attack_range(y):
    if len(y) == 0:
        return 0, 0
    n = len(y)
    m = y.max()
    p = int(np.argmax(y))
    if p < 2:
        return 0, p
    pos = []
    for i in range(11):
        theta = (F32(i) / F32(10.0)) * m
        hits = np.nonzero(y >= theta)[0]
        pos.append(int(hits[0]) if len(hits) else n - 1)
    eff = [pos[k + 1] - pos[k] for k in range(10)]
    limit = (F32(sum(eff)) / F32(10.0)) * F32(3.0)
    below = [k for k in range(10) if F32(eff[k]) < limit]
    if not below:
        return 0, max(pos)
    ks, ke = below[0], below[-1]
    start = pos[ks] + int(np.argmin(y[pos[ks]:pos[ks + 1] + 1]))
    end = pos[ke] + int(np.argmax(y[pos[ke]:pos[ke + 1] + 1]))
    return start, end


def log_attack_time(start, end):
    d = end - start + 1
    return np.log10(max(d, 2) * 1000.0 / RATE)


def frame_signal(x, frame, hop):
    padded = np.concatenate([np.zeros(frame // 2, F32), x, np.zeros(frame // 2, F32)])
    return [padded[k * hop:k * hop + frame] for k in range(len(x) // hop + 1)]


def moments(x):
    x = np.asarray(x, dtype=np.float64)
    n = len(x)
    if n == 0:
        return 0.0, 0.0, 0.0, 0.0
    w = x - x.min()
    w = w / max(w.sum(), float(EPS))
    t = np.arange(n) / (n - 1) if n > 1 else np.array([np.nan])
    mu = (w * t).sum()
    d = t - mu
    sigma = np.sqrt((w * d * d).sum())
    s = max(sigma, float(EPS))
    return mu, sigma, (w * d ** 3).sum() / s ** 3, (w * d ** 4).sum() / s ** 4


def flatness(x):
    x = np.asarray(x, dtype=np.float64)
    g = np.exp(np.log(np.maximum(x, float(EPS))).mean())
    return g / max(x.mean(), float(EPS))


def percentile(x, q):
    x = np.sort(np.asarray(x, dtype=F32))
    return x[int(F32(len(x)) * F32(q))]


def linspace(start, stop, count):
    step = (F32(stop) - F32(start)) / F32(count - 1)
    return (np.arange(count, dtype=F32) * step + F32(start)).astype(F32)


def convolve_same(x, kernel):
    full = np.convolve(np.asarray(x, np.float64), np.asarray(kernel, np.float64))
    start = len(kernel) // 2
    return full[start:start + len(x)]


def triangles(bin_width, bins, bands, lowest, highest, kind):
    top = (bins - 1) * bin_width
    if kind == "mel":
        to_scale = lambda f: 2595.0 * np.log10(1.0 + f / 700.0)
        from_scale = lambda m: 700.0 * (10.0 ** (m / 2595.0) - 1.0)
    else:
        to_scale, from_scale = np.log, np.exp
    low, high = to_scale(lowest), to_scale(highest)
    step = (high - low) / (bands + 1)
    edges = [min(max(from_scale(low + k * step), 0.0), top) for k in range(bands + 2)]
    matrix = np.zeros((bands, bins))
    for i in range(bands):
        l, c, u = edges[i], edges[i + 1], edges[i + 2]
        for b in range(int(np.ceil(l / bin_width)), int(np.floor(u / bin_width)) + 1):
            f = b * bin_width
            matrix[i, b] = (f - l) / (c - l) if f <= c else (u - f) / (u - c)
        if matrix[i].sum() > 0:
            matrix[i] /= matrix[i].sum()
    return matrix


def dct(inputs, coefficients):
    i = np.arange(coefficients)[:, None]
    j = np.arange(inputs)[None, :]
    m = np.cos(np.pi / inputs * (j + 0.5) * i)
    m[0] *= np.sqrt(1.0 / inputs)
    m[1:] *= np.sqrt(2.0 / inputs)
    return m


def contrast(x, bands, bin_width, quantile=0.05, top=11000.0):
    edges = [0.0] * (bands + 1)
    edges[bands] = top
    for k in range(bands, 1, -1):
        edges[k - 1] = edges[k] / 2
    edges = [int(np.floor(e / bin_width + 0.5)) for e in edges]
    out = np.zeros(bands)
    for b in range(bands):
        c = int(np.ceil((edges[b + 1] - edges[b]) * quantile))
        if c < 1:
            continue
        v = np.sort(np.asarray(x[edges[b]:edges[b + 1]], np.float64))
        out[b] = np.log(max(v[-c:].mean(), float(EPS)) / max(v[:c].mean(), float(EPS)))
    return out


def semitone_bands(spacing, bins, first, last, width):
    kernels = []
    for i in range(last - first + 1):
        g = 27.5 * 2.0 ** ((first - 21) / 12.0) * 2.0 ** (i / 12.0)
        sigma = (g - g * 2.0 ** (-1.0 / 12.0)) * width
        j = np.arange(bins)
        inside = np.abs(j * spacing - g) < 3 * sigma
        w = np.where(inside, np.exp(-0.5 * ((j * spacing - g) / sigma) ** 2), 0.0)
        kernels.append(w / w.sum())
    return np.array(kernels)


# --- instrument vector -----------------------------------------------------

def pure_offset(x):
    return x.max() - x.min() < EPS


def audible_range(env):
    first, last = active_range(env, -40.0)
    if last - first + 1 > 44100:
        last = first + 44100
    return first, last


def instrument_features(signal):
    x, sounding = normalize_peak(signal.astype(F32))
    if not sounding or pure_offset(x):
        return []
    env = follow_envelope(x, 0.01, 20.0)
    first, last = audible_range(env)
    y = np.log10(np.maximum(F32(0.01), env[first:last])).astype(F32)
    if len(y) == 0 or y.max() == y.min():
        attack = log_attack_time(0, 0)
    else:
        attack = log_attack_time(*attack_range(((y - y.min()) / (y.max() - y.min())).astype(F32)))
    segment = x[first:last]
    spectra = [magnitudes(f, 4096, 8192, 0, 4096) * (2.0 / 8192) for f in frame_signal(segment, 4096, 512)]
    bank = semitone_bands(22050.0 / 8192, 4096, 33, 124, 0.25)
    sal = []
    for s in spectra:
        b = np.cbrt(bank @ s)
        p = np.concatenate([[b[0]], b, [b[-1]]])
        sal.append(np.maximum(convolve_same(p, [-0.5, 1.0, -0.5]), 0.0)[1:])
    sal = np.array(sal)
    t = len(sal)
    mean = sal.mean(axis=0)

    sums = sal.sum(axis=1)
    for _ in range(4):
        if len(sums) <= 24:
            break
        sums = sums[1:-1]
    deviation = max(float(EPS), np.sqrt(((sums - sums.mean()) ** 2).sum() / max(float(EPS), len(sums) - 1)))
    standard = (sums - sums.mean()) / deviation
    modulation = magnitudes(standard, len(standard), 128, 1, 64) * (2.0 / 128)
    mod = [modulation[a:b].max() - modulation[a:b].min() for a, b in ((0, 8), (8, 16), (16, 32), (32, 64))]

    floored = np.maximum(0.0, mean - percentile(mean, 0.9))
    ramp = linspace(1, 0, 40)
    g = np.zeros(40)
    for h in range(10):
        g = np.maximum(g, 0.97 ** h * np.exp(-(np.arange(40) - 12 * np.log2(h + 1)) ** 2 / (2 * 0.25)))
    kernel = 0.1 * ramp + 0.3 + g
    c = [sum(floored[m - 19 + k] * kernel[k] for k in range(40) if 0 <= m - 19 + k < 93) for m in range(19, 73)]
    root = int(np.argmax(c))

    regions = []
    centres = linspace(0, 39, 4)
    for centre in centres:
        l = 1.0 - np.abs(centre - np.arange(40)) / 13.0
        w = 1.0 / (1.0 + np.exp(-10.0 * (np.maximum(0.0, l) - 0.5)))
        regions.append(moments(sal[:, root:root + 40] @ w)[0] if t >= 2 else 0.0)
    r = max(np.mean(regions), float(EPS))
    regions = [(v - r) / r for v in regions]

    coefficients = sal[:, root:root + 40] @ dct(40, 5).T
    cep = [percentile(coefficients[:, i], 0.5) for i in range(1, 5)]

    all_m, win_m = moments(mean), moments(mean[root:root + 40])
    shape = [all_m[0], all_m[1], win_m[0], win_m[1], 93 * all_m[0] / (root + 33), float(np.argmax(mean)),
             mean.max() / (float(EPS) + mean.sum())]

    if t < 2:
        flux = 0.0
    else:
        unit = sal / np.maximum(float(EPS), np.sqrt((sal ** 2).sum(axis=1)))[:, None]
        flux = percentile(np.sqrt(((unit[1:] - unit[:-1]) ** 2).sum(axis=1)), 0.5)

    ratios = []
    for s in spectra:
        v = s[38:1857]
        with np.errstate(divide="ignore"):
            ratios.append(np.log(percentile(v, 0.995) / max(percentile(v, 0.1), EPS)))
    j = percentile(ratios, 0.5)
    k = min(t, 6)
    q = percentile(ratios[:k], 0.5)

    onset = [moments(sal[i]) for i in range(k)]
    onset_window = [moments(sal[i][root:root + 40]) for i in range(k)]
    lists = [[m[0] for m in onset], [m[1] for m in onset], [m[0] for m in onset_window], [m[1] for m in onset_window]]
    attack_ratios = [percentile(lists[i], 0.5) / max(shape[i], float(EPS)) for i in range(4)]
    attack_ratios.append(93 * percentile(lists[0], 0.5) / (root + 33))

    shape[6] = np.sqrt(shape[6])
    mod = [mod[0]] + [np.cbrt(v) for v in mod[1:]]
    return ([attack] + cep + shape + [root, np.sqrt(flux), j] + regions + [r] + attack_ratios + [q] + mod)


# --- two-class vector ------------------------------------------------------

def two_class_features(signal):
    x, sounding = normalize_peak(signal.astype(F32))
    if not sounding or pure_offset(x):
        return []
    env = follow_envelope(x, 0.01, 20.0)
    first, last = audible_range(env)
    y = env[first:last]
    attack = log_attack_time(*attack_range(y))
    centroid = moments(y)[0]
    spectra = []
    for f in frame_signal(x[first:last], 1024, 256):
        m = magnitudes(f, 1024, 1024, 0, 512).astype(np.float64) * 2.0 ** -9
        v, w = 0.01, 10 ** -3.5
        spectra.append(np.where(m <= v, m * (v - w) / v + w, m))
    mel = triangles(22050.0 / 1024, 512, 64, 50.0, 11000.0, "mel")
    cep = np.array([dct(64, 2) @ (10 * np.log10(np.maximum(1e-8, mel @ (s * s))) + 80) for s in spectra])
    con = np.array([contrast(s, 6, 22050.0 / 1024) for s in spectra])
    return ([attack, centroid, cep[:, 1].mean(), cep[:, 1].std()] + list(con.mean(axis=0)) + list(con.std(axis=0)))


# --- drum vector -----------------------------------------------------------

def drum_features(signal):
    x = signal.astype(F32)
    if len(x) == 0 or np.abs(x).max() <= EPS:
        return []
    x = (x / np.abs(x).max()).astype(F32)
    x = (x - x.mean(dtype=F32)).astype(F32)
    w = 50.0 / (RATE * 0.5) * np.pi
    k = (1 - np.sin(w)) / np.cos(w)
    g = (1 + k) * 0.5
    y = np.empty(len(x), dtype=F32)
    previous_in = previous_out = 0.0
    for i, v in enumerate(x.astype(np.float64)):
        previous_out = g * v - g * previous_in + k * previous_out
        previous_in = v
        y[i] = previous_out
    if np.abs(y).max() <= EPS:
        return []
    x = (y / np.abs(y).max()).astype(F32)
    n = len(x)

    env = follow_envelope(x, 0.01, 20.0)
    above = np.nonzero(env > F32(10 ** -1.25) * env.max())[0]
    start, end = (int(above[0]), int(above[-1])) if len(above) else (0, n - 1)
    length = end - start + 1
    seg = env[start:end + 1]
    a, b = attack_range(seg)
    features = [np.log(max(0.01, length / RATE)), np.log(max(0.09070295, (b - a + 1) * 1000 / RATE)),
                moments(seg)[0], max(seg.mean(dtype=np.float64), float(EPS)) / seg.max()]

    region = np.concatenate([x, np.zeros(512 - length, F32)]) if length < 512 else x[:start + length]
    region = np.concatenate([np.zeros(256 - start, F32), region]) if start < 256 else region[start - 256:]
    frames = (len(region) - 512) // 128 + 1
    early = min(frames, 8)
    bands = triangles(22050.0 / 1024, 512, 14, 61.0, 11008.0, "log")
    transform = dct(14, 14)
    spectra, levels, rows = [], [], []
    for f in range(frames):
        s = magnitudes(region[128 * f:128 * f + 512], 512, 1024, 0, 512).astype(np.float64)
        u, l = 10 ** -1.5 * s.max(), 10 ** -2.5 * s.max()
        s = np.where(s <= u, s * (u - l) / max(u, float(EPS)) + l, s)
        level = fast_db((1 + 10 * (bands @ s)).astype(F32)).astype(np.float64)
        peak_ratio = lambda v: 1 / max(v.max() / max(v.mean(), float(EPS)), float(EPS))
        rows.append(np.concatenate([transform @ level, contrast(s, 7, 22050.0 / 1024), moments(s),
                                    [flatness(s), flatness(level), peak_ratio(level), peak_ratio(s)]]))
        spectra.append(s)
        levels.append(level)
    rows = np.array(rows)
    early_mean, all_mean = rows[:early].mean(axis=0), rows.mean(axis=0)
    features += list(early_mean[1:7]) + list(all_mean[1:14])
    features += list(early_mean[14:21]) + list(all_mean[14:21])
    features += list(early_mean[21:25]) + list(all_mean[21:25]) + list(early_mean[25:29]) + list(all_mean[25:29])

    spectra = [s / max(np.linalg.norm(s), float(EPS)) for s in spectra]
    levels = [v / max(np.linalg.norm(v), float(EPS)) for v in levels]
    spectral = [np.linalg.norm(spectra[i] - spectra[i - 1]) for i in range(1, frames)]
    level = [np.linalg.norm(levels[i] - levels[i - 1]) / 14 for i in range(1, frames)]
    j = min(frames - 1, early)
    features += [np.mean(spectral[:j]), np.mean(level[:j]), np.mean(spectral), np.mean(level)]

    edges = [1, 10, 29, 94, 280, 512]
    trajectories = np.array([[s[edges[b]:edges[b + 1]].mean() for s in spectra] for b in range(5)])
    threshold = 10 ** -1.25 * trajectories.max()
    centroids, ratios, fractions = [], [], []
    for t in trajectories:
        centroids.append(moments(t)[0])
        ratios.append(max(t.mean(), float(EPS)) / t.max())
        p = int(np.argmax(t))
        after = [i for i in range(p, frames) if t[i] > threshold]
        before = [i for i in range(0, p + 1) if t[i] > threshold]
        last, first = (after[-1] if after else 0), (before[0] if before else 0)
        fractions.append(0.0 if first == 0 and last == 0 else (last - first + 1) / frames)
    return features + centroids + ratios + fractions


# --- signals and comparison ------------------------------------------------

def signals():
    random = np.random.default_rng(70)
    t = lambda seconds: np.arange(int(seconds * RATE)) / RATE
    tone = lambda f, seconds, decay, partials: sum(np.sin(2 * np.pi * f * h * t(seconds)) / h
                                                   for h in range(1, partials + 1)) * np.exp(-decay * t(seconds))
    kick_time = t(0.5)
    kick = np.sin(2 * np.pi * np.cumsum(50 + 70 * np.exp(-kick_time * 30)) / RATE) * np.exp(-kick_time * 8)
    snare = random.normal(0, 0.3, int(0.3 * RATE)) * np.exp(-t(0.3) * 20) + 0.3 * np.sin(2 * np.pi * 190 * t(0.3))
    hat = np.diff(random.normal(0, 0.3, int(0.12 * RATE) + 1)) * np.exp(-t(0.12) * 60)
    vibrato = np.sin(2 * np.pi * np.cumsum(440 + 6 * np.sin(2 * np.pi * 5 * t(3.0))) / RATE) * np.minimum(1, t(3.0) * 20)
    click = np.zeros(300)
    click[40:43] = [1.0, -0.6, 0.3]
    sounds = {
        "plucked 220 Hz": 0.5 * tone(220, 1.0, 3.0, 6),
        "bowed 440 Hz with vibrato, 3 s": 0.4 * vibrato,
        "organ 131 Hz": 0.3 * tone(131, 1.5, 0.0, 8),
        "kick": 0.9 * kick,
        "snare": 0.5 * snare,
        "hat": hat,
        "click": click,
    }
    # A noise floor 80 dB down, as a recording has: without it the empty bands
    # hold only the transforms' rounding, which the cube roots and the spectral
    # floor of the features would carry into the values.
    return {name: x + random.normal(0, 1e-4, len(x)) for name, x in sounds.items()}


def library(dump, kind, signal):
    run = subprocess.run([dump, kind], input=signal.astype("<f4").tobytes(), capture_output=True, check=True)
    return [float(v) for v in run.stdout.split()]


def main():
    dump = sys.argv[1]
    failures = 0
    for name, signal in signals().items():
        signal = signal.astype(F32)
        for kind, reference in (("drum", drum_features), ("instrument", instrument_features),
                                ("twoclass", two_class_features)):
            expected = [float(v) for v in reference(signal)]
            got = library(dump, kind, signal)
            if len(got) != len(expected):
                print(f"{name}, {kind}: {len(got)} values, the reference has {len(expected)}")
                failures += 1
                continue
            for index, (g, e) in enumerate(zip(got, expected)):
                same = (np.isinf(e) and g == e) or abs(g - e) <= RELATIVE_TOLERANCE * abs(e) + ABSOLUTE_TOLERANCE
                if not same:
                    print(f"{name}, {kind}[{index}]: library {g:.7g}, reference {e:.7g}")
                    failures += 1
            print(f"{name}, {kind}: {len(got)} values compared")
    print("feature vectors match the reference" if failures == 0 else f"{failures} mismatches")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

"""What a render holds: its level over a stretch and the pitch of its strongest
partial. Renders are stereo, interleaved 32-bit floats."""

import array
import math


def read_left(path, rate, start_s, length_s):
    """The left channel of `length_s` seconds from `start_s` on (shorter where
    the render ends first)."""
    samples = array.array("f")
    with open(path, "rb") as f:
        f.seek(int(start_s * rate) * 8)
        samples.frombytes(f.read(int(length_s * rate) * 8))
    return samples[0::2]


def frame_count(path):
    with open(path, "rb") as f:
        f.seek(0, 2)
        return f.tell() // 8


def level_db(x):
    if not x:
        return -math.inf
    power = sum(v * v for v in x) / len(x)
    return 10 * math.log10(power) if power > 0 else -math.inf


def peak(x):
    return max((abs(v) for v in x), default=0.0)


def _power_at(x, window, hz, rate):
    # Goertzel at any frequency, not only a bin's.
    k = 2 * math.cos(2 * math.pi * hz / rate)
    s1 = s2 = 0.0
    for v, w in zip(x, window):
        s1, s2 = v * w + k * s1 - s2, s1
    return s1 * s1 + s2 * s2 - k * s1 * s2


def strongest_hz(x, rate, low, high):
    """The frequency between `low` and `high` where the windowed spectrum of
    `x` peaks: a coarse pass in 1 % steps on the first half, then 0.05 % steps
    around the best on all of it."""
    def hann(n):
        return [0.5 - 0.5 * math.cos(2 * math.pi * i / (n - 1)) for i in range(n)]

    half = x[: len(x) // 2]
    coarse_window = hann(len(half))
    steps = int(math.log(high / low) / math.log(1.01)) + 1
    best = max((low * 1.01 ** i for i in range(steps)), key=lambda f: _power_at(half, coarse_window, f, rate))
    window = hann(len(x))
    return max((best * (1 + 0.0005 * i) for i in range(-40, 41)), key=lambda f: _power_at(x, window, f, rate))

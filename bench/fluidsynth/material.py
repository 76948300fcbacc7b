"""The material both programs play: one looped tone as a WAV file, an SF2 over
it, and the Standard MIDI Files of the cases. Everything is written here, byte
by byte, so that nothing of either program's own shapes the comparison."""

import math
import random
import struct

RATE = 48000
PERIOD = 109                  # frames: the tone repeats exactly, so the loop is seamless
ROOT = 69
TONE_HZ = RATE / PERIOD       # 440.37 Hz, the pitch at the root key
LOOP_START = 20 * PERIOD
LOOP_LENGTH = 190 * PERIOD
FRAMES = LOOP_START + LOOP_LENGTH + 16 * PERIOD   # 0.5 s: a held note lives on the loop
# Sixteen keys around the root, none at it: every voice resamples.
KEYS = [61, 62, 63, 64, 65, 66, 67, 68, 70, 71, 72, 73, 74, 75, 76, 77]
PROBE_KEY = 64
VELOCITY = 100
TAIL_MS = 1000                # the render tool plays one second past the last message


def tone_frames():
    """16-bit frames of a tone with eight harmonics at 1/h, peak at -30 dBFS,
    so that 256 voices in unison stay below full scale."""
    cycle = [sum(math.sin(2 * math.pi * h * i / PERIOD) / h for h in range(1, 9)) for i in range(PERIOD)]
    scale = 10 ** (-30 / 20) * 32767 / max(abs(x) for x in cycle)
    cycle = [int(round(x * scale)) for x in cycle]
    return [cycle[i % PERIOD] for i in range(FRAMES)]


def chunk(tag, body):
    return tag + struct.pack("<I", len(body)) + body + (b"\0" if len(body) & 1 else b"")


def wav_bytes(frames):
    """Mono 16-bit PCM with a smpl chunk: the root key and one endless forward loop."""
    fmt = struct.pack("<HHIIHH", 1, 1, RATE, RATE * 2, 2, 16)
    data = struct.pack("<%dh" % len(frames), *frames)
    # The loop's end is its last frame, inclusive; a play count of 0 is endless.
    smpl = struct.pack("<9I", 0, 0, 1000000000 // RATE, ROOT, 0, 0, 0, 1, 0)
    smpl += struct.pack("<6I", 0, 0, LOOP_START, LOOP_START + LOOP_LENGTH - 1, 0, 0)
    return chunk(b"RIFF", b"WAVE" + chunk(b"fmt ", fmt) + chunk(b"data", data) + chunk(b"smpl", smpl))


def name20(text):
    return text.encode("ascii")[:19].ljust(20, b"\0")


def sf2_bytes(frames):
    """A sound font of one instrument with one zone over the tone, looped, as
    preset 0 of bank 0 and of the percussion bank (so channel 10 plays it too)."""
    return sound_font("Tessaro bench tone", "Tone",
                      [SoundFontZone("Tone", frames, RATE, ROOT, 0, 127, (LOOP_START, LOOP_START + LOOP_LENGTH))])


class SoundFontZone:
    """One sample over a key range; `loop` (start, end) or None for a sample played once."""
    def __init__(self, name, frames, rate, root, low, high, loop=None):
        self.name, self.frames, self.rate, self.root = name, frames, rate, root
        self.low, self.high, self.loop = low, high, loop


def sound_font(title, instrument, zones):
    """A sound font of one instrument over `zones`, as preset 0 of bank 0 and
    of the percussion bank."""
    def zstr(text):
        raw = text.encode("ascii") + b"\0"
        return raw + (b"\0" if len(raw) & 1 else b"")

    info = chunk(b"ifil", struct.pack("<HH", 2, 1)) + chunk(b"isng", zstr("EMU8000")) + \
        chunk(b"INAM", zstr(title))
    # Each sample is followed by 46 zero frames; zones of one name (layers
    # over the same keys) share one sample.
    smpl = b""
    samples = {}
    for zone in zones:
        if zone.name not in samples:
            samples[zone.name] = (len(samples), len(smpl) // 2, zone)
            smpl += struct.pack("<%dh" % (len(zone.frames) + 46), *(list(zone.frames) + [0] * 46))

    presets = [(instrument, 0, 0), (instrument, 0, 128)]
    phdr = b"".join(name20(n) + struct.pack("<HHHIII", p, b, i, 0, 0, 0) for i, (n, p, b) in enumerate(presets))
    phdr += name20("EOP") + struct.pack("<HHHIII", 0, 0, len(presets), 0, 0, 0)
    pbag = b"".join(struct.pack("<HH", i, 0) for i in range(len(presets) + 1))
    pmod = bytes(10)
    pgen = b"".join(struct.pack("<HH", 41, 0) for _ in presets) + struct.pack("<HH", 0, 0)  # instrument 0

    # keyRange first, sampleID last; sampleModes 1: loop continuously.
    igens = []
    ibag = b""
    for zone in zones:
        ibag += struct.pack("<HH", len(igens), 0)
        igens.append(struct.pack("<HBB", 43, zone.low, zone.high))
        if zone.loop:
            igens.append(struct.pack("<HH", 54, 1))
        igens.append(struct.pack("<HH", 53, samples[zone.name][0]))
    ibag += struct.pack("<HH", len(igens), 0)
    inst = name20(instrument) + struct.pack("<H", 0) + name20("EOI") + struct.pack("<H", len(zones))
    imod = bytes(10)
    igen = b"".join(igens) + struct.pack("<HH", 0, 0)
    shdr = b""
    for _, start, zone in samples.values():
        loop = zone.loop or (0, 0)
        shdr += name20(zone.name) + struct.pack("<IIIIIBbHH", start, start + len(zone.frames), start + loop[0],
                                                start + loop[1], zone.rate, zone.root, 0, 0, 1)
    shdr += name20("EOS") + bytes(26)

    def lst(kind, body):
        return chunk(b"LIST", kind + body)

    pdta = b"".join(chunk(t, b) for t, b in [(b"phdr", phdr), (b"pbag", pbag), (b"pmod", pmod), (b"pgen", pgen),
                                             (b"inst", inst), (b"ibag", ibag), (b"imod", imod), (b"igen", igen),
                                             (b"shdr", shdr)])
    return chunk(b"RIFF", b"sfbk" + lst(b"INFO", info) + lst(b"sdta", chunk(b"smpl", smpl)) + lst(b"pdta", pdta))


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def midi_bytes(events, end_ms):
    """A format-0 file at one millisecond a tick (1000 ticks a quarter at 60 BPM)
    of (ms, status, data1, data2) messages, its track ending at `end_ms`."""
    track = b"\x00\xff\x51\x03" + (1000000).to_bytes(3, "big")
    now = 0
    for ms, status, d1, d2 in sorted(events, key=lambda e: e[0]):
        track += vlq(ms - now) + bytes([status, d1, d2])
        now = ms
    track += vlq(max(end_ms - now, 0)) + b"\xff\x2f\x00"
    return b"MThd" + struct.pack(">IHHH", 6, 0, 1, 1000) + b"MTrk" + struct.pack(">I", len(track)) + track


class Song:
    """A MIDI file's messages and what it asks of a voice count: its length in
    seconds, and the voice-seconds its notes are held (by key or pedal)."""

    def __init__(self, name, events, last_ms, voice_seconds, voices):
        self.name = name
        self.events = events
        self.last_ms = last_ms
        self.voice_seconds = voice_seconds
        self.voices = voices

    @property
    def seconds(self):
        return (self.last_ms + TAIL_MS) / 1000.0

    def bytes(self):
        # Both programs render to the track's end: the render tool stops one
        # second after the last message.
        return midi_bytes(self.events, self.last_ms + TAIL_MS)


def sustained(voices, hold_ms):
    """`voices` notes started together and held: the 16 keys on as many channels
    as it takes, so that no program ends a note for another on its key."""
    assert voices % len(KEYS) == 0 and voices // len(KEYS) <= 16
    events = []
    for channel in range(voices // len(KEYS)):
        for key in KEYS:
            events.append((0, 0x90 | channel, key, VELOCITY))
            events.append((hold_ms, 0x80 | channel, key, 0))
    return Song("sustained-%d" % voices, events, hold_ms, voices * hold_ms / 1000.0, voices)


def empty(last_ms):
    """No note, the same length: what starting, loading and writing cost."""
    return Song("empty-%d" % last_ms, [(last_ms, 0xB0, 123, 0)], last_ms, 0.0, 0)


def probe(hold_ms):
    return Song("probe", [(0, 0x90, PROBE_KEY, VELOCITY), (hold_ms, 0x80, PROBE_KEY, 0)], hold_ms, hold_ms / 1000.0, 1)


def probe_hz():
    return TONE_HZ * 2.0 ** ((PROBE_KEY - ROOT) / 12.0)


def dense(length_ms, notes_per_second, seed=45):
    """Short overlapping notes on all channels at random keys, velocities and
    lengths, with each channel's sustain pedal going down and up; never two
    notes at once on one key of one channel. Voice-seconds count a note from
    its start to its end or, with the pedal down then, to the pedal's release."""
    rng = random.Random(seed)
    events = []
    pedal_ups = {c: [] for c in range(16)}
    for channel in range(16):
        # Down for 400 ms, up for 100 ms, each channel shifted.
        t = 31 * channel
        while t < length_ms:
            events.append((t, 0xB0 | channel, 64, 127))
            up = min(t + 400, length_ms)
            events.append((up, 0xB0 | channel, 64, 0))
            pedal_ups[channel].append((t, up))
            t += 500
    busy = {}
    voice_ms = 0
    count = int(notes_per_second * length_ms / 1000)
    for start in sorted(rng.randrange(0, length_ms - 300) for _ in range(count)):
        channel = rng.randrange(16)
        key = rng.randrange(52, 87)
        length = rng.randrange(20, 250)
        end = start + length
        held = end
        for down, up in pedal_ups[channel]:
            if down <= end < up:
                held = up
        if busy.get((channel, key), -1) >= start:
            continue
        busy[(channel, key)] = held
        events.append((start, 0x90 | channel, key, rng.randrange(40, 128)))
        events.append((end, 0x80 | channel, key, 0))
        voice_ms += held - start
    last = max(e[0] for e in events)
    notes = sum(1 for e in events if e[1] & 0xF0 == 0x90)
    return Song("dense-%dn" % notes, events, last, voice_ms / 1000.0, notes)

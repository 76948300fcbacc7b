#!/usr/bin/env python3
"""Writes, as an independent writer, the JSON form of an instrument made from
the schema's tables: a new instrument named Piano whose one group, Group 1,
holds two new zones for a.wav and b.wav, the second 6.5 dB down. Compact, keys
in order, as the program writes it."""
import json

def loop():
    return {"count": 0, "length": 4, "mode": 0, "start": 0, "tune": 0.0, "xfade": 0}

def zone(file, volume):
    return {
        "file": file, "grid": {"bpm": 120.0, "mode": 0}, "id": 0, "internal": "",
        "keyRange": {"high": 127, "low": 0}, "loops": [loop()], "pan": 0.0, "rootKey": 0,
        "sampleEnd": 2147483647, "sampleStart": 0, "sampleStartModRange": 0, "tune": 0.0,
        "uniqueID": -1, "user": False, "velocityRange": {"high": 127, "low": 0}, "volume": volume,
    }

def script():
    return {"bypass": False, "linked": False, "linkedFileName": "", "name": "", "sourceCode": ""}

group = {
    "id": 0, "internal": "", "name": "Group 1", "pan": 0.0, "playbackMode": 4, "tune": 0.0,
    "volume": 0.0, "zones": [zone("a.wav", 0.0), zone("b.wav", -6.5)],
}
instrument = {"groups": [group], "name": "Piano", "scripts": [script() for _ in range(5)]}
print(json.dumps(instrument, sort_keys=True, separators=(",", ":")))

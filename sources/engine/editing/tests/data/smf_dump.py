#!/usr/bin/env python3
"""Prints a Standard MIDI File event by event, one line each, for tests that
check the files the program writes. Strict: a chunk whose length disagrees
with its events, a track without its end, a quantity longer than four bytes
or bytes after the end make it exit with 1.

    header FORMAT TRACKS DIVISION
    track INDEX LENGTH
    DELTA meta TYPE HEXBYTES
    DELTA STATUS DATA...      (hex status, decimal data, running status expanded)
"""
import sys


def fail(why):
    print("error: " + why)
    sys.exit(1)


def quantity(data, at, end):
    value = 0
    for count in range(4):
        if at >= end:
            fail("a quantity runs past its chunk")
        byte = data[at]
        at += 1
        value = (value << 7) | (byte & 0x7F)
        if byte < 0x80:
            return value, at
    fail("a quantity of more than four bytes")


def main(path):
    data = open(path, "rb").read()
    if data[0:4] != b"MThd" or int.from_bytes(data[4:8], "big") != 6:
        fail("no header")
    fmt, tracks, division = (int.from_bytes(data[8 + 2 * i:10 + 2 * i], "big") for i in range(3))
    print(f"header {fmt} {tracks} {division}")
    at = 14
    for index in range(tracks):
        if data[at:at + 4] != b"MTrk":
            fail("no track chunk")
        length = int.from_bytes(data[at + 4:at + 8], "big")
        at += 8
        end = at + length
        if end > len(data):
            fail("a track past the file's end")
        print(f"track {index} {length}")
        running = 0
        ended = False
        while at < end:
            if ended:
                fail("bytes after the end of a track")
            delta, at = quantity(data, at, end)
            status = data[at]
            at += 1
            if status == 0xFF:
                kind = data[at]
                size, at = quantity(data, at + 1, end)
                body = data[at:at + size]
                if at + size > end:
                    fail("a meta event past its chunk")
                at += size
                print(f"{delta} meta {kind:02x} {body.hex()}")
                ended = kind == 0x2F
                continue
            if status in (0xF0, 0xF7):
                size, at = quantity(data, at, end)
                at += size
                print(f"{delta} sysex {size}")
                continue
            if status < 0x80:
                if running == 0:
                    fail("a data byte without status")
                at -= 1
                status = running
            running = status
            count = 1 if status & 0xF0 in (0xC0, 0xD0) else 2
            values = data[at:at + count]
            if at + count > end or any(v > 127 for v in values):
                fail("a bad channel message")
            at += count
            print(f"{delta} {status:02x} " + " ".join(str(v) for v in values))
        if at != end or not ended:
            fail("a track without its end")
    if at != len(data):
        fail("bytes after the last track")


if __name__ == "__main__":
    main(sys.argv[1])

#!/usr/bin/env python3
"""Finds a service's element in a shared-memory endpoint table on its own.

It knows only the element's layout (136 bytes: version, name, computer id, port, extra and
instance info as 32-byte strings, stamp) and the strings' representation, and scans the
segment for an element of the given name and port.

    read_endpoint_table.py SEGMENT NAME PORT    # prints stamp, version, computer id, instance info hex
"""
import struct
import sys


def read_string(segment, at):
    """A 32-byte string at `at`: an allocator word, then a short or a long representation."""
    head = segment[at + 8]
    if head & 1:  # short: the length in the upper bits of the first byte, the bytes after it
        length = head >> 1
        return segment[at + 9:at + 9 + length]
    (word,) = struct.unpack_from("<Q", segment, at + 8)
    length = word >> 1
    (offset,) = struct.unpack_from("<q", segment, at + 24)
    start = at + 24 + offset
    if offset == 1 or start < 0 or start + length > len(segment):
        return None
    return segment[start:start + length]


def main():
    path, name, port = sys.argv[1], sys.argv[2].encode(), int(sys.argv[3])
    with open(path, "rb") as f:
        segment = f.read()
    for at in range(0, len(segment) - 136, 8):
        if struct.unpack_from("<H", segment, at + 56)[0] != port:
            continue
        if read_string(segment, at + 8) != name:
            continue
        major, minor = struct.unpack_from("<HH", segment, at)
        adapter, processor = struct.unpack_from("<QQ", segment, at + 40)
        info = read_string(segment, at + 96)
        (stamp,) = struct.unpack_from("<Q", segment, at + 128)
        print(stamp, f"{major}.{minor}", f"{adapter:016x}:{processor:016x}", info.hex())
        return 0
    print("no element", file=sys.stderr)
    return 1


sys.exit(main())

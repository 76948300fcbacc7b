#!/usr/bin/env python3
"""Receives one endpoint datagram of a multicast group on the loopback interface and decodes it
on its own: a MessagePack array of [major, minor], name, [adapter, processor], port, extra and
instance info, read with just the forms those take.

    read_multicast_datagram.py GROUP PORT
        # prints version, name, computer id, port, instance info hex and the sender's address
"""
import socket
import struct
import sys


def read(data, at):
    """The value at `at` and the position after it."""
    head = data[at]
    if head <= 0x7F:
        return head, at + 1
    if 0x90 <= head <= 0x9F:
        items = []
        at += 1
        for _ in range(head & 0x0F):
            item, at = read(data, at)
            items.append(item)
        return items, at
    if 0xA0 <= head <= 0xBF:
        length = head & 0x1F
        return data[at + 1:at + 1 + length], at + 1 + length
    sizes = {0xCC: "B", 0xCD: ">H", 0xCE: ">I", 0xCF: ">Q"}
    if head in sizes:
        form = sizes[head]
        return struct.unpack_from(form, data, at + 1)[0], at + 1 + struct.calcsize(form)
    if head in (0xD9, 0xC4):  # str 8, bin 8
        length = data[at + 1]
        return data[at + 2:at + 2 + length], at + 2 + length
    raise ValueError("unexpected byte %02x" % head)


def main():
    group, port = sys.argv[1], int(sys.argv[2])
    listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((group, port))
    membership = struct.pack("4s4s", socket.inet_aton(group), socket.inet_aton("127.0.0.1"))
    listener.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, membership)
    data, sender = listener.recvfrom(65535)
    endpoint, _ = read(data, 0)
    version, name, computer, port_, _extra, instance = endpoint
    print("%d.%d %s %016x:%016x %d %s %s" % (version[0], version[1], name.decode(), computer[0], computer[1], port_,
                                             instance.hex(), sender[0]))


main()

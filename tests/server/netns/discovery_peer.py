#!/usr/bin/env python3
"""Another computer's discovery as seen from its own namespace: it asks the
switch at ADDRESS for its INFO with discovery datagrams built from the
format's tables (packets.py), and checks that an empty datagram ends nothing
and that a flood of queries gets answers at a bounded rate only (each answer
is a broadcast on every adapter of the switch's computer).

  discovery_peer.py ADDRESS PORT"""
import os
import socket
import struct
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peer"))
import packets as p  # noqa: E402

ADDRESS = None
PORT = None
INFO_BODY = 268
DATAGRAM = p.HEADER_SIZE + INFO_BODY
# The switch's bound: a burst of 4 answers, then one per 500 ms.
BURST, PER_SECOND = 4, 2


def own_info():
    body = bytearray(INFO_BODY)
    body[0:8] = b"9.9.9.9\0"
    body[8:16] = b"PROBER\0\0"
    return bytes(body)


def query():
    zero = p.addr(0)
    return p.packet(p.GETINFO, zero, zero, 0, own_info())


class Discovery(unittest.TestCase):
    def setUp(self):
        # The answers are broadcast to the asker's port: the socket takes
        # broadcasts on the switch's port, as another switch's would.
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
        self.sock.bind(("0.0.0.0", PORT))

    def tearDown(self):
        self.sock.close()

    def infos(self, seconds):
        """The INFO datagrams that arrive within the time."""
        out = []
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.sock.settimeout(max(0.01, deadline - time.monotonic()))
            try:
                data, _ = self.sock.recvfrom(2048)
            except socket.timeout:
                break
            if len(data) != DATAGRAM:
                continue
            pk = p.Packet(data[:p.HEADER_SIZE], data[p.HEADER_SIZE:])
            if pk.checks() and pk.id == p.INFO and pk.length == INFO_BODY:
                out.append(pk)
        return out

    def answered(self):
        self.sock.sendto(query(), (ADDRESS, PORT))
        return bool(self.infos(3))

    def test_an_empty_datagram_ends_nothing(self):
        self.assertTrue(self.answered(), "no INFO even before")
        for _ in range(3):
            self.sock.sendto(b"", (ADDRESS, PORT))
        time.sleep(0.3)
        self.assertTrue(self.answered(), "discovery ended at an empty datagram")
        # The older protocol's info query is still answered too (to the
        # asker's own port).
        asker = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            asker.bind(("0.0.0.0", 0))
            frame = bytes([0xFF, 0x11, 0x80, 0x04])
            asker.sendto(frame + bytes([(3 + sum(frame)) & 0xFF]), (ADDRESS, PORT))
            deadline, old = time.monotonic() + 3, None
            while time.monotonic() < deadline and old is None:
                asker.settimeout(max(0.01, deadline - time.monotonic()))
                try:
                    data, _ = asker.recvfrom(2048)
                except socket.timeout:
                    break
                if len(data) == 103 and data[0:4] == b"\xff\xff\x00\x04":
                    old = data
        finally:
            asker.close()
        self.assertIsNotNone(old, "the older links' frames are no longer read")

    def test_a_flood_of_queries_gets_answers_at_a_bounded_rate(self):
        time.sleep(1.5)  # the bound's burst is whole again
        start = time.monotonic()
        for _ in range(300):
            self.sock.sendto(query(), (ADDRESS, PORT))
        sent = time.monotonic() - start
        infos = self.infos(1.0)
        window = sent + 1.0
        # Each answer can arrive twice (the adapter's socket and the switch's
        # own both send it to the broadcast address).
        self.assertGreaterEqual(len(infos), 1)
        self.assertLessEqual(len(infos), 2 * (BURST + PER_SECOND * window + 2),
                             "%d answers to 300 queries within %.1f s" % (len(infos), window))
        time.sleep(0.5)
        self.assertTrue(self.answered(), "no answer after the flood")


if __name__ == "__main__":
    ADDRESS, PORT = sys.argv[1], int(sys.argv[2])
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[3:])

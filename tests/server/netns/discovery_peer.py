#!/usr/bin/env python3
"""Another computer's discovery as seen from its own namespace: it asks the
switch at ADDRESS for its INFO with discovery datagrams built from the
format's tables (packets.py), and checks that an empty datagram ends nothing
and that a flood of queries gets answers at a bounded rate only (each answer
is a broadcast on every adapter of the switch's computer). The older
protocol's info queries that ask for a broadcast answer are bounded per
asker and in all: a flood under spoofed senders' names (raw datagrams, as
anybody can send them) neither floods the network nor keeps discovery and
the older links from being served.

  discovery_peer.py ADDRESS PORT"""
import os
import random
import socket
import struct
import sys
import threading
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


# The older protocol's bound: each asker 8 times at once, then four times a
# second; all askers together 16 at once, then 8 a second.
ASKER_BURST, ASKER_PER_SECOND = 8, 4
OLD_BURST, OLD_PER_SECOND = 16, 8
OLD_ANSWER = 103


def old_frame(head):
    """An older-protocol frame: the bytes and their checksum (3 + sum)."""
    return bytes(head) + bytes([(3 + sum(head)) & 0xFF])


def old_info_query(broadcast):
    return old_frame([0xFF, 0xFF if broadcast else 0x11, 0x80, 0x04])


def ip_checksum(header):
    total = sum(struct.unpack("!10H", header))
    total = (total & 0xFFFF) + (total >> 16)
    total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


class Spoofer:
    """UDP datagrams under any sender's address and port (a raw socket: the
    namespace's root may send them)."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)

    def send(self, source, sport, dest, dport, payload):
        udp = struct.pack("!HHHH", sport, dport, 8 + len(payload), 0) + payload
        head = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), random.randrange(65536), 0, 64,
                           socket.IPPROTO_UDP, 0, socket.inet_aton(source), socket.inet_aton(dest))
        head = head[:10] + struct.pack("!H", ip_checksum(head)) + head[12:]
        self.sock.sendto(head + udp, (dest, 0))

    def close(self):
        self.sock.close()


class OldAnswers:
    """Counts the older protocol's info answers that arrive on a port (they
    are broadcast to the asker's port), on a thread of its own."""

    def __init__(self, port):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            self.sock.setsockopt(socket.SOL_SOCKET, 33, 8 << 20)  # SO_RCVBUFFORCE: none is lost here
        except OSError:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8 << 20)
        self.sock.bind(("0.0.0.0", port))
        self.sock.settimeout(0.1)
        self.count = 0
        self.running = True
        self.thread = threading.Thread(target=self.run)
        self.thread.start()

    def run(self):
        while self.running:
            try:
                data, _ = self.sock.recvfrom(2048)
            except socket.timeout:
                continue
            if len(data) == OLD_ANSWER and data[0:4] == b"\xff\xff\x00\x04":
                self.count += 1

    def stop(self):
        self.running = False
        self.thread.join()
        # What arrived after the thread's last look counts too.
        self.sock.setblocking(False)
        while True:
            try:
                data, _ = self.sock.recvfrom(2048)
            except (BlockingIOError, InterruptedError):
                break
            if len(data) == OLD_ANSWER and data[0:4] == b"\xff\xff\x00\x04":
                self.count += 1
        self.sock.close()
        return self.count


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


    def connect_answered(self, seconds):
        """An older-protocol link is made: a connect request (sequence 0, slot
        1) is answered with the switch's connect frame; the link is then ended."""
        link = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            link.bind(("0.0.0.0", 0))
            port = PORT.to_bytes(2, "little")
            link.sendto(old_frame([0, 0, 0x81, 0x01] + list(socket.inet_aton(ADDRESS)) + list(port)),
                        (ADDRESS, PORT))
            deadline = time.monotonic() + seconds
            while time.monotonic() < deadline:
                link.settimeout(max(0.01, deadline - time.monotonic()))
                try:
                    data, _ = link.recvfrom(2048)
                except socket.timeout:
                    break
                if len(data) == 11 and data[3] == 0x01 and not data[2] & 0x80:
                    link.sendto(old_frame([0, 0, 0x80, 0x02]), (ADDRESS, PORT))
                    return True
            return False
        finally:
            link.close()

    def test_older_broadcast_answers_are_bounded_per_asker(self):
        time.sleep(3)  # both bounds are whole again
        spoof = Spoofer()
        one, two = OldAnswers(40011), OldAnswers(40012)
        net = ADDRESS.rsplit(".", 1)[0]
        try:
            start = time.monotonic()
            for _ in range(200):
                spoof.send(net + ".50", 40011, ADDRESS, PORT, old_info_query(True))
            # Another asker right behind it, twice as a server-list request asks.
            spoof.send(net + ".51", 40012, ADDRESS, PORT, old_info_query(True))
            time.sleep(0.05)
            spoof.send(net + ".51", 40012, ADDRESS, PORT, old_info_query(True))
            # The switch takes its datagrams in the order they came: once it
            # answers a discovery query sent after them, it has answered or
            # refused every query above (a busy computer may take seconds).
            self.assertTrue(self.answered(), "no discovery answer after the queries")
            window = time.monotonic() - start
        finally:
            spoof.close()
            first, second = one.stop(), two.stop()
        # Each answer can arrive twice (the adapter's socket and the switch's own).
        self.assertGreaterEqual(first, 1, "the first asker got no answer")
        self.assertLessEqual(first, 2 * (ASKER_BURST + ASKER_PER_SECOND * window + 1),
                             "%d answers to one asker's 200 queries in %.1f s" % (first, window))
        self.assertGreaterEqual(second, 2, "the second asker was held up by the first")

    def test_server_list_requests_one_right_after_another_are_each_answered(self):
        # A program's check of the servers, then the server choice the user
        # opens: two server-list requests of one switch within moments, each
        # asking twice. Both find this switch.
        time.sleep(3)  # both bounds are whole again
        spoof = Spoofer()
        answers = OldAnswers(40014)
        net = ADDRESS.rsplit(".", 1)[0]
        rounds = []
        try:
            for _ in range(2):
                before = answers.count
                spoof.send(net + ".52", 40014, ADDRESS, PORT, old_info_query(True))
                time.sleep(0.05)
                spoof.send(net + ".52", 40014, ADDRESS, PORT, old_info_query(True))
                deadline = time.monotonic() + 2
                while answers.count == before and time.monotonic() < deadline:
                    time.sleep(0.01)
                rounds.append(answers.count - before)
                time.sleep(0.2)
        finally:
            spoof.close()
            answers.stop()
        self.assertTrue(all(rounds), "answers per request: %s" % rounds)

    def test_a_spoofed_flood_of_older_queries_leaves_discovery_and_the_older_links(self):
        time.sleep(3)  # both bounds are whole again
        spoof = Spoofer()
        answers = OldAnswers(40013)
        net = ADDRESS.rsplit(".", 1)[0]
        rnd = random.Random(5)
        served = {}

        def meanwhile():
            time.sleep(0.5)
            served["discovery"] = self.answered()
            served["older link"] = self.connect_answered(3)

        other = threading.Thread(target=meanwhile)
        try:
            start = time.monotonic()
            other.start()
            # Under a new sender's name each time, from this network and others.
            for i in range(3000):
                source = "%s.%d" % (net, rnd.randrange(60, 250)) if i % 2 else \
                    "198.51.%d.%d" % (rnd.randrange(256), rnd.randrange(1, 255))
                spoof.send(source, 40013, ADDRESS, PORT, old_info_query(True))
                if i % 50 == 49:
                    time.sleep(0.05)
            other.join()
            time.sleep(1.0)
            window = time.monotonic() - start
        finally:
            spoof.close()
            count = answers.stop()
        self.assertLessEqual(count, 2 * (OLD_BURST + OLD_PER_SECOND * window + 1),
                             "%d broadcast answers to 3000 spoofed queries in %.1f s" % (count, window))
        self.assertTrue(served.get("discovery"), "discovery was not answered during the flood")
        self.assertTrue(served.get("older link"), "no older-protocol link could be made during the flood")


if __name__ == "__main__":
    ADDRESS, PORT = sys.argv[1], int(sys.argv[2])
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[3:])

"""An independent peer of the switch over TCP: it speaks the packet format
(packets.py, written from the tables) to the real switch host with the real
server object, bound to 127.0.0.1, and checks the framing, the
resynchronisation after garbage and the body layouts of the main packet ids.

  tcp_peer_test.py HOST_EXE WORK_DIR
The Wine environment (WINEPREFIX, WINELOADER) comes from the caller."""
import os
import re
import socket
import struct
import subprocess
import sys
import time
import unittest

import packets as p

LOOPBACK = socket.inet_aton("127.0.0.1")
HOST_EXE = None
WORK = None
PORT = None
SERVER = None


def free_port():
    """A port free on the loopback for both TCP and UDP."""
    for _ in range(50):
        t = socket.socket()
        t.bind(("127.0.0.1", 0))
        port = t.getsockname()[1]
        u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            u.bind(("127.0.0.1", port))
            return port
        except OSError:
            pass
        finally:
            u.close()
            t.close()
    raise RuntimeError("no free loopback port")


def wine_path(path):
    return "Z:" + path.replace("/", "\\")


class Host:
    """The switch host under Wine on a loopback port of its own."""

    def __init__(self, name, extra=()):
        self.work = os.path.join(WORK, name)
        os.makedirs(self.work, exist_ok=True)
        ready, self.stop = os.path.join(self.work, "ready"), os.path.join(self.work, "stop")
        for f in (ready, self.stop):
            if os.path.exists(f):
                os.remove(f)
        self.port = free_port()
        pipe = "\\\\.\\Pipe\\Z4PEER_TCP_%s_%d_" % (name, os.getpid())
        log = open(os.path.join(self.work, "host.log"), "wb")
        self.proc = subprocess.Popen(
            [os.environ.get("WINELOADER", "wine"), HOST_EXE, "--port", str(self.port), "--bind", "127.0.0.1",
             "--pipe", pipe, "--ready", wine_path(ready), "--stop", wine_path(self.stop)] + list(extra),
            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        log.close()  # the host has its own handle
        deadline = time.monotonic() + 60
        while not os.path.exists(ready):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("the switch host did not start: " + open(log.name, "rb").read().decode())
            time.sleep(0.05)
        # The listening socket follows the ready file within moments.
        while time.monotonic() < deadline:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("the switch does not listen on 127.0.0.1:%d" % self.port)

    def end(self):
        open(self.stop, "w").close()
        try:
            return self.proc.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            return None


def start_host():
    global PORT, SERVER
    SERVER = Host("server")
    PORT = SERVER.port


def stop_host():
    return SERVER.end()


class Link:
    """One TCP connection to the switch, as another computer's switch: its
    packets carry the id of the client there that sent them (the switch
    fills in IPv4 and port from the socket, never the id)."""

    next_client = 5

    def __init__(self, port=None):
        self.client = Link.next_client
        Link.next_client += 1
        self.port = port or PORT
        self.sock = socket.create_connection(("127.0.0.1", self.port), timeout=10)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.local_port = self.sock.getsockname()[1]
        self.keepalives = []

    def close(self):
        self.sock.close()

    def send(self, data):
        self.sock.sendall(data)

    def recv_exact(self, n, deadline):
        out = b""
        while len(out) < n:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("%d of %d bytes" % (len(out), n))
            self.sock.settimeout(left)
            chunk = self.sock.recv(n - len(out))
            if not chunk:
                raise ConnectionError("the switch closed the link")
            out += chunk
        return out

    def read(self, timeout=10.0, skip_keepalives=True):
        """The next packet; every header the switch writes must check, so a
        bad one fails here rather than being searched past."""
        deadline = time.monotonic() + timeout
        while True:
            raw = self.recv_exact(p.HEADER_SIZE, deadline)
            pk = p.Packet(raw, b"")
            if not pk.checks():
                raise AssertionError("header checksum %#04x, expected %#04x: %s"
                                     % (pk.check, p.checksum(raw), raw.hex()))
            if pk.length > 1 << 20:
                raise AssertionError("absurd body length %d" % pk.length)
            pk.body = self.recv_exact(pk.length, deadline) if pk.length else b""
            if pk.id == p.ISCONNECTED and skip_keepalives:
                self.keepalives.append(pk)
                continue
            return pk

    def nothing_within(self, seconds):
        """True when no packet but keep-alives arrives within the time."""
        try:
            pk = self.read(timeout=seconds)
            return False, pk
        except TimeoutError:
            return True, None

    def packet(self, pid, seq, body=b""):
        """A packet for the switch's computer from this link's client."""
        return p.packet(pid, p.addr(p.REMOTE_SERVER, self.port, LOOPBACK), p.addr(self.client), seq, body)

    def request(self, pid, body, seq, dst=None, src=None, timeout=10.0):
        dst = dst or p.addr(p.REMOTE_SERVER, self.port, LOOPBACK)
        src = src or p.addr(self.client)
        self.send(p.packet(pid, dst, src, seq, body))
        return self.read(timeout)


class TcpPeer(unittest.TestCase):
    def setUp(self):
        self.link = Link()

    def tearDown(self):
        self.link.close()

    def assertReplyOf(self, reply, pid, seq, length):
        self.assertEqual((reply.id, reply.seq, reply.length), (pid, seq, length), reply)
        self.assertEqual(len(reply.body), length)

    def assertComesFromTheSocket(self, reply):
        """The switch replaces the source of a packet from another computer
        by the socket's remote address; the reply goes back to it."""
        endpoint, port, ipv4 = p.parse_addr(reply.dst)
        self.assertEqual(ipv4, LOOPBACK)
        if reply.id != p.ISCONNECTED:
            self.assertEqual(endpoint, self.link.client, "the sender's client id stays")
        self.assertEqual(port, self.link.local_port)

    def assertInfoBody(self, info):
        version = p.cstr(info[0:8])
        self.assertIsNotNone(version, "version text without its NUL within 8 bytes")
        self.assertRegex(version, r"^\d+\.\d+\.\d+\.\d+$")
        name = p.cstr(info[8:136])
        self.assertTrue(name, "computer name empty or without its NUL")
        self.assertIsNotNone(p.cstr(info[136:264]), "holder text without its NUL")
        self.assertEqual(struct.unpack_from("<I", info, 264)[0], 0)

    # ---- framing -------------------------------------------------------

    def test_getinfo_is_answered_with_the_switch_own_info(self):
        # A query as another computer's switch sends it: 268 bytes, a source
        # that claims another computer, which the switch must not believe.
        reply = self.link.request(p.GETINFO, bytes(268), seq=0x01020304,
                                  src=p.addr(self.link.client, 9999, socket.inet_aton("10.1.2.3")))
        self.assertReplyOf(reply, p.GETINFO, 0x01020304, 268)
        self.assertComesFromTheSocket(reply)
        self.assertEqual(reply.src, p.addr(p.REMOTE_SERVER, PORT, LOOPBACK), "source = the request's destination")
        self.assertInfoBody(reply.body)

    @staticmethod
    def forms_a_header(stream):
        return any(p.Packet(stream[i:i + p.HEADER_SIZE], b"").checks()
                   for i in range(len(stream) - p.HEADER_SIZE + 1))

    def test_garbage_before_a_packet_is_skipped_and_the_link_stays(self):
        # The header checksum is one byte, so about one window in 256 of any
        # junk checks by chance, and the switch rightly takes it as a header.
        # The headers hold the switch's port, which differs from run to run:
        # the sequence number is chosen so that no window before the good
        # header checks.
        for seq in range(41, 41 + 2 * 64, 2):
            good = self.link.packet(p.GETINFO, seq, bytes(268))
            broken = bytearray(good[:27])
            broken[2] ^= 0x55  # a whole header whose checksum fails
            junk = b"\x13\x37garbage" + bytes(broken) + b"\x00\xa0"
            if not self.forms_a_header(junk + good[:26]):
                break
        self.link.send(junk + good)
        reply = self.link.read()
        self.assertReplyOf(reply, p.GETINFO, seq, 268)
        # The broken header's id and length were not taken: the next reply
        # is the next request's, and no other packet came first.
        reply = self.link.request(p.GETINFO, bytes(268), seq=seq + 1)
        self.assertReplyOf(reply, p.GETINFO, seq + 1, 268)

    def test_a_packet_in_single_bytes_and_two_packets_in_one_write(self):
        data = self.link.packet(p.GETINFO, 7, bytes(268))
        for i in range(0, len(data), 13):
            self.link.send(data[i:i + 13])
            time.sleep(0.01)
        self.assertReplyOf(self.link.read(), p.GETINFO, 7, 268)
        two = (self.link.packet(p.GETINFO, 8, bytes(268)) +
               self.link.packet(p.FILE, 9,
                        struct.pack("<I", p.GET_COMS) + bytes(100)))
        self.link.send(two)
        got = sorted([self.link.read(), self.link.read()], key=lambda k: k.seq)
        self.assertReplyOf(got[0], p.GETINFO, 8, 268)
        self.assertReplyOf(got[1], p.FILE, 9, 104)

    def test_an_idle_link_gets_keepalives_and_ends_after_fifteen_seconds_of_silence(self):
        started = time.monotonic()
        closed_after = None
        while time.monotonic() - started < 60:
            try:
                pk = self.link.read(timeout=60, skip_keepalives=False)
            except ConnectionError:
                closed_after = time.monotonic() - started
                break
            except (TimeoutError, socket.timeout):
                break
            self.assertEqual((pk.id, pk.length), (p.ISCONNECTED, 0), pk)
            self.assertComesFromTheSocket(pk)
            self.assertEqual(p.parse_addr(pk.dst)[0], 1, "links another computer opened have the remote id 1")
            self.link.keepalives.append(pk)
        self.assertTrue(self.link.keepalives, "no keep-alive on an idle link")
        self.assertIsNotNone(closed_after, "an idle link was never torn down")
        # Nothing arrived from this side: torn down after 15 s, not before.
        self.assertGreaterEqual(closed_after, 14.5)
        self.assertLess(closed_after, 40)

    def test_a_link_that_answers_with_keepalives_stays(self):
        started = time.monotonic()
        while time.monotonic() - started < 20:
            self.link.send(p.packet(p.ISCONNECTED, p.addr(1), p.addr(self.link.client), 0))
            ok, pk = self.link.nothing_within(2.0)
            self.assertTrue(ok, pk)
        reply = self.link.request(p.GETINFO, bytes(268), seq=5)
        self.assertReplyOf(reply, p.GETINFO, 5, 268)

    # ---- server object: holder and commands ------------------------------

    def connect_client(self, link, name, kind=2, seq=1):
        body = bytearray(142)
        raw = name.encode("latin-1")
        body[0:len(raw)] = raw
        struct.pack_into("<I4sH", body, 128, kind, LOOPBACK, PORT)
        reply = link.request(p.CONNECTCLIENT, bytes(body), seq=seq)
        self.assertReplyOf(reply, p.CONNECTCLIENT, seq, 142)
        accepted = struct.unpack_from("<I", reply.body, 138)[0]
        return accepted, reply

    def test_one_holder_of_the_ports_at_a_time(self):
        other = Link()
        try:
            accepted, reply = self.connect_client(other, "PEERB\\nobody", kind=1, seq=2)
            self.assertEqual(accepted, 0, "kind 1 is refused")
            self.assertEqual(p.cstr(reply.body[0:128]), "", "no holder yet")

            accepted, reply = self.connect_client(self.link, "PEERA\\welder", seq=3)
            self.assertEqual(accepted, 1)
            # The destination of the request as the server received it.
            ipv4, port = struct.unpack_from("<4sH", reply.body, 132)
            self.assertEqual((ipv4, port), (LOOPBACK, PORT))
            self.assertComesFromTheSocket(reply)

            accepted, reply = self.connect_client(other, "PEERB\\setter", seq=4)
            self.assertEqual(accepted, 0)
            self.assertEqual(p.cstr(reply.body[0:128]), "PEERA\\welder", "a refused client learns the holder")

            info = self.link.request(p.GETINFO, bytes(268), seq=5)
            self.assertEqual(p.cstr(info.body[136:264]), "PEERA\\welder")

            self.link.send(self.link.packet(p.DISCONNECTCLIENT, 6))
            ok, pk = self.link.nothing_within(1.0)
            self.assertTrue(ok, "DISCONNECTCLIENT has no reply: %r" % pk)
            accepted, _ = self.connect_client(other, "PEERB\\setter", seq=7)
            self.assertEqual(accepted, 1, "the ports are free again")
            other.send(other.packet(p.DISCONNECTCLIENT, 8))
            other.nothing_within(0.5)
        finally:
            other.close()

    def com_request(self, com, body, seq):
        return self.link.request(p.COM_BASE + com, body, seq=seq)

    def test_port_commands_of_a_client_that_does_not_hold_the_ports(self):
        com = 98  # no such port on this machine
        init = struct.pack("<6I", p.INIT_COM, com, 0, 0, 5, 0)
        reply = self.com_request(com, init, 11)
        self.assertReplyOf(reply, p.COM_BASE + com, 11, 24)
        code, _, handle, port_type, _, error = struct.unpack("<6I", reply.body)
        self.assertEqual(code, p.INIT_COM)
        self.assertEqual(port_type, 0)
        self.assertEqual(error, p.ERROR_CONNECTION_CUT)

        # Reads are anyone's: executed, and fail on a port that is not open.
        device = struct.pack("<5BI", 1, 2, 0, 0, 24, 300)
        read = struct.pack("<II", p.READZ4BLOCK, com) + device + bytes(256) + b"\0" + struct.pack("<I", 0)
        self.assertEqual(len(read), 278)
        reply = self.com_request(com, read, 12)
        self.assertReplyOf(reply, p.COM_BASE + com, 12, 278)
        self.assertEqual(struct.unpack_from("<I", reply.body, 0)[0], p.READZ4BLOCK)
        self.assertEqual(reply.body[8:17], device, "the address comes back where it was")
        self.assertEqual(reply.body[273], 0, "result")
        self.assertNotEqual(struct.unpack_from("<I", reply.body, 274)[0], 0, "error")

        write = struct.pack("<II", p.WRITEZ4BLOCK, com) + device + bytes(256) + b"\x01" + struct.pack("<I", 0)
        reply = self.com_request(com, write, 13)
        self.assertReplyOf(reply, p.COM_BASE + com, 13, 278)
        self.assertEqual(reply.body[273], 0)
        self.assertEqual(struct.unpack_from("<I", reply.body, 274)[0], p.ERROR_CONNECTION_CUT)

        state = struct.pack("<II", p.GETZ4STATE, com) + device + bytes(14) + b"\x01" + struct.pack("<I", 0)
        self.assertEqual(len(state), 36)
        reply = self.com_request(com, state, 14)
        self.assertReplyOf(reply, p.COM_BASE + com, 14, 36)
        self.assertEqual(reply.body[31], 0, "result")
        self.assertNotEqual(struct.unpack_from("<I", reply.body, 32)[0], 0, "error")

    def test_the_holder_opens_a_port_that_is_not_there(self):
        accepted, _ = self.connect_client(self.link, "PEERA\\opener", seq=20)
        self.assertEqual(accepted, 1)
        try:
            com = 97
            reply = self.com_request(com, struct.pack("<6I", p.INIT_COM, com, 0, 0, 5, 0), 21)
            self.assertReplyOf(reply, p.COM_BASE + com, 21, 24)
            code, at4, handle, port_type, mode, error = struct.unpack("<6I", reply.body)
            self.assertEqual((code, at4, handle, port_type, mode), (p.INIT_COM, 255, 0xFFFFFFFF, 0, 5))
            self.assertNotEqual(error, p.ERROR_CONNECTION_CUT, "the holder's command was executed")
            reply = self.com_request(com, struct.pack("<3I", p.CLOSE_COM, com, 0), 22)
            self.assertReplyOf(reply, p.COM_BASE + com, 22, 12)
        finally:
            self.link.send(self.link.packet(p.DISCONNECTCLIENT, 23))
            self.link.nothing_within(0.5)

    def test_file_commands(self):
        reply = self.link.request(p.FILE, struct.pack("<I", p.GET_COMS) + bytes(100), seq=31)
        self.assertReplyOf(reply, p.FILE, 31, 104)
        self.assertEqual(struct.unpack_from("<I", reply.body)[0], p.GET_COMS)
        self.assertEqual(reply.body[4], 3, "COM 0's flag byte is always 3")
        for flags in reply.body[5:]:
            self.assertEqual(flags & ~0x07, 0, "only bits 0-2 are flags")
        # Reserved codes and the meaningless port code get no reply at all.
        self.link.send(self.link.packet(p.FILE, 32,
                                struct.pack("<I", p.CREATEFILE) + bytes(60)))
        self.link.send(self.link.packet(p.COM_BASE + 96, 33,
                                struct.pack("<II", p.UNUSED_PORT_CODE, 96) + bytes(8)))
        reply = self.link.request(p.FILE, struct.pack("<I", p.GET_COMS) + bytes(100), seq=34)
        self.assertReplyOf(reply, p.FILE, 34, 104)
        ok, pk = self.link.nothing_within(1.0)
        self.assertTrue(ok, "an ignored command was answered: %r" % pk)


class TcpPeerLogStream(unittest.TestCase):
    """Log messages of a port reach listeners on another computer as one
    fan-out packet per computer (here: a switch whose machines are memory
    and whose COM 6 logs a status message every 100 ms)."""

    COM = 6

    @classmethod
    def setUpClass(cls):
        cls.host = Host("logging", ["--stand-in", "--emit-log", str(cls.COM)])

    @classmethod
    def tearDownClass(cls):
        cls.rc = cls.host.end()

    def test_listeners_of_this_link_get_one_fan_out_packet(self):
        link = Link(self.host.port)
        second = Link.next_client
        Link.next_client += 1
        try:
            for seq, client in ((1, link.client), (2, second)):
                body = struct.pack("<IIII", p.ADDPRO2LOG, self.COM, 0, 0)
                link.send(p.packet(p.COM_BASE + self.COM, p.addr(p.REMOTE_SERVER, self.host.port, LOOPBACK),
                                   p.addr(client), seq, body))
            replies, fanouts = {}, []
            deadline = time.monotonic() + 15
            while time.monotonic() < deadline and (len(replies) < 2 or len(fanouts) < 3):
                pk = link.read(timeout=max(0.1, deadline - time.monotonic()))
                if pk.id == p.COM_BASE + self.COM:
                    replies[pk.seq] = pk
                elif pk.id == p.PRO2LOG:
                    fanouts.append(pk)
                else:
                    self.fail("unexpected %r" % pk)
            self.assertEqual(sorted(replies), [1, 2])
            for seq, pk in replies.items():
                self.assertEqual(pk.length, 16)
                code, com, result, error = struct.unpack("<IIII", pk.body)
                self.assertEqual((code, com, result), (p.ADDPRO2LOG, self.COM, 1))
            self.assertGreaterEqual(len(fanouts), 3)
            counters = []
            for pk in fanouts:
                com, n, m = struct.unpack_from("<HII", pk.body, 0)
                self.assertEqual(com, self.COM)
                self.assertEqual(n, 2, "both listeners of this computer in one packet")
                self.assertEqual(len(pk.body), 10 + 8 * n + m, "COM, count, length, listeners, message")
                listeners = [p.parse_addr(pk.body[10 + 8 * i:18 + 8 * i]) for i in range(n)]
                self.assertEqual(sorted(l[0] for l in listeners), sorted([link.client, second]))
                for _, port, ipv4 in listeners:
                    self.assertEqual((port, ipv4), (link.local_port, LOOPBACK))
                self.assertEqual(p.parse_addr(pk.dst)[0], listeners[0][0], "addressed to the first listener")
                message = pk.body[10 + 8 * n:]
                self.assertEqual((m, message[0:1]), (17, b"c"))
                counters.append(struct.unpack_from("<I", message, 5)[0])
            self.assertEqual(counters, sorted(counters), "messages keep their order")
        finally:
            link.close()


def old_info_query(to_asker):
    """The older protocol's 5-byte info query, checked from its table: byte 1
    0xFF asks for a broadcast answer, anything else for one to the asker."""
    frame = bytes([0xFF, 0x11 if to_asker else 0xFF, 0x80, 0x04])
    return frame + bytes([(3 + sum(frame)) & 0xFF])


class TcpPeerFaults(unittest.TestCase):
    """Bad luck and bad peers that must not end the switch's sockets: a host
    of its own, so that a listener or UDP thread that ended fails here."""

    @classmethod
    def setUpClass(cls):
        cls.host = Host("faults")

    @classmethod
    def tearDownClass(cls):
        cls.rc = cls.host.end()

    def info_answer(self, udp, seconds=5):
        udp.sendto(old_info_query(True), ("127.0.0.1", self.host.port))
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            udp.settimeout(max(0.05, deadline - time.monotonic()))
            try:
                data, _ = udp.recvfrom(2048)
            except socket.timeout:
                break
            if len(data) == 103 and data[0:4] == b"\xff\xff\x00\x04":
                return data
        return None

    def test_an_empty_datagram_ends_neither_discovery_nor_the_older_links(self):
        udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            udp.bind(("127.0.0.1", 0))
            # The UDP socket follows the listener within moments: asked until
            # it answers once.
            deadline = time.monotonic() + 30
            while self.info_answer(udp, 1) is None:
                self.assertLess(time.monotonic(), deadline, "no answer even before")
            for _ in range(3):
                udp.sendto(b"", ("127.0.0.1", self.host.port))
            time.sleep(0.2)
            answer = self.info_answer(udp)
            self.assertIsNotNone(answer, "the UDP thread ended at an empty datagram")
            self.assertEqual((3 + sum(answer[:-1])) & 0xFF, answer[-1], "answer checksum")
        finally:
            udp.close()

    def test_connections_reset_before_accept_leave_the_listener(self):
        linger = struct.pack("ii", 1, 0)  # close sends RST
        for _ in range(300):
            c = socket.socket()
            c.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, linger)
            try:
                c.connect(("127.0.0.1", self.host.port))
            except OSError:
                pass
            c.close()
        time.sleep(0.5)
        link = Link(self.host.port)
        try:
            reply = link.request(p.GETINFO, bytes(268), seq=77,
                                 dst=p.addr(p.REMOTE_SERVER, self.host.port, LOOPBACK))
            self.assertEqual((reply.id, reply.seq, reply.length), (p.GETINFO, 77, 268))
        finally:
            link.close()


def main():
    global HOST_EXE, WORK
    HOST_EXE, WORK = sys.argv[1], sys.argv[2]
    start_host()
    try:
        result = unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[3:], exit=False).result
    finally:
        rc = stop_host()
    if rc != 0:
        print("the switch host ended with %r" % rc)
        sys.exit(1)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()

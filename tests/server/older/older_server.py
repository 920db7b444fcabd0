#!/usr/bin/env python3
"""A server that speaks only the older peer protocol: short UDP frames with
sequence numbers, acknowledgements and resends, written from the protocol's
tables alone (it shares no code with the program).

It answers connect frames, acknowledges, answers info queries, the COM port
list, device state, block reads and writes from a synthetic memory (one
network, or sixteen), log-on, log-off and the logging queries, and sends the
event frames a script names. Every frame it receives is recorded, one JSON
line each, with the time.

  older_server.py --port 0 --port-file F --log L [--networks 16]
                  [--events FILE] [--name NAME]
                  [--drop P] [--duplicate P] [--reorder P] [--seed N]

--events: a file polled every 50 ms; each new line is a JSON object
  {"com": 1, "records": [[6, 70, 1, 2, 3, 4], ...], "seq": optional,
   "repeat": optional count}
  sent as one event frame of channel com - 1 (sequence numbers count per
  channel unless "seq" is given); {"drop_reads": true} loses every block
  read that arrives (recorded as "lost-in") until {"drop_reads": false};
  {"keepalive_delay": S} answers keep-alives S seconds late (0: at once),
  written to the log as {"dir": "set", "keepalive_delay": S} once in force.
"""
import argparse
import json
import os
import random
import socket
import sys
import threading
import time

UNSEQ = 0xFF
REQ = 0x80
RESEND_S = 0.300
MAX_SENDS = 10

# type -> (length with the request bit, length without, sequenced)
CONTROL = {
    0x01: (11, 11, True), 0x02: (5, 5, False), 0x03: (5, 5, False), 0x04: (5, 103, False),
    0x05: (25, 25, False), 0x08: (71, 7, True), 0x09: (5, 5, False), 0x0A: (5, 5, False),
    0x0B: (5, 9, True), 0x0C: (535, 535, True), 0x0D: (71, 1457, True), 0x0E: (17, 37, False),
    0x0F: (1457, 71, False),
}
CHANNEL = {
    0x10: (7, 7, True), 0x20: (7, 9, False), 0x30: (9, 267, True), 0x40: (265, 11, True),
    0x50: (5, 43, True), 0x60: (5, 7, True), 0x70: (5, 7, True), 0x80: (5, 37, True),
    0x90: (5, None, False), 0xA0: (5, 69, True), 0xB0: (1457, 1457, True),
}


def lengths(t):
    if t < 0x10:
        return CONTROL.get(t)
    if t <= 0xBF:
        return CHANNEL[t & 0xF0]
    return None


def checksum(b):
    return (3 + sum(b)) & 0xFF


def finish(frame):
    frame[-1] = checksum(frame[:-1])
    return bytes(frame)


def frame_ok(d):
    if len(d) < 5:
        return False
    l = lengths(d[3])
    if not l:
        return False
    want = l[0] if d[2] & REQ else l[1]
    if want is not None and len(d) != want:
        return False
    return d[-1] == checksum(d[:-1])


def sequenced(t):
    l = lengths(t)
    return bool(l and l[2])


def dist(a, b):  # from a to b, modulo 64
    return (b - a) % 64


class Memory:
    def __init__(self, networks):
        self.networks = networks
        self.blocks = {}

    def key(self, com, f):
        return (com, f[4], f[5], f[6], f[7])

    def read(self, com, f):
        k = self.key(com, f)
        if k not in self.blocks:
            seed = (com * 31 + f[5] * 7 + f[6] * 5 + f[7]) & 0xFF
            self.blocks[k] = bytes((seed + i) & 0xFF for i in range(256))
        return self.blocks[k]

    def write(self, com, f, data):
        k = self.key(com, f)
        self.blocks[k] = bytes(data)


class Client:
    def __init__(self, addr, first_seq):
        self.addr = addr
        self.expected = (first_seq + 1) % 64
        self.send_seq = 0
        self.unacked = []  # [frame bytearray, last send time, sends]
        self.held = {}     # frames ahead of the expected sequence
        self.ack_due = None
        self.event_seq = [0] * 16
        self.logging = set()


class OlderServer:
    def __init__(self, args):
        self.args = args
        self.sock, self.tcp_hold = self.bind_port(args.address, args.port)
        self.port = self.sock.getsockname()[1]
        self.memory = Memory(args.networks)
        self.clients = {}
        self.lock = threading.Lock()
        self.log = open(args.log, 'a', buffering=1) if args.log else None
        self.start = time.monotonic()
        self.stop = False
        self.rng = random.Random(args.seed)
        self.drop_reads = False
        self.keepalive_delay = 0.0

    @staticmethod
    def bind_port(address, port):
        """The UDP socket of the server, and a TCP socket that holds the same
        number without listening: a switch tries TCP and the older protocol
        at once, and its TCP attempt must be refused, not taken by another
        program's listener on that number."""
        for _ in range(100):
            udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            udp.bind((address, port))
            tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            try:
                tcp.bind((address, udp.getsockname()[1]))
                return udp, tcp
            except OSError:
                tcp.close()
                udp.close()
                if port:
                    raise
        raise OSError('no port free for both UDP and TCP')

    def record(self, direction, addr, data):
        if self.log:
            self.log.write(json.dumps({'t': round(time.monotonic() - self.start, 4), 'dir': direction,
                                       'from': '%s:%d' % addr, 'frame': data.hex()}) + '\n')

    def sendto(self, data, addr):
        # A lossy network by script: frames lost, doubled or held back (so
        # that later ones overtake them).
        a = self.args
        if a.drop and self.rng.random() < a.drop:
            self.record('lost', addr, data)
            return
        copies = 2 if a.duplicate and self.rng.random() < a.duplicate else 1
        if a.reorder and self.rng.random() < a.reorder:
            self.record('late', addr, data)
            threading.Timer(0.08, lambda: self.sock.sendto(data, addr)).start()
            return
        for _ in range(copies):
            self.record('out', addr, data)
            self.sock.sendto(data, addr)

    # Frames this side sends: sequenced ones wait for their acknowledgement.
    def send(self, c, frame, keep=None):
        frame = bytearray(frame)
        seq = sequenced(frame[3]) if keep is None else keep
        frame[0] = c.send_seq if seq else UNSEQ
        if seq:
            c.send_seq = (c.send_seq + 1) % 64
        frame[1] = (c.expected - 1) % 64
        data = finish(frame)
        self.sendto(data, c.addr)
        if seq:
            c.unacked.append([bytearray(data), time.monotonic(), 1])

    def acknowledged(self, c, a):
        if a == UNSEQ:
            return
        c.unacked = [u for u in c.unacked if not (u[0][0] != UNSEQ and dist(u[0][0], a) <= 31)]

    def info_answer(self, slot):
        f = bytearray(103)
        f[0], f[1], f[2], f[3], f[4], f[5] = UNSEQ, UNSEQ, slot, 0x04, 0x01, 0x13
        f[6:8] = (3215).to_bytes(2, 'little')
        name = self.args.name.encode()[:29]
        f[8:8 + len(name)] = name
        text = b'OLDER LINE'
        f[38:38 + len(text)] = text
        f[100] = 0x02
        return f

    def handle(self, data, addr):
        d = bytearray(data)
        if self.drop_reads and len(d) > 3 and (d[3] & 0xF0) == 0x30 and d[2] & REQ:
            self.record('lost-in', addr, data)
            return
        self.record('in', addr, data)
        if not frame_ok(d):
            return
        t = d[3]
        if not d[2] & REQ:
            return  # this server has no links of its own
        if t == 0x02:
            self.clients.pop(addr, None)
            return
        if d[0] == UNSEQ and d[2] == REQ:
            if t == 0x04:
                f = self.info_answer(0)
                self.sendto(finish(f), addr)
            return
        if t == 0x01:
            if addr in self.clients:
                del self.clients[addr]  # the client connects again: its resend makes the link
                return
            c = Client(addr, d[0])
            self.clients[addr] = c
            f = bytearray(11)
            f[3] = 0x01
            f[4:8] = socket.inet_aton(addr[0])
            f[8:10] = addr[1].to_bytes(2, 'little')
            self.send(c, f)
            return
        c = self.clients.get(addr)
        if not c:
            return
        self.acknowledged(c, d[1])
        if t == 0x03:
            return
        if (t & 0xF0) == 0x90:  # acknowledgement of an event frame
            c.unacked = [u for u in c.unacked if not ((u[0][3] & 0xF0) == 0x90 and u[0][0] == d[1])]
            return
        seq = d[0]
        if seq == UNSEQ:
            self.serve(c, d)
            return
        if seq == c.expected:
            self.take(c, d)
            while c.expected in c.held:
                self.take(c, c.held.pop(c.expected))
        elif dist(seq, (c.expected - 1) % 64) <= 30:
            c.ack_due = time.monotonic() + 0.05  # a repetition: acknowledge soon
        elif dist(c.expected, seq) <= 31:
            c.held[seq] = d

    def take(self, c, d):
        c.expected = (c.expected + 1) % 64
        if not self.serve(c, d):
            c.ack_due = time.monotonic() + 0.05

    def serve(self, c, d):
        """Answers a request; FALSE when it has no answer."""
        t, slot = d[3], d[2] & 0x7F
        kind, ch = (t & 0xF0, t & 0x0F) if t >= 0x10 else (t, 0)
        com = ch + 1

        def answer(n):
            f = bytearray(n)
            f[2], f[3] = slot, t
            return f
        if t == 0x0A:
            if self.keepalive_delay:
                threading.Timer(self.keepalive_delay, self.answer_late, (c, answer(5))).start()
            else:
                self.send(c, answer(5))
        elif t == 0x0B:
            f = answer(9)
            f[4:6] = (0x0007).to_bytes(2, 'little')
            self.send(c, f)
        elif t == 0x08:
            f = answer(7)
            f[4] = 1
            self.send(c, f)
        elif t == 0x04:
            self.send(c, self.info_answer(slot), keep=False)
        elif kind == 0x10:
            f = answer(7)
            f[4] = 1
            self.send(c, f)
        elif kind == 0x20:
            self.send(c, answer(9))
        elif kind == 0x30:
            f = answer(267)
            f[4:8] = d[4:8]
            f[8:264] = self.memory.read(com, d)
            f[265] = 1 if self.memory.networks > 1 else 0
            self.send(c, f)
        elif kind == 0x40:
            if d[7] == 0xA0:  # block 0 of the address written back (its marker)
                self.memory.write(com, bytes([0, 0, 0, 0, 0, 0, d[6], 0x20]), d[8:264])
            else:
                self.memory.write(com, d, d[8:264])
            f = answer(11)
            f[4:8] = d[4:8]
            self.send(c, f)
        elif kind == 0x50:
            f = answer(43)
            f[4:6] = (23).to_bytes(2, 'little')
            f[6:10] = (1234).to_bytes(4, 'little')
            f[10] = 1
            name = b'Z4x 4000 OLD'.ljust(30, b' ')
            f[12:42] = name
            c.logging.add(com)
            c.event_seq[ch] = 0
            self.send(c, f)
        elif kind == 0x60:
            f = answer(7)
            f[4] = 1
            c.logging.discard(com)
            self.send(c, f)
        elif kind in (0x70, 0x80):
            f = answer(7 if kind == 0x70 else 37)
            f[4] = 1
            if kind == 0x80:
                f[6:18] = b'Z4x 4000 OLD'
            self.send(c, f)
        else:
            return False
        return True

    def answer_late(self, c, frame):
        with self.lock:
            if self.clients.get(c.addr) is c:
                self.send(c, frame)

    def event(self, script):
        if 'drop_reads' in script:
            self.drop_reads = bool(script['drop_reads'])
            return
        if 'keepalive_delay' in script:
            self.keepalive_delay = float(script['keepalive_delay'])
            if self.log:  # the test waits for this line
                self.log.write(json.dumps({'t': round(time.monotonic() - self.start, 4), 'dir': 'set',
                                           'keepalive_delay': self.keepalive_delay}) + '\n')
            return
        com = int(script.get('com', 1))
        ch = com - 1
        for c in list(self.clients.values()):
            body = bytearray()
            for r in script.get('records', []):
                body += bytes(r)
            seq = script.get('seq')
            if seq is None:
                seq = c.event_seq[ch]
                c.event_seq[ch] = (seq + 1) % 64
            f = bytearray([seq, (c.expected - 1) % 64, 0, 0x90 + ch]) + body + b'\0'
            data = finish(f)
            for _ in range(int(script.get('repeat', 1))):
                self.sendto(data, c.addr)
            if script.get('keep', True):
                c.unacked.append([bytearray(data), time.monotonic(), 1])

    def timers(self):
        seen = 0
        while not self.stop:
            time.sleep(0.02)
            now = time.monotonic()
            with self.lock:
                for c in list(self.clients.values()):
                    for u in list(c.unacked):
                        if now - u[1] >= RESEND_S:
                            if u[2] >= MAX_SENDS:
                                c.unacked.remove(u)
                                continue
                            u[0][1] = (c.expected - 1) % 64
                            u[0][-1] = checksum(u[0][:-1])
                            u[1], u[2] = now, u[2] + 1
                            self.sendto(bytes(u[0]), c.addr)
                    if c.ack_due and now >= c.ack_due:
                        c.ack_due = None
                        self.sendto(finish(bytearray([0, (c.expected - 1) % 64, 0, 0x03, 0])), c.addr)
                if self.args.events and os.path.exists(self.args.events):
                    with open(self.args.events) as f:
                        text = f.read()
                    # Only whole lines: the test may be writing the last one
                    # (a long line arrives in pieces).
                    lines = text[:text.rfind('\n') + 1].splitlines()
                    for line in lines[seen:]:
                        if line.strip():
                            self.event(json.loads(line))
                    seen = len(lines)

    def run(self):
        if self.args.port_file:
            tmp = self.args.port_file + '.tmp'
            with open(tmp, 'w') as f:
                f.write(str(self.port))
            os.replace(tmp, self.args.port_file)
        threading.Thread(target=self.timers, daemon=True).start()
        while True:
            data, addr = self.sock.recvfrom(2048)
            with self.lock:
                self.handle(data, addr)


def main():
    p = argparse.ArgumentParser()
    p.add_argument('--address', default='127.0.0.1')
    p.add_argument('--port', type=int, default=0)
    p.add_argument('--port-file')
    p.add_argument('--log')
    p.add_argument('--networks', type=int, default=1)
    p.add_argument('--events')
    p.add_argument('--name', default='OLDBOX')
    p.add_argument('--drop', type=float, default=0.0, help='share of outgoing datagrams lost')
    p.add_argument('--duplicate', type=float, default=0.0, help='share sent twice')
    p.add_argument('--reorder', type=float, default=0.0, help='share held back 80 ms')
    p.add_argument('--seed', type=int, default=5)
    OlderServer(p.parse_args()).run()


if __name__ == '__main__':
    sys.exit(main())

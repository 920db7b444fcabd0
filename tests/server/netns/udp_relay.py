#!/usr/bin/env python3
"""A UDP relay between two computers that drops, doubles, delays and
reorders the datagrams of the older peer protocol by script, and logs every
datagram with its time (one JSON line each). It passes UDP only: TCP to its
own address is refused, so a switch that tries both reaches the server
behind it over the older protocol.

  udp_relay.py --listen IP:PORT --server IP:PORT --via IP:PORT --log FILE
               [--phase-file FILE] [--plain IP:PORT --plain-via IP:PORT]
               [--tcp-plain] [--fresh IP:PORT --fresh-via IP:PORT]
               [--older IP:PORT --older-server IP:PORT --older-via IP:PORT]
               [--seed N] [--ready FILE] [--stop FILE]

--listen   where the client computer sends (the relay's address on its side)
--server   the server behind the relay; --via the relay's own address there
--plain    a second client-side address whose datagrams pass unchanged
           (through --plain-via); with --tcp-plain its TCP port is passed to
           the server too, so that both protocols reach it there
--fresh    a third client-side address to the same server (through
           --fresh-via), for a link made anew by a case (directions fab, fba)
--older    a client-side address to a server that speaks only the older
           protocol (--older-server, through --older-via; directions oab, oba)
--phase-file  a file whose text names the script in force; read again
           whenever it changes:
  pass       every datagram passes
  lossy      datagrams of both directions are dropped, doubled (the copy
             20 ms later) and held back behind the next one, at random
  resend     the first transmission of the next new client request for a
             block (frame types 0x1n-0x4n) is dropped
  duplicate  that request passes, and a copy follows 400 ms later
  hold       that request is held (its resends dropped) until a later
             request has passed, then goes 500 ms behind it
  giveup     every transmission of that request is dropped
  blackout   every datagram of the server is dropped
  stranger   the relay itself, from a port no link knows, sends the server
             an info query and logs the answer (direction 'sb')
  reconnect  the link's first connect frame goes to the server again, and
             once more 300 ms later, as a client that lost its link would
  crossing   the next connect answer (of any server but --plain's) is held,
             and the server's resends of it lost, until the client's
             connect has come again and passed to the server: the
             client's resend crosses the answer
Each one-off script acts once per change of the phase file.
"""
import argparse
import json
import os
import random
import select
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'older'))
from older_server import frame_ok, sequenced  # noqa: E402  the frame tables

UNSEQ = 0xFF
REQ = 0x80


def address(text):
    host, port = text.rsplit(':', 1)
    return host, int(port)


def is_block_request(d):
    return (len(d) >= 5 and frame_ok(d) and d[2] & REQ and d[0] != UNSEQ and sequenced(d[3])
            and 0x10 <= d[3] <= 0x4F)


def frame_key(d):
    # A resend differs only in its acknowledgement byte and checksum.
    return bytes(d[0:1]) + bytes(d[2:-1])


class Relay:
    def __init__(self, args):
        self.log = open(args.log, 'a', buffering=1)
        self.start = time.monotonic()
        self.rng = random.Random(args.seed)
        self.phase_file = args.phase_file
        self.phase = 'pass'
        self.phase_stamp = None
        self.server = address(args.server)
        self.timers = []  # (due, socket, datagram, destination, dir, note)
        self.held = {}  # dir -> held datagram waiting for the next one (lossy)
        self.reset_script()
        self.seen = {}  # frame key -> last time, to tell new frames from resends

        self.front = self.bound_udp(address(args.listen))
        self.back = self.bound_udp(address(args.via))
        self.stranger = self.bound_udp((address(args.via)[0], 0))
        self.first_connect = None
        self.client = None
        # (client side, server side, up, down, scripted, server)
        self.paths = [(self.front, self.back, 'ab', 'ba', True, self.server)]
        self.plain_client = None
        if args.plain:
            self.plain_front = self.bound_udp(address(args.plain))
            self.plain_back = self.bound_udp(address(args.plain_via))
            self.paths.append((self.plain_front, self.plain_back, 'pab', 'pba', False, self.server))
        if args.fresh:
            self.paths.append((self.bound_udp(address(args.fresh)), self.bound_udp(address(args.fresh_via)),
                               'fab', 'fba', True, self.server))
        if args.older:
            self.paths.append((self.bound_udp(address(args.older)), self.bound_udp(address(args.older_via)),
                               'oab', 'oba', True, address(args.older_server)))
        self.tcp = None
        if args.plain and args.tcp_plain:
            self.tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            self.tcp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            self.tcp.bind(address(args.plain))
            self.tcp.listen(16)
        self.clients = {}  # front socket -> client address

    @staticmethod
    def bound_udp(where):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.bind(where)
        return s

    def reset_script(self):
        self.target = None  # key of the request the one-off script acts on
        self.done = False
        self.hold_copy = None
        self.held_key = None  # its resends are dropped until release_at
        self.release_at = 0.0
        self.hold_since = 0.0
        self.crossing_held = None  # (socket, datagram, destination, direction, since)
        self.crossing_done = False

    def now_ms(self):
        return (time.monotonic() - self.start) * 1000.0

    def record(self, direction, act, d, note=''):
        line = {'t': round(self.now_ms(), 1), 'dir': direction, 'act': act, 'phase': self.phase,
                'hex': bytes(d).hex()}
        if note:
            line['note'] = note
        self.log.write(json.dumps(line) + '\n')

    def read_phase(self):
        if not self.phase_file:
            return
        try:
            st = os.stat(self.phase_file)
        except OSError:
            return
        stamp = (st.st_mtime_ns, st.st_size, st.st_ino)
        if stamp == self.phase_stamp:
            return
        self.phase_stamp = stamp
        try:
            with open(self.phase_file) as f:
                text = f.read().strip()
        except OSError:
            return
        if text:
            self.phase = text
            self.reset_script()
            self.enter_phase(text)
            self.log.write(json.dumps({'t': round(self.now_ms(), 1), 'phase': text, 'act': 'phase'}) + '\n')

    def enter_phase(self, text):
        if text == 'stranger':
            query = bytearray([UNSEQ, 0, REQ, 0x04, 0])
            query[-1] = (3 + sum(query[:-1])) & 0xFF
            self.send(self.stranger, bytes(query), self.server, 'sa', 'fwd', 'info query of a stranger')
        elif text == 'reconnect' and self.first_connect is not None:
            self.send(self.back, self.first_connect, self.server, 'ab', 'fwd', 'connect again')
            self.later(0.300, self.back, self.first_connect, self.server, 'ab', 'connect resent')

    def later(self, delay_s, sock, d, dest, direction, note):
        self.timers.append((time.monotonic() + delay_s, sock, d, dest, direction, note))

    def send(self, sock, d, dest, direction, act='fwd', note=''):
        if dest is None:
            self.record(direction, 'nowhere', d, note)
            return
        sock.sendto(d, dest)
        self.record(direction, act, d, note)

    def new_frame(self, d):
        key = frame_key(d)
        now = time.monotonic()
        fresh = now - self.seen.get(key, -100.0) > 5.0
        self.seen[key] = now
        return fresh

    def scripted(self, out, d, dest, direction):
        """The one-off scripts on client requests; True when handled."""
        phase = self.phase
        if phase not in ('resend', 'duplicate', 'hold', 'giveup') or direction != 'ab':
            return False
        request = is_block_request(d)
        fresh = self.new_frame(d) if request else False
        key = frame_key(d) if request else None
        if self.held_key is not None and key == self.held_key and time.monotonic() < self.release_at:
            self.record(direction, 'drop', d, 'resend of the held request')
            return True
        if self.hold_copy is not None:
            if fresh:
                self.send(out, d, dest, direction, 'fwd', 'the request behind the held one')
                self.later(0.500, out, self.hold_copy, dest, direction, 'held request released')
                self.release_at = time.monotonic() + 0.500
                self.hold_copy = None
                self.done = True
                return True
            return False
        if self.target is not None and key == self.target:
            if phase == 'giveup':
                self.record(direction, 'drop', d, 'every send of this request dropped')
                return True
            return False
        if self.done or not fresh:
            return False
        self.target = key
        if phase == 'resend':
            self.record(direction, 'drop', d, 'first send dropped')
            self.done = True
        elif phase == 'duplicate':
            self.send(out, d, dest, direction)
            self.later(0.400, out, d, dest, direction, 'copy')
            self.done = True
        elif phase == 'hold':
            self.record(direction, 'hold', d, 'held until a later request has passed')
            self.hold_copy = d
            self.held_key = key
            self.release_at = float('inf')
            self.hold_since = time.monotonic()
        elif phase == 'giveup':
            self.record(direction, 'drop', d, 'every send of this request dropped')
        return True

    def lossy(self, out, d, dest, direction):
        r = self.rng.random()
        if r < 0.12:
            self.record(direction, 'drop', d, 'lost')
            return
        if direction in self.held:
            held = self.held.pop(direction)
            self.send(out, d, dest, direction, 'fwd', 'overtakes')
            self.send(out, held, dest, direction, 'fwd', 'overtaken')
            return
        if r < 0.24:
            self.send(out, d, dest, direction)
            self.later(0.020, out, d, dest, direction, 'copy')
        elif r < 0.36:
            self.held[direction] = d
            self.record(direction, 'hold', d, 'behind the next one')
            self.later_release(out, dest, direction)
        else:
            self.send(out, d, dest, direction)

    def later_release(self, out, dest, direction):
        self.timers.append((time.monotonic() + 0.150, out, None, dest, direction, 'release'))

    @staticmethod
    def is_connect(d, request):
        return len(d) == 11 and frame_ok(d) and d[3] == 0x01 and bool(d[2] & REQ) == request

    def crossing(self, out, d, dest, direction):
        """The crossing script; True when it took the datagram."""
        if self.phase != 'crossing':
            return False
        held = self.crossing_held
        if held is None and not self.crossing_done and direction.endswith('ba') and self.is_connect(d, False):
            self.crossing_held = (out, d, dest, direction, time.monotonic())
            self.record(direction, 'hold', d, 'connect answer held')
            return True
        if held is not None and direction == held[3] and self.is_connect(d, False):
            # The server's resend of its answer, which would reach the client
            # before the client's own resend: lost with the held answer.
            self.record(direction, 'drop', d, 'connect answer resent while held')
            return True
        if held is not None and direction == held[3][:-2] + 'ab' and self.is_connect(d, True):
            self.send(out, d, dest, direction, 'fwd', 'connect resent across the answer')
            self.release_crossing('connect answer released behind the resend')
            return True
        return False

    def release_crossing(self, note):
        out, d, dest, direction, _ = self.crossing_held
        self.crossing_held = None
        self.crossing_done = True
        self.send(out, d, dest, direction, 'fwd', note)

    def forward(self, out, d, dest, direction, scripted):
        self.read_phase()
        if (scripted and direction == 'ab' and self.first_connect is None and len(d) == 11 and frame_ok(d)
                and d[3] == 0x01 and d[2] & REQ):
            self.first_connect = d
        if not scripted:
            self.send(out, d, dest, direction)
            return
        if self.phase == 'blackout' and direction == 'ba':
            self.record(direction, 'drop', d, 'blackout')
            return
        if self.crossing(out, d, dest, direction):
            return
        if self.scripted(out, d, dest, direction):
            return
        if self.phase == 'lossy':
            self.lossy(out, d, dest, direction)
        else:
            self.send(out, d, dest, direction)

    def run_timers(self):
        now = time.monotonic()
        due = [t for t in self.timers if t[0] <= now]
        self.timers = [t for t in self.timers if t[0] > now]
        for _, sock, d, dest, direction, note in due:
            if d is None:  # a datagram held back for reordering that nothing overtook
                held = self.held.pop(direction, None)
                if held is not None:
                    self.send(sock, held, dest, direction, 'fwd', 'not overtaken')
                continue
            self.send(sock, d, dest, direction, 'fwd', note)
        if self.crossing_held is not None and now - self.crossing_held[4] > 3.0:
            self.release_crossing('connect answer released, no resend came')
        if self.hold_copy is not None and now - self.hold_since > 3.0:
            # No later request came: let it go and hold the next one.
            self.send(self.back, self.hold_copy, self.server, 'ab', 'fwd', 'held request, alone')
            self.hold_copy = None
            self.held_key = None
            self.target = None

    def pipe_tcp(self, conn):
        try:
            up = socket.create_connection(self.server, timeout=10)
        except OSError:
            conn.close()
            return
        self.log.write(json.dumps({'t': round(self.now_ms(), 1), 'act': 'tcp', 'dir': 'pab'}) + '\n')

        def copy(a, b):
            try:
                while True:
                    data = a.recv(65536)
                    if not data:
                        break
                    b.sendall(data)
            except OSError:
                pass
            for s in (a, b):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

        threading.Thread(target=copy, args=(conn, up), daemon=True).start()
        threading.Thread(target=copy, args=(up, conn), daemon=True).start()

    def serve(self, stop_file):
        socks = [s for p in self.paths for s in p[:2]] + [self.stranger]
        if self.tcp:
            socks.append(self.tcp)
        while not (stop_file and os.path.exists(stop_file)):
            wait = 0.05
            if self.timers:
                wait = max(0.0, min(wait, min(t[0] for t in self.timers) - time.monotonic()))
            ready, _, _ = select.select(socks, [], [], wait)
            self.read_phase()
            for s in ready:
                if s is self.tcp:
                    conn, _ = s.accept()
                    self.pipe_tcp(conn)
                    continue
                d, source = s.recvfrom(65536)
                if s is self.stranger:
                    self.record('sb', 'recv', d, 'answer to the stranger')
                    continue
                for front, back, ab, ba, scripted, server in self.paths:
                    if s is front:
                        self.clients[front] = source
                        self.forward(back, d, server, ab, scripted)
                    elif s is back and source == server:
                        self.forward(front, d, self.clients.get(front), ba, scripted)
            self.run_timers()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--listen', required=True)
    ap.add_argument('--server', required=True)
    ap.add_argument('--via', required=True)
    ap.add_argument('--log', required=True)
    ap.add_argument('--phase-file')
    ap.add_argument('--plain')
    ap.add_argument('--plain-via')
    ap.add_argument('--tcp-plain', action='store_true')
    ap.add_argument('--fresh')
    ap.add_argument('--fresh-via')
    ap.add_argument('--older')
    ap.add_argument('--older-server')
    ap.add_argument('--older-via')
    ap.add_argument('--seed', type=int, default=27)
    ap.add_argument('--ready')
    ap.add_argument('--stop')
    args = ap.parse_args()
    relay = Relay(args)
    if args.ready:
        open(args.ready, 'w').close()
    relay.serve(args.stop)


if __name__ == '__main__':
    main()

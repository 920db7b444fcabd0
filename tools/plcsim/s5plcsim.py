#!/usr/bin/env python3
"""A SIMATIC S5/S7 controller's FETCH/WRITE side on 127.0.0.1, for tests.

It answers FETCH requests on one TCP port and WRITE requests on another
from memory areas that the tests set and read through a control port, and
records every request it gets. Modes per port change how it answers:

  normal   the answer the request asks for
  error    the answer carries the controller error number 5 in byte 8
  opcode   the answer carries the op code of the other kind of answer
  split    the answer goes out in several TCP segments, with pauses
  reset    the request is read, then the connection is reset, no answer
  silent   the request is read and never answered
  refuse   the port does not listen (connections are refused)

Control port, one text line per command, one line back:
  mode fetch|write MODE           -> ok
  set AREA DB START HEX           -> ok      (AREA: organisation id 1..7)
  get AREA DB START COUNT         -> HEX
  requests fetch|write            -> HEX HEX ... ("-" when none)
  connections fetch|write         -> number of connections accepted
  drop fetch|write                -> ok (resets the open connections)
  clear                           -> ok (forgets requests and counts)

  s5plcsim.py --ports-file PATH   writes "FETCH WRITE CONTROL" once listening
"""
import argparse
import os
import socket
import struct
import sys
import threading
import time

HEADER = 16
WORD_AREAS = (1, 6, 7)  # data block, counter, timer: lengths in words
OP_WRITE, OP_FETCH = 0x03, 0x05
ANSWER_OP = {OP_WRITE: 0x04, OP_FETCH: 0x06}
MODES = ("normal", "error", "opcode", "split", "reset", "silent", "refuse")


def recv_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def reset(conn):
    """Close with a reset (RST) instead of an orderly shutdown."""
    try:
        conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        conn.close()
    except OSError:
        pass


class Memory:
    def __init__(self):
        self.lock = threading.Lock()
        self.areas = {}

    def _area(self, area, db):
        key = (area, db if area == 1 else 0)
        return self.areas.setdefault(key, bytearray(131072))

    @staticmethod
    def offset(area, start):
        return start * 2 if area in WORD_AREAS else start

    def read(self, area, db, start, count):
        with self.lock:
            at = self.offset(area, start)
            return bytes(self._area(area, db)[at:at + count])

    def write(self, area, db, start, data):
        with self.lock:
            at = self.offset(area, start)
            self._area(area, db)[at:at + len(data)] = data


class Port:
    """One listening port (fetch or write) with its mode and records."""

    def __init__(self, name, op, memory):
        self.name, self.op, self.memory = name, op, memory
        self.mode = "normal"
        self.requests = []
        self.accepted = 0
        self.open = set()
        self.lock = threading.Lock()
        self.listener = None
        self.port = 0
        self.listen()

    def listen(self):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind(("127.0.0.1", self.port))
        s.listen(8)
        self.port = s.getsockname()[1]
        self.listener = s
        threading.Thread(target=self.accept_loop, args=(s,), daemon=True).start()

    def set_mode(self, mode):
        with self.lock:
            old, self.mode = self.mode, mode
        if mode == "refuse" and old != "refuse":
            # shutdown wakes the accepting thread; a bare close would leave
            # the socket listening until its accept returns.
            try:
                self.listener.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self.listener.close()
        elif old == "refuse" and mode != "refuse":
            self.listen()

    def drop(self):
        with self.lock:
            conns = list(self.open)
            self.open.clear()
        for conn in conns:
            reset(conn)

    def accept_loop(self, listener):
        while True:
            try:
                conn, _ = listener.accept()
            except OSError:
                return
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            with self.lock:
                self.accepted += 1
                self.open.add(conn)
            threading.Thread(target=self.serve, args=(conn,), daemon=True).start()

    def serve(self, conn):
        try:
            while self.one_request(conn):
                pass
        except OSError:
            pass
        with self.lock:
            self.open.discard(conn)
        try:
            conn.close()
        except OSError:
            pass

    def one_request(self, conn):
        header = recv_exact(conn, HEADER)
        if header is None:
            return False
        fixed = (header[0:2] == b"S5" and header[2] == 0x10 and header[3] == 0x01 and header[4] == 0x03
                 and header[6] == 0x03 and header[7] == 0x08 and header[14] == 0xFF and header[15] == 0x02)
        op, area, db = header[5], header[8], header[9]
        start, length = struct.unpack(">HH", header[10:14])
        data_len = length * 2 if area in WORD_AREAS else length
        data = b""
        if fixed and op == OP_WRITE == self.op:
            data = recv_exact(conn, data_len)
            if data is None:
                return False
        with self.lock:
            self.requests.append(header + data)
            mode = self.mode
        if not fixed or op != self.op or not 1 <= area <= 7:
            return False  # not a request of this port: hang up
        if mode == "reset":
            with self.lock:
                self.open.discard(conn)
            reset(conn)
            return False
        if mode == "silent":
            while conn.recv(4096):
                pass
            return False
        error = 5 if mode == "error" else 0
        answer_op = ANSWER_OP[self.op]
        if mode == "opcode":
            answer_op = ANSWER_OP[OP_WRITE if self.op == OP_FETCH else OP_FETCH]
        answer = bytes([0x53, 0x35, 0x10, 0x01, 0x03, answer_op, 0x0F, 0x03, error, 0xFF, 0x07, 0, 0, 0, 0, 0])
        if self.op == OP_WRITE:
            if not error:
                self.memory.write(area, db, start, data)
        elif not error:
            answer += self.memory.read(area, db, start, data_len)
        if mode == "split":
            cuts = sorted({3, 11, HEADER, HEADER + 1, HEADER + max(2, data_len // 2)})
            segments, at = [], 0
            for cut in cuts + [len(answer)]:
                if at < cut <= len(answer):
                    segments.append(answer[at:cut])
                    at = cut
            for i, segment in enumerate(segments):
                if i:
                    time.sleep(0.05)
                conn.sendall(segment)
        else:
            conn.sendall(answer)
        return True


class Simulator:
    def __init__(self):
        self.memory = Memory()
        self.ports = {"fetch": Port("fetch", OP_FETCH, self.memory),
                      "write": Port("write", OP_WRITE, self.memory)}

    def command(self, line):
        words = line.split()
        if not words:
            return "error empty command"
        cmd, args = words[0], words[1:]
        try:
            if cmd == "mode" and args[0] in self.ports and args[1] in MODES:
                self.ports[args[0]].set_mode(args[1])
                return "ok"
            if cmd == "set":
                area, db, start = (int(a) for a in args[:3])
                self.memory.write(area, db, start, bytes.fromhex(args[3]))
                return "ok"
            if cmd == "get":
                area, db, start, count = (int(a) for a in args[:4])
                return self.memory.read(area, db, start, count).hex() or "-"
            if cmd == "requests" and args[0] in self.ports:
                port = self.ports[args[0]]
                with port.lock:
                    return " ".join(r.hex() for r in port.requests) or "-"
            if cmd == "connections" and args[0] in self.ports:
                return str(self.ports[args[0]].accepted)
            if cmd == "drop" and args[0] in self.ports:
                self.ports[args[0]].drop()
                return "ok"
            if cmd == "clear":
                for port in self.ports.values():
                    with port.lock:
                        port.requests.clear()
                        port.accepted = 0
                return "ok"
        except (IndexError, ValueError, OSError) as e:
            return "error %s" % e
        return "error unknown command: " + line.strip()

    def control_client(self, conn):
        with conn, conn.makefile("rw", newline="\n") as f:
            for line in f:
                f.write(self.command(line) + "\n")
                f.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--ports-file", required=True)
    args = parser.parse_args()
    sim = Simulator()
    control = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    control.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    control.bind(("127.0.0.1", 0))
    control.listen(4)
    tmp = args.ports_file + ".tmp"
    with open(tmp, "w") as f:
        f.write("%d %d %d\n" % (sim.ports["fetch"].port, sim.ports["write"].port, control.getsockname()[1]))
    os.replace(tmp, args.ports_file)
    while True:
        conn, _ = control.accept()
        threading.Thread(target=sim.control_client, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())

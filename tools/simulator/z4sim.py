#!/usr/bin/env python3
"""Simulator of a Z4-family welding machine (or an Orbit) behind a
pseudo-terminal, for tests of the serial device link.

It serves the machine's side of the block framings (USB port, the byte
handshake of the front port, single device and device network, the Orbit's
page frames) and of Protocol 2 with event logging, paces its answers at the
wire time of the line's baud rate (8 data bits, 2 stop bits: 11 bits a byte),
checks the line settings the program set on the pty (termios of the slave)
and ignores bytes sent at a baud its device does not use.

The pace: --speed F runs the line at F times its rate (0: as fast as the pty
takes the bytes, which --no-pacing also gives); the machine's own times (a
slow device's spread of its readiness, the keep-alive) stay as they are.

Tests drive it through a control socket (JSON, one object a line):
  {"cmd": "ping"}                      -> {"ok": true}
  {"cmd": "settings"}                  -> line settings seen, in order
  {"cmd": "log"} / {"cmd": "clear"}    -> commands received / forget them
  {"cmd": "get", "group": g, "block": b}         -> {"data": hex}
  {"cmd": "put", "group": g, "block": b, "data": hex}
  {"cmd": "dump", "page": P, "slot": S, "count": N, "path": F}
                                       -> the blocks of a transfer written to F
  {"cmd": "fault", "kind": K, ...}     -> see Faults ("after": n lets n chances pass)
  {"cmd": "event", "frame": hex}       -> sends a sealed event frame now
  {"cmd": "state"}                     -> device state (logging, counters)
  {"cmd": "image", "path": P}          -> memory written to P as a device image (z4image.py)
  {"cmd": "machine", "banks": B, ...}  -> another whole machine (z4machines.py)
  {"cmd": "pulse"}                     -> a CTS pulse for no byte, answered
                                          once the program can read it
  {"cmd": "pace", "speed": F}        -> the line's pace from now on (1: the
                                          real rate, 0: none); {"speed": old}
  {"cmd": "quit"}
With --bus (a device network of several machines) see z4bus.py; the
scripted welding stream ("stream" requests, --welding) see z4stream.py; a
machine a welding engineer would recognise (--realistic) see z4realistic.py.

Modem lines: a pty has none. With --lines PATH a second pty carries them,
one byte per change: from the program 'D'/'d' (DTR on/off) and 'R'/'r' (RTS
on/off); from the machine 'C'/'c' (CTS on/off). Without it the handshake
devices behave as if CTS were always on and DTR never moved.
"""
import argparse
import fcntl
import json
import os
import pty
import random
import select
import socket
import struct
import sys
import termios
import threading
import time
import tty

BAUDS = {getattr(termios, 'B%d' % b): b for b in
         (300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400)}

FAMILIES = {
    # name: (port type, baud, device kind char for block 24)
    'front':   (1, 38400),
    'single':  (2, 38400),
    'network': (3, 38400),
    'orbit':   (4, 115200),
    'pro2':    (5, 9600),
    'pro2log': (6, 9600),
    'usb':     (7, 38400),
}

ACK = 0x06


def sum8(data):
    return sum(data) & 0xFF


def sum16(data):
    return sum(data) & 0xFFFF


def seal(frame):
    f = bytearray(frame)
    s = sum16(f[:-3])
    f[-3] = s & 0xFF
    f[-2] = s >> 8
    f[-1] = ord(';')
    return bytes(f)


def pro2_frame(code, length, payload=b''):
    f = bytearray(length)
    f[:len(code)] = code
    f[len(code):len(code) + len(payload)] = payload
    return seal(f)


class Memory:
    """The machine's blocks: block 24 (identification), block 1
    (configuration), per group a directory (0x20) and parts 1-31, alarms
    (25, 26), measurement buffers (8-15), group 8's directory; an Orbit keeps
    8192 raw pages."""

    def __init__(self, family, firmware, parts, seed=1):
        rnd = random.Random(seed)
        self.family = family
        self.blocks = {}          # (group, block) -> bytearray(256)
        ident = bytearray(256)
        ident[118] = 3            # four pages
        ident[183] = firmware
        kind = {'usb': ord('B'), 'front': ord('6'), 'single': ord('6'),
                'network': ord('6'), 'pro2': ord('6'), 'pro2log': ord('6'),
                'orbit': ord('A')}[family]
        ident[128] = kind
        struct.pack_into('<II', ident, 184, 1000000, 2000000)
        ident[192] = 0
        ident[193] = 1
        self.blocks[(0, 24)] = ident
        cfg = bytearray(256)
        cfg[214:214 + 10] = b'SIMULATED '
        self.blocks[(0, 1)] = cfg
        for g in range(4):
            d = bytearray(rnd.randrange(256) for _ in range(256))
            d[97:128] = bytes(31)
            for n in range(1, 32):
                if n <= parts:
                    d[96 + n] = 0x80
                    p = bytearray(rnd.randrange(256) for _ in range(256))
                    p[14] = 1
                    self.blocks[(g, 0x20 + n)] = p
            d[129:159] = ('Simulated Z4 group %d' % g).ljust(30).encode()
            d[159:175] = bytes(16)
            self.blocks[(g, 0x20)] = d
        self.blocks[(8, 0x20)] = bytearray(rnd.randrange(256) for _ in range(256))
        self.blocks[(0, 25)] = bytearray(rnd.randrange(256) for _ in range(256))
        self.blocks[(0, 26)] = bytearray(rnd.randrange(256) for _ in range(256))
        for b in range(8, 16):
            self.blocks[(0, b)] = bytearray(256)
        self.pages = {}
        if family == 'orbit':
            for n in range(8):
                for c in range(2):
                    blk = bytearray(ident)
                    blk[118] = 2
                    struct.pack_into('<II', blk, 184, 5000 + n, 7000 + c)
                    self.pages[((n + 1268) * 2 + c) * 3 + 24] = blk
            probe = bytearray(256)
            for k in range(16):
                struct.pack_into('<I', probe, 4 * k, 40000 + k)
            struct.pack_into('<I', probe, 64, 100000)
            self.probe = probe

    def group_of(self, block):
        return self.blocks[(0, 24)][192]

    def get(self, group, block):
        if block in (24, 1, 25, 26) or 8 <= block <= 15:
            group = 0
        return self.blocks.get((group, block))

    def put(self, group, block, data):
        if block in (24, 1, 25, 26) or 8 <= block <= 15:
            group = 0
        self.blocks[(group, block)] = bytearray(data)

    def page(self, code):
        if code == 0x1DCF and self.family == 'orbit':
            return bytes(self.probe)
        return bytes(self.pages.get(code, bytes(256)))


class Silence(Exception):
    pass


def _trace_file():
    # A folder: one file per simulated port (the folder of its link), so
    # that suites run at once keep their traces apart.
    path = os.environ.get('Z4SIM_TRACE')
    if not path:
        return None
    if os.path.isdir(path):
        link = next((a for a in zip(sys.argv, sys.argv[1:]) if a[0] == '--link'), (None, 'line'))[1]
        path = os.path.join(path, os.path.basename(os.path.dirname(os.path.abspath(link))) + '.trace')
    return open(path, 'a', buffering=1)


_TRACE = _trace_file()


def trace(what, data=b''):
    """With Z4SIM_TRACE set (a file, or a folder for a file per port): when
    each byte crossed a pty, on the clock that
    Wine's performance counter reads (CLOCK_MONOTONIC_RAW), to tell a late
    machine from a late program. One line each: seconds, what (R read and
    W written on the line, L read and K written on the modem lines, N a
    note of the log), the bytes in hex."""
    if _TRACE:
        _TRACE.write('%.6f %s %s\n' % (time.clock_gettime(time.CLOCK_MONOTONIC_RAW), what, bytes(data).hex()))


class Line:
    """The pty: paced writes, reads with time-outs, settings checks."""

    def __init__(self, link, baud):
        self.master, self.slave = pty.openpty()
        tty.setraw(self.slave)
        self.name = os.ttyname(self.slave)
        self.link = link
        if link:
            try:
                os.unlink(link)
            except FileNotFoundError:
                pass
            os.symlink(self.name, link)
        self.baud = baud
        self.settings = []
        self.last_attr = None
        self.dropped = 0
        self.rx_until = 0.0
        self.wlock = threading.Lock()
        self.speed = 1.0          # times the line's rate; 0: no pacing

    def byte_time(self, baud=None):
        """A byte's time on the wire at the line's real rate."""
        return 11.0 / (baud or self.baud)

    def paced_byte_time(self):
        """A byte's time at the line's pace (0 without pacing)."""
        return self.byte_time() / self.speed if self.speed > 0 else 0.0

    def attrs(self):
        a = termios.tcgetattr(self.slave)
        cflag = a[2]
        cur = {
            'baud': BAUDS.get(a[5], a[5]),
            'data_bits': {termios.CS5: 5, termios.CS6: 6, termios.CS7: 7,
                          termios.CS8: 8}[cflag & termios.CSIZE],
            'stop_bits': 2 if cflag & termios.CSTOPB else 1,
            'parity': ('odd' if cflag & termios.PARODD else 'even')
            if cflag & termios.PARENB else 'none',
            'rtscts': bool(cflag & getattr(termios, 'CRTSCTS', 0)),
        }
        if cur != self.last_attr:
            self.last_attr = cur
            entry = dict(cur)
            entry['time'] = time.time()
            self.settings.append(entry)
        return cur

    def usable(self):
        a = self.attrs()
        return (a['baud'] == self.baud and a['data_bits'] == 8 and a['stop_bits'] == 2
                and a['parity'] == 'none')

    def read(self, n, timeout):
        """Reads up to n bytes within timeout seconds (from the first call);
        bytes at wrong settings are dropped, as a real line would garble them."""
        out = bytearray()
        end = time.monotonic() + timeout
        while len(out) < n:
            left = end - time.monotonic()
            if left <= 0:
                break
            r, _, _ = select.select([self.master], [], [], left)
            if not r:
                break
            try:
                data = os.read(self.master, n - len(out))
            except OSError:
                time.sleep(0.01)
                continue
            trace('R', data)
            if not self.usable():
                self.dropped += len(data)
                continue
            now = time.monotonic()
            self.rx_until = max(self.rx_until, now) + len(data) * self.paced_byte_time()
            out += data
        return bytes(out)

    def read_exact(self, n, timeout):
        data = self.read(n, timeout)
        if len(data) < n:
            raise Silence()
        return data

    def write(self, data):
        with self.wlock:
            if self.speed > 0:
                wait = self.rx_until - time.monotonic()
                if wait > 0:
                    time.sleep(wait)
                bt = self.paced_byte_time()
                start = time.monotonic()
                chunk = 16
                for i in range(0, len(data), chunk):
                    os.write(self.master, data[i:i + chunk])
                    trace('W', data[i:i + chunk])
                    due = start + (i + len(data[i:i + chunk])) * bt
                    d = due - time.monotonic()
                    if d > 0:
                        time.sleep(d)
            else:
                os.write(self.master, data)
                trace('W', data)

    def flush_input(self):
        termios.tcflush(self.master, termios.TCIFLUSH)

    def waiting(self):
        """Bytes received and not yet read."""
        n = bytearray(4)
        fcntl.ioctl(self.master, termios.FIONREAD, n)
        return struct.unpack('i', bytes(n))[0]

    def close(self):
        if self.link:
            try:
                os.unlink(self.link)
            except OSError:
                pass
        os.close(self.master)
        os.close(self.slave)


class Lines:
    """Modem lines over a second pty (see the module text)."""

    def __init__(self, link):
        self.master, self.slave = pty.openpty()
        tty.setraw(self.slave)
        self.link = link
        try:
            os.unlink(link)
        except FileNotFoundError:
            pass
        os.symlink(os.ttyname(self.slave), link)
        self.dtr = False
        self.rts = False
        self.cts = False
        self.dtr_drops = 0
        self.dtr_rises = 0
        # A command's wake-up: the program drops DTR although it is low
        # already, then raises it to read the machine's answer. (The pulses of
        # byte reads alternate and never count.)
        self.armed = True
        self.wakes = 0
        self.cond = threading.Condition()
        threading.Thread(target=self._reader, daemon=True).start()

    def _reader(self):
        while True:
            r, _, _ = select.select([self.master], [], [], 0.5)
            if not r:
                continue
            try:
                data = os.read(self.master, 64)
            except OSError:
                time.sleep(0.01)
                continue
            trace('L', data)
            with self.cond:
                for b in data:
                    c = chr(b)
                    if c == 'D':
                        if not self.dtr:
                            self.dtr_rises += 1
                            if self.armed:
                                self.wakes += 1
                        self.armed = False
                        self.dtr = True
                    elif c == 'd':
                        if self.dtr:
                            self.dtr_drops += 1
                        else:
                            self.armed = True
                        self.dtr = False
                    elif c == 'R':
                        self.rts = True
                    elif c == 'r':
                        self.rts = False
                self.cond.notify_all()

    def set_cts(self, on):
        self.cts = on
        os.write(self.master, b'C' if on else b'c')
        trace('K', b'C' if on else b'c')

    def pulse_cts(self):
        """Ready for one byte: CTS on, and off again once it is taken."""
        self.cts = False
        os.write(self.master, b'Cc')
        trace('K', b'Cc')

    def unread(self):
        """Line changes the program has not read yet."""
        n = bytearray(4)
        fcntl.ioctl(self.slave, termios.FIONREAD, n)
        return struct.unpack('i', bytes(n))[0]

    def pulse_delivered(self, timeout):
        """A pulse now, with no byte to take; True once the program could
        read it (the pty's own delivery may lag on a busy computer)."""
        before = self.unread()
        self.pulse_cts()
        end = time.monotonic() + timeout
        while self.unread() < before + 2:
            if time.monotonic() > end:
                return False
            time.sleep(0.001)
        return True

    def wait_dtr_drop(self, seen, timeout):
        with self.cond:
            return self.cond.wait_for(lambda: self.dtr_drops > seen, timeout)

    def wait_wake(self, seen, timeout):
        """The count of wake-ups when it grew beyond `seen`, else None."""
        with self.cond:
            if self.cond.wait_for(lambda: self.wakes > seen, timeout):
                return self.wakes
            return None


class Device:
    def __init__(self, args):
        self.family = args.device
        self.port_type, baud = FAMILIES[self.family]
        self.line = Line(args.link, baud)
        self.line.speed = 0.0 if args.no_pacing else args.speed
        self.lines = Lines(args.lines) if args.lines else None
        fw = args.firmware
        if fw is None:
            fw = {'orbit': 255, 'pro2': 150, 'pro2log': 150, 'usb': 150}.get(self.family, 0)
        self.mem = Memory(self.family, fw, args.parts)
        if args.banks == 16:
            import z4banks
            self.mem = z4banks.sixteen_bank_memory(self.family, fw, args.parts)
        elif args.realistic:
            import z4realistic
            self.mem = z4realistic.memory(self.family, fw, args.seed)
        import z4stream
        self.stream = z4stream.Stream(self, seal)
        if getattr(args, 'welding', False):
            z4stream.weldable(self.mem)
        self.bus = None
        if args.bus:
            import z4bus
            self.bus = z4bus.Bus(args.bus, Memory, args.firmware if args.firmware is not None else 150,
                                 args.parts)
        self.machine_number = args.machine_number
        self.lock = threading.RLock()
        self.log = []
        self.faults = []
        self.logging = False
        self.keepalive = args.keepalive / 1000.0
        self.silent_until = 0.0
        self.linked = False
        self.stop = False
        self.counters = {'reads': 0, 'writes': 0, 'naks': 0}
        self.wakes_seen = 0

    # -- bookkeeping --
    def note(self, what, **kw):
        kw['what'] = what
        kw['time'] = time.time()
        trace('N', what.replace(' ', '_').encode())
        with self.lock:
            self.log.append(kw)

    def take_fault(self, kind):
        """The first scripted fault of this kind, used up by one call."""
        with self.lock:
            for f in self.faults:
                if f['kind'] == kind and f.get('after', 0) > 0:
                    f['after'] -= 1  # "after": n calls pass before it strikes
                    continue
                if f['kind'] == kind and f.get('count', 1) > 0:
                    f['count'] = f.get('count', 1) - 1
                    if f['count'] == 0:
                        self.faults.remove(f)
                    return f
        return None

    def silent(self):
        return time.monotonic() < self.silent_until or self.take_fault('lose') is not None

    def send(self, data, checksum_at=None, gap=None):
        if self.silent():
            self.note('lost answer', length=len(data))
            return
        stray = self.take_fault('stray')
        if stray:
            self.line.write(bytes.fromhex(stray.get('bytes', 'a55a')))
        data = bytearray(data)
        if checksum_at is not None and self.take_fault('badsum'):
            data[checksum_at] ^= 0x01
            self.note('bad checksum sent')
        if gap:
            every, pause = gap
            for i in range(0, len(data), every):
                if i:
                    time.sleep(pause)
                self.line.write(bytes(data[i:i + every]))
        else:
            self.line.write(bytes(data))

    # -- serve loop --
    def run(self):
        serve = {1: self.serve_handshake, 2: self.serve_handshake, 3: self.serve_handshake,
                 4: self.serve_orbit, 5: self.serve_pro2, 6: self.serve_pro2,
                 7: self.serve_usb}[self.port_type]
        if self.port_type in (5, 6):
            threading.Thread(target=self.event_pump, daemon=True).start()
        while not self.stop:
            try:
                serve()
            except Silence:
                pass
            except Exception as e:  # keep serving; a test sees it in the log
                self.note('error', text=repr(e))

    # -- type 7: USB port --
    def serve_usb(self):
        cmd = self.line.read(1, 0.5)
        if not cmd:
            return
        if cmd[0] != 0:
            self.note('stray byte', value=cmd[0])
            return
        rest = self.line.read_exact(3, 0.1)
        if rest[0] != 0 or rest[1] != 0:
            self.note('bad command', bytes=(cmd + rest).hex())
            return
        block = rest[2]
        write = bool(block & 0x80)
        b = block & 0x7F
        nak = self.take_fault('nak')
        if nak:
            self.counters['naks'] += 1
            self.note('nak', block=b, value=nak.get('value', 0x15))
            self.send(bytes([nak.get('value', 0x15)]))
            return
        if write:
            self.send(bytes([ACK]))
            data = self.line.read_exact(257, 1.0)
            ok = sum8(data[:256]) == data[256]
            self.note('write', block=b, group=self.mem.group_of(b), ok=ok)
            if ok:
                self.store(b, data[:256])
                self.counters['writes'] += 1
            self.send(bytes([ACK if ok else 0x15]))
        else:
            self.note('read', block=b, group=self.mem.group_of(b))
            blk = self.mem.get(self.mem.group_of(b), b) or bytes(256)
            self.counters['reads'] += 1
            self.send(bytes([ACK]) + bytes(blk) + bytes([sum8(blk)]), checksum_at=257)

    def store(self, b, data, mem=None):
        mem = mem or self.mem
        g = mem.group_of(b)
        if b == 24:
            mem.put(0, 24, data)
        elif 0x20 <= b <= 0x3F:
            mem.put(g, b, data)
        else:
            mem.put(0, b, data)

    # -- types 1-3: byte handshake --
    # The machine is ready for one byte at a time: CTS comes on and goes off
    # again when it has taken the byte. Over the line pty the two edges go
    # out together ('C' 'c'), so that the program sees CTS off after its byte
    # however late the machine's 'c' would otherwise cross the pty.
    def hs_byte(self, timeout=2.0):
        """One command or data byte with the CTS handshake."""
        if not self.lines:
            return self.line.read_exact(1, timeout)[0]
        self.lines.pulse_cts()
        end = time.monotonic() + timeout
        while True:
            left = end - time.monotonic()
            if left <= 0:
                raise Silence()
            data = self.line.read(1, min(left, 0.02))
            if data:
                return data[0]
            # A new wake-up means the program gave this command up.
            if self.lines.wakes > self.wakes_seen:
                self.note('command abandoned')
                raise Silence()

    def hs_bytes(self, n, timeout=2.0, spread=0.0):
        """n data bytes with the CTS handshake. A slow machine spreads its
        readiness so that taking all n bytes lasts at least `spread` seconds
        (a little per byte, never a long stop)."""
        if not self.lines:
            return self.line.read_exact(n, timeout + n * 0.01)
        out = bytearray()
        start = time.monotonic()
        for i in range(n):
            due = start + spread * i / n
            d = due - time.monotonic()
            if d > 0:
                time.sleep(d)
            out += self.hs_byte(timeout).to_bytes(1, 'little')
        return bytes(out)

    def serve_handshake(self):
        """A command begins with the wake-up: the program drops DTR and raises
        it to read, and the machine answers the pair 06 0A (06 6E on a device
        network). Then the four command bytes with the CTS handshake."""
        net = self.port_type == 3
        if self.lines:
            wake = self.lines.wait_wake(self.wakes_seen, 0.5)
            if wake is None:
                return
            self.wakes_seen = wake
            # A wake-up starts a command afresh: what came before it (the rest
            # of a command the program gave up, bytes a busy computer's line
            # delivered late) is no part of this one.
            stale = self.line.waiting()
            if stale:
                self.line.flush_input()
                self.note('stale bytes dropped', count=stale)
            self.serve_command(net)
        else:
            self.serve_command(net)

    def serve_command(self, net):
        if self.lines:
            if self.take_fault('battery'):
                self.send(bytes([0x1F]))
                return
            if self.take_fault('nowake'):
                self.note('no wake-up')
                return
            self.send(bytes([ACK, 0x6E if net else 0x0A]))
            try:
                cmd = bytes(self.hs_byte(0.5 if i == 0 else 2.0) for i in range(4))
            except Silence:
                self.lines.set_cts(False)
                return
        else:
            try:
                first = self.line.read(1, 0.5)
                if not first:
                    return
                cmd = bytes(first) + bytes(self.hs_byte() for _ in range(3))
            except Silence:
                return
        network, node, channel, block = cmd
        write = bool(block & 0x80)
        b = block & 0x7F
        self.linked = False
        nak = self.take_fault('nak')
        if nak:
            v = nak.get('value', 0x19)
            self.counters['naks'] += 1
            self.note('nak', block=b, value=v)
            tail = b''
            if self.port_type in (2, 3) and v in (0x15, 0x17, 0x18, 0x19, 0x1A, 0x1B):
                tail = bytes(2)
            self.send(bytes([v]) + tail)
            return
        self.note('command', network=network, node=node, channel=channel, block=block)
        mem = self.mem
        if self.bus:
            mem = self.bus.memory(node, channel)
            if mem is None:  # the interface takes the command; no machine answers
                self.note('absent', node=node, channel=channel & 1)
                self.send(bytes([ACK]))
                return
        if b == 0x40 and net:
            code, info = self.bus.next_state(node, channel) if self.bus else (12, 0)
            self.note('state', node=node, channel=channel & 1, code=code)
            self.send(bytes([ACK, code, info]))
            return
        self.send(bytes([ACK]))
        start = time.monotonic()
        slow = self.port_type in (2, 3)
        if write:
            # A single device or network node takes a block in more than
            # 300 ms from its command on; its acknowledge follows at once.
            data = self.hs_bytes(257, spread=0.33 if slow else 0.0)
            ok = sum8(data[:256]) == data[256]
            # The single device has no group 8: it refuses such a block 24.
            refused = self.family == 'single' and b == 24 and data[192] == 8
            self.note('write', block=b, group=mem.group_of(b), ok=ok, node=node, network=network,
                      channel=channel & 1, refused=refused)
            if ok and not refused:
                self.store(b, data[:256], mem)
                self.counters['writes'] += 1
            if refused:
                self.send(bytes([0x15]))
                return
            self.send(bytes([ACK if ok else 0x15]))
            if self.port_type == 1:
                self.send(bytes([ACK]))
                self.linked = True
        else:
            self.note('read', block=b, group=mem.group_of(b), node=node, network=network,
                      channel=channel & 1)
            blk = mem.get(mem.group_of(b), b) or bytes(256)
            self.counters['reads'] += 1
            data = bytes(blk) + bytes([sum8(blk)])
            if slow:
                # These devices take longer than 300 ms for a block, with
                # short gaps between the bytes (never the 61 ms a byte may
                # take at most).
                self.send(data, checksum_at=256, gap=(16, 0.016))
            else:
                self.send(data, checksum_at=256)

    # -- type 4: Orbit --
    def serve_orbit(self):
        head = self.line.read(1, 0.5)
        if not head:
            return
        if head != b'V':
            self.note('stray byte', value=head[0])
            return
        rest = self.line.read_exact(5, 0.1)
        if rest[:3] != b'ORK':
            self.note('bad frame', bytes=(head + rest).hex())
            return
        req = head + rest
        code = (rest[3] << 8) | rest[4]
        if code & 0x8000:
            body = self.line.read_exact(259, 0.5)
            frame = req + body
            page = code & 0x7FFF
            ok = sum16(frame[:262]) == (frame[262] | frame[263] << 8) and frame[264] == 7
            self.note('write', page=page, ok=ok)
            if ok and page != 0x1DCF:
                self.mem.pages[page] = bytearray(frame[6:262])
                self.counters['writes'] += 1
            nak = self.take_fault('nak')
            last = 0 if page == 0x1DCF else ACK
            if nak:
                last = nak.get('value', 0x15)
            self.send(bytes([frame[262], frame[263], last]), checksum_at=0)
        else:
            self.note('read', page=code)
            blk = self.mem.page(code)
            self.counters['reads'] += 1
            s = sum16(req + blk)
            status = 7
            if self.take_fault('nak'):
                status = 0x15
            self.send(blk + bytes([s & 0xFF, s >> 8, status]), checksum_at=256)

    # -- types 5/6: Protocol 2 --
    def serve_pro2(self):
        b = self.line.read(1, 0.5)
        if not b:
            return
        if b != b'P':
            self.note('stray byte', value=b[0])
            return
        code = self.line.read_exact(3, 0.1)
        if code[0] != ord('R') or code[2] != ord('2'):
            self.note('bad frame', bytes=(b + code).hex())
            return
        kind = code[1]
        length = 265 if kind == ord('S') else 12
        frame = b + code + self.line.read_exact(length - 4, 0.5 + length * self.line.byte_time())
        if sum16(frame[:-3]) != (frame[-3] | frame[-2] << 8) or frame[-1] != ord(';'):
            self.note('bad sum', frame=frame[:12].hex())
            return
        time.sleep(0.002)
        name = frame[:4].decode('latin-1')
        if self.take_fault('lose'):
            self.note('lost answer', request=name)
            return
        if time.monotonic() < self.silent_until:
            self.note('lost answer', request=name)
            return
        ident = self.mem.get(0, 24)
        if name == 'PRU2':
            clock = struct.unpack_from('<I', ident, 184)[0]
            self.note('pru2')
            self.send(pro2_frame(b'PRU2', 12, struct.pack('<I', clock)), checksum_at=9)
        elif name == 'PRI2':
            n = frame[4]
            self.note('pri2', n=n)
            if n == 1:
                digits = [int(c) for c in '%04d' % (self.machine_number % 10000)]
                self.send(pro2_frame(b'P\x01', 12, b'\0' + bytes(digits)), checksum_at=9)
            else:
                can = self.port_type == 6
                fw = ident[183]
                payload = bytearray(7)
                if fw < 124:
                    payload[6] = 1 if can else 0
                else:
                    payload[5] = 1 if can else 0
                self.send(pro2_frame(b'P\x02', 12, bytes(payload)), checksum_at=9)
        elif name == 'PRE2':
            g, blk = frame[4], frame[5] & 0x7F
            self.note('read', group=g, block=blk)
            data = self.mem.get(g, blk) or bytes(256)
            self.counters['reads'] += 1
            gg = g
            if self.take_fault('wrongblock'):
                blk ^= 1
            self.send(pro2_frame(b'PRE2', 265, bytes([gg, blk]) + bytes(data)), checksum_at=262)
        elif name == 'PRS2':
            g, blk = frame[4], frame[5]
            nak = self.take_fault('nak')
            status = b'BOK'
            if nak:
                status = bytes([0, 0, nak.get('value', 1)])
            elif self.logging and blk & 0x7F != 24:
                status = bytes([0, 0, 5])
            else:
                self.mem.put(g, blk & 0x7F, frame[6:262])
                self.counters['writes'] += 1
            self.note('write', group=g, block=blk & 0x7F, status=status.hex())
            self.send(pro2_frame(b'PRS2', 12, bytes([g, blk]) + status), checksum_at=9)
        elif name == 'PRL2':
            if frame[4:6] == b'ON':
                self.note('log on')
                self.logging = True
                self.send(pro2_frame(b'PRL2LOGON', 12))
            else:
                self.note('log off')
                self.logging = False
                self.send(pro2_frame(b'PRL2LOGOF', 12))
        else:
            self.note('unknown', frame=frame.hex())

    def event_pump(self):
        """While logging, the machine sends a measurement frame now and then,
        so the link sees bytes; silence stops it."""
        while not self.stop:
            time.sleep(self.keepalive)
            if self.logging and time.monotonic() >= self.silent_until and not self.stream.running:
                ident = self.mem.get(0, 24)
                self.line.write(pro2_frame(b'M', 12, bytes([1, 0, 0, 0, ident[82] << 3, 0, 0, ident[115]])))

    # -- control --
    def control(self, req):
        cmd = req.get('cmd')
        if self.bus:
            reply = self.bus.control(req)
            if reply is not None:
                return reply
        if cmd and cmd.startswith('stream'):
            return self.stream.control(req)
        if cmd == 'ping':
            return {'ok': True, 'family': self.family, 'pty': self.line.name}
        if cmd == 'settings':
            self.line.attrs()
            return {'settings': self.line.settings, 'dropped': self.line.dropped}
        if cmd == 'log':
            with self.lock:
                return {'log': list(self.log)}
        if cmd == 'clear':
            with self.lock:
                self.log.clear()
                self.line.settings = self.line.settings[-1:]
            return {'ok': True}
        if cmd == 'get':
            if self.family == 'orbit' and 'page' in req:
                return {'data': self.mem.page(req['page']).hex()}
            blk = self.mem.get(req.get('group', 0), req['block'])
            return {'data': bytes(blk).hex() if blk is not None else None}
        if cmd == 'put':
            data = bytes.fromhex(req['data'])
            if self.family == 'orbit' and 'page' in req:
                self.mem.pages[req['page']] = bytearray(data)
            else:
                self.mem.put(req.get('group', 0), req['block'], data)
            return {'ok': True}
        if cmd == 'fault':
            kind = req['kind']
            if kind == 'silence':
                self.silent_until = time.monotonic() + req.get('ms', 3000) / 1000.0
            elif kind == 'clear':
                with self.lock:
                    self.faults.clear()
                self.silent_until = 0
            else:
                with self.lock:
                    self.faults.append(dict(req))
            return {'ok': True}
        if cmd == 'pulse':
            # The readiness for a byte of a command the program gave up.
            if not self.lines:
                return {'error': 'no modem lines'}
            return {'ok': self.lines.pulse_delivered(req.get('ms', 5000) / 1000.0)}
        if cmd == 'event':
            frame = bytearray(bytes.fromhex(req['frame']))
            self.line.write(seal(frame))
            return {'ok': True}
        if cmd == 'state':
            return {'logging': self.logging, 'counters': self.counters,
                    'dropped': self.line.dropped, 'dtr_drops': self.lines.dtr_drops if self.lines else None}
        if cmd == 'dump':
            # The blocks a long transfer wrote, in its order, into a file: a
            # machine's from block 0x20 + slot of the page on (slot 31 is
            # followed by slot 0 of the next page), an Orbit's pages from
            # 'page' on.
            page, slot, count = req.get('page', 0), req.get('slot', 0), req['count']
            with open(req['path'], 'wb') as f:
                for _ in range(count):
                    if self.family == 'orbit':
                        f.write(self.mem.page(page))
                        page += 1
                        continue
                    blk = self.mem.get(page, 0x20 + slot)
                    f.write(bytes(blk) if blk is not None else bytes(256))
                    slot += 1
                    if slot == 32:
                        slot, page = 0, page + 1
            return {'ok': True}
        if cmd == 'image':
            import z4image
            with open(req['path'], 'wb') as f:
                f.write(z4image.image_of(self.mem))
            return {'ok': True}
        if cmd == 'machine':
            import z4machines
            mem = z4machines.memory(self.family, req)
            with self.lock:
                self.mem = mem
            return {'ok': True, 'size': len(mem.image)}
        if cmd == 'pace':
            speed = float(req['speed'])
            if speed < 0:
                return {'error': 'speed must be 0 or more'}
            old, self.line.speed = self.line.speed, speed
            return {'ok': True, 'speed': old}
        if cmd == 'quit':
            self.stop = True
            return {'ok': True}
        return {'error': 'unknown command'}


def serve_control(dev, path):
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass
    srv = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    srv.bind(path)
    srv.listen(4)
    srv.settimeout(0.5)

    def client(conn):
        f = conn.makefile('rw')
        for line in f:
            try:
                reply = dev.control(json.loads(line))
            except Exception as e:
                reply = {'error': repr(e)}
            f.write(json.dumps(reply) + '\n')
            f.flush()
        conn.close()

    while not dev.stop:
        try:
            conn, _ = srv.accept()
        except socket.timeout:
            continue
        threading.Thread(target=client, args=(conn,), daemon=True).start()
    srv.close()
    os.unlink(path)


def serve_control_dir(dev, folder):
    """The same commands through files, for programs that cannot reach a
    Unix socket (a Wine test): req-NAME.json in, rep-NAME.json out."""
    os.makedirs(folder, exist_ok=True)
    while not dev.stop:
        for name in sorted(os.listdir(folder)):
            if not (name.startswith('req-') and name.endswith('.json')):
                continue
            path = os.path.join(folder, name)
            try:
                with open(path) as f:
                    req = json.load(f)
            except (OSError, ValueError):
                continue  # still being written
            os.unlink(path)
            try:
                reply = dev.control(req)
            except Exception as e:
                reply = {'error': repr(e)}
            out = os.path.join(folder, 'rep-' + name[4:])
            with open(out + '.tmp', 'w') as f:
                json.dump(reply, f)
            os.rename(out + '.tmp', out)
        time.sleep(0.01)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--device', choices=sorted(FAMILIES), required=True)
    ap.add_argument('--link', required=True, help='symlink to create for the pty')
    ap.add_argument('--control', required=True, help='Unix socket for tests')
    ap.add_argument('--control-dir', help='folder for file requests')
    ap.add_argument('--lines', help='symlink for the modem-line pty')
    ap.add_argument('--firmware', type=int)
    ap.add_argument('--bus', help='machines of a device network at node.channel,... (z4bus.py)')
    ap.add_argument('--parts', type=int, default=31, help='parts present per group')
    ap.add_argument('--banks', type=int, choices=(1, 16), default=1, help='16: extended addressing (z4banks.py)')
    ap.add_argument('--machine-number', type=int, default=4071)
    ap.add_argument('--keepalive', type=int, default=500, help='ms between events while logging')
    ap.add_argument('--speed', type=float, default=1.0,
                    help="times the line's rate (0: no pacing); the pace request changes it")
    ap.add_argument('--no-pacing', action='store_true', help='the same as --speed 0')
    ap.add_argument('--welding', action='store_true', help='part records for the welding stream (z4stream.py)')
    ap.add_argument('--realistic', action='store_true',
                    help='a machine with named parts, sane values and device texts (z4realistic.py)')
    ap.add_argument('--seed', type=int, default=1, help='of the realistic machine')
    ap.add_argument('--pidfile')
    args = ap.parse_args()
    dev = Device(args)
    if args.pidfile:
        with open(args.pidfile, 'w') as f:
            f.write('%d\n' % os.getpid())
    t = threading.Thread(target=serve_control, args=(dev, args.control), daemon=True)
    t.start()
    if args.control_dir:
        threading.Thread(target=serve_control_dir, args=(dev, args.control_dir), daemon=True).start()
    try:
        dev.run()
    except KeyboardInterrupt:
        pass
    dev.stop = True
    t.join(2)
    dev.line.close()


if __name__ == '__main__':
    main()

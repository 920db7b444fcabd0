#!/usr/bin/env python3
"""The machine simulator seen from the program's side of the pty: each
framing answered as the frame tables say, the line settings reported, the
faults injected, bytes at a wrong baud ignored."""
import json
import os
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SIM = os.path.join(HERE, '..', '..', 'tools', 'simulator', 'z4sim.py')


def sum16(b):
    return sum(b) & 0xFFFF


def seal(f):
    f = bytearray(f)
    s = sum16(f[:-3])
    f[-3], f[-2], f[-1] = s & 0xFF, s >> 8, ord(';')
    return bytes(f)


def frame(code, length, payload=b''):
    f = bytearray(length)
    f[:len(code)] = code
    f[len(code):len(code) + len(payload)] = payload
    return seal(f)


class Sim:
    def __init__(self, device, *extra, lines=False):
        self.dir = tempfile.mkdtemp(prefix='z4sim-')
        self.link = os.path.join(self.dir, 'tty')
        self.ctl = os.path.join(self.dir, 'ctl')
        self.lines_link = os.path.join(self.dir, 'lines') if lines else None
        cmd = [sys.executable, SIM, '--device', device, '--link', self.link, '--control', self.ctl]
        if lines:
            cmd += ['--lines', self.lines_link]
        self.proc = subprocess.Popen(cmd + list(extra), stdin=subprocess.DEVNULL)
        for _ in range(200):
            if os.path.exists(self.ctl) and os.path.exists(self.link):
                break
            time.sleep(0.02)
        # The socket file exists from bind() on, before the simulator listens.
        for _ in range(200):
            self.sock = socket.socket(socket.AF_UNIX)
            try:
                self.sock.connect(self.ctl)
                break
            except (ConnectionRefusedError, FileNotFoundError):
                self.sock.close()
                time.sleep(0.02)
        else:
            self.proc.kill()  # never leave a simulator running
            self.proc.wait()
            raise RuntimeError('the simulator did not start')
        self.f = self.sock.makefile('rw')
        self.fd = os.open(self.link, os.O_RDWR | os.O_NOCTTY)
        self.lines = os.open(self.lines_link, os.O_RDWR | os.O_NOCTTY) if lines else None
        if lines:
            tty.setraw(self.lines)

    def ask(self, **req):
        self.f.write(json.dumps(req) + '\n')
        self.f.flush()
        return json.loads(self.f.readline())

    def setline(self, baud, stop=2, bits=termios.CS8, rtscts=False):
        a = termios.tcgetattr(self.fd)
        tty.setraw(self.fd)
        a = termios.tcgetattr(self.fd)
        a[2] &= ~(termios.CSIZE | termios.CSTOPB | termios.PARENB | termios.CRTSCTS)
        a[2] |= bits | (termios.CSTOPB if stop == 2 else 0) | (termios.CRTSCTS if rtscts else 0)
        speed = getattr(termios, 'B%d' % baud)
        a[4] = a[5] = speed
        termios.tcsetattr(self.fd, termios.TCSANOW, a)

    def read(self, n, timeout=2.0):
        out = b''
        end = time.monotonic() + timeout
        import select
        while len(out) < n and time.monotonic() < end:
            r, _, _ = select.select([self.fd], [], [], end - time.monotonic())
            if r:
                out += os.read(self.fd, n - len(out))
        return out

    def write(self, b):
        os.write(self.fd, b)

    def close(self):
        try:
            self.ask(cmd='quit')
        except Exception:
            pass
        self.f.close()
        self.sock.close()
        os.close(self.fd)
        if self.lines is not None:
            os.close(self.lines)
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class UsbPort(unittest.TestCase):
    def setUp(self):
        self.sim = Sim('usb')
        self.sim.setline(38400)

    def tearDown(self):
        self.sim.close()

    def test_read_write_and_settings(self):
        s = self.sim
        s.write(bytes([0, 0, 0, 24]))
        ans = s.read(258)
        self.assertEqual(ans[0], 6)
        self.assertEqual(sum(ans[1:257]) & 0xFF, ans[257])
        self.assertEqual(ans[1 + 183], 150)
        data = bytes(range(256))
        s.write(bytes([0, 0, 0, 0x21 | 0x80]))
        self.assertEqual(s.read(1), b'\x06')
        s.write(data + bytes([sum(data) & 0xFF]))
        self.assertEqual(s.read(1), b'\x06')
        self.assertEqual(bytes.fromhex(s.ask(cmd='get', group=0, block=0x21)['data']), data)
        last = s.ask(cmd='settings')['settings'][-1]
        self.assertEqual((last['baud'], last['data_bits'], last['stop_bits'], last['parity']),
                         (38400, 8, 2, 'none'))

    def test_faults(self):
        s = self.sim
        s.ask(cmd='fault', kind='nak', value=0x15)
        s.write(bytes([0, 0, 0, 24]))
        self.assertEqual(s.read(1), b'\x15')
        s.ask(cmd='fault', kind='badsum')
        s.write(bytes([0, 0, 0, 24]))
        ans = s.read(258)
        self.assertNotEqual(sum(ans[1:257]) & 0xFF, ans[257])
        s.ask(cmd='fault', kind='lose')
        s.write(bytes([0, 0, 0, 24]))
        self.assertEqual(s.read(1, 0.4), b'')

    def test_wrong_baud_is_ignored(self):
        s = self.sim
        s.setline(9600)
        s.write(bytes([0, 0, 0, 24]))
        self.assertEqual(s.read(1, 0.4), b'')
        self.assertGreaterEqual(s.ask(cmd='state')['dropped'], 4)

    def test_pacing(self):
        s = self.sim
        t = time.monotonic()
        s.write(bytes([0, 0, 0, 24]))
        self.assertEqual(len(s.read(258)), 258)
        # 262 bytes on the wire at 38400 8N2 take about 75 ms.
        self.assertGreater(time.monotonic() - t, 0.07)

    def test_pace_switched_while_running(self):
        s = self.sim

        def block_read():
            t = time.monotonic()
            s.write(bytes([0, 0, 0, 24]))
            self.assertEqual(len(s.read(258)), 258)
            return time.monotonic() - t

        self.assertEqual(s.ask(cmd='pace', speed=10), {'ok': True, 'speed': 1.0})
        # The answer may come no sooner than a tenth of its wire time.
        self.assertGreater(block_read(), 0.007)
        self.assertEqual(s.ask(cmd='pace', speed=1)['speed'], 10.0)
        self.assertGreater(block_read(), 0.07)
        self.assertIn('error', s.ask(cmd='pace', speed=-1))


class UsbPortUnpaced(unittest.TestCase):
    """--speed 0: the answers come as fast as the pty takes them, in one
    burst, and stay what the paced line sends."""

    def test_unpaced_answer_is_the_paced_one(self):
        answers = []
        for speed in ('0', '1'):
            sim = Sim('usb', '--speed', speed)
            try:
                sim.setline(38400)
                sim.write(bytes([0, 0, 0, 24]))
                answers.append(sim.read(258))
                self.assertEqual(sim.ask(cmd='pace', speed=1)['speed'], float(speed))
            finally:
                sim.close()
        self.assertEqual(len(answers[0]), 258)
        self.assertEqual(answers[0], answers[1])


class Orbit(unittest.TestCase):
    def setUp(self):
        self.sim = Sim('orbit')
        self.sim.setline(115200)

    def tearDown(self):
        self.sim.close()

    def test_pages(self):
        s = self.sim
        req = b'VORK\x1d\xd0'
        s.write(req)
        ans = s.read(259)
        self.assertEqual(len(ans), 259)
        self.assertEqual(sum16(req + ans[:256]), ans[256] | ans[257] << 8)
        self.assertEqual(ans[258], 7)
        data = bytes([0x5A]) * 256
        f = bytearray(b'VORK\x80\x10' + data + b'\0\0\x07')
        s16 = sum16(f[:262])
        f[262], f[263] = s16 & 0xFF, s16 >> 8
        s.write(bytes(f))
        self.assertEqual(s.read(3), bytes([f[262], f[263], 6]))
        self.assertEqual(bytes.fromhex(s.ask(cmd='get', page=0x10)['data']), data)
        # The probe page answers 0 as its last byte.
        f[4], f[5] = 0x9D, 0xCF
        s16 = sum16(f[:262])
        f[262], f[263] = s16 & 0xFF, s16 >> 8
        s.write(bytes(f))
        self.assertEqual(s.read(3), bytes([f[262], f[263], 0]))


class Protocol2(unittest.TestCase):
    def setUp(self):
        self.sim = Sim('pro2log', '--keepalive', '300')
        self.sim.setline(9600, rtscts=True)

    def tearDown(self):
        self.sim.close()

    def test_exchanges_and_logging(self):
        s = self.sim
        s.ask(cmd='fault', kind='stray', bytes='1122')
        s.write(frame(b'PRU2', 12))
        ans = s.read(14)
        self.assertEqual(ans[:2], b'\x11\x22')
        self.assertEqual(ans[2:6], b'PRU2')
        self.assertEqual(seal(ans[2:]), ans[2:])
        s.write(frame(b'PRI2', 12, b'\x01'))
        ans = s.read(12)
        self.assertEqual(ans[:2], b'P\x01')
        self.assertEqual(list(ans[3:7]), [4, 0, 7, 1])
        s.write(frame(b'PRI2', 12, b'\x02'))
        ans = s.read(12)
        self.assertEqual(ans[7] & 1, 1)  # firmware 150 can log: byte 7 bit 0
        s.write(frame(b'PRE2', 12, b'\x01\x21'))
        ans = s.read(265)
        self.assertEqual(ans[:6], b'PRE2\x01\x21')
        self.assertEqual(seal(ans), ans)
        self.assertEqual(ans[6:262].hex(), s.ask(cmd='get', group=1, block=0x21)['data'])
        data = bytes([7]) * 256
        s.write(frame(b'PRS2', 265, b'\x02\xa2' + data))
        self.assertEqual(s.read(12)[:9], b'PRS2\x02\xa2BOK')
        s.ask(cmd='fault', kind='nak', value=5)
        s.write(frame(b'PRS2', 265, b'\x02\xa2' + data))
        self.assertEqual(s.read(12)[8], 5)
        s.write(frame(b'PRL2ON', 12, b'\0\x1c\0'))
        self.assertEqual(s.read(12)[:9], b'PRL2LOGON')
        s.ask(cmd='event', frame=frame(b'L', 12, b'\x23\x00\x02\x00').hex())
        got = s.read(24, 1.5)
        self.assertIn(b'L\x23', got)
        s.ask(cmd='fault', kind='silence', ms=1200)
        time.sleep(0.5)
        termios.tcflush(s.fd, termios.TCIFLUSH)
        self.assertEqual(s.read(1, 0.5), b'')
        time.sleep(0.5)  # the silence is over: the machine answers again
        s.write(frame(b'PRL2LOGOF', 12))
        got = s.read(120, 1.0)
        self.assertIn(b'PRL2LOGOF', got)
        self.assertFalse(s.ask(cmd='state')['logging'])

    def test_line_settings_seen(self):
        st = self.sim.ask(cmd='settings')['settings'][-1]
        self.assertEqual((st['baud'], st['stop_bits'], st['rtscts']), (9600, 2, True))


class Handshake(unittest.TestCase):
    """The single device behind modem lines: wake-up on a DTR drop, CTS per
    byte, and a block read that takes more than 300 ms."""

    def setUp(self):
        self.sim = Sim('single', lines=True)
        self.sim.setline(38400)

    def tearDown(self):
        self.sim.close()

    def test_read_block(self):
        s = self.sim
        t = time.monotonic()
        os.write(s.lines, b'Dd')
        self.assertEqual(s.read(2), b'\x06\x0a')
        for b in (0, 0, 0, 24):
            s.write(bytes([b]))
            time.sleep(0.003)
        self.assertEqual(s.read(1), b'\x06')
        blk = s.read(257)
        self.assertEqual(sum(blk[:256]) & 0xFF, blk[256])
        self.assertGreater(time.monotonic() - t, 0.3)
        cts = os.read(s.lines, 64)
        self.assertIn(b'C', cts)
        self.assertIn(b'c', cts)

    def test_a_wake_up_drops_what_came_before_it(self):
        """The rest of a command the program gave up does not shift the next."""
        s = self.sim
        s.write(b'\x00\x05')
        time.sleep(0.05)
        os.write(s.lines, b'Dd')
        self.assertEqual(s.read(2), b'\x06\x0a')
        for b in (0, 0, 0, 24):
            s.write(bytes([b]))
            time.sleep(0.003)
        self.assertEqual(s.read(1), b'\x06')
        blk = s.read(257)
        self.assertEqual(blk[:256].hex(), s.ask(cmd='get', group=0, block=24)['data'])
        dropped = [e for e in s.ask(cmd='log')['log'] if e['what'] == 'stale bytes dropped']
        self.assertEqual([e['count'] for e in dropped], [2])

    def test_nak_with_trailer(self):
        s = self.sim
        s.ask(cmd='fault', kind='nak', value=0x19)
        os.write(s.lines, b'Dd')
        self.assertEqual(s.read(2), b'\x06\x0a')
        for b in (0, 0, 0, 24):
            s.write(bytes([b]))
        self.assertEqual(s.read(3), b'\x19\x00\x00')


if __name__ == '__main__':
    unittest.main()

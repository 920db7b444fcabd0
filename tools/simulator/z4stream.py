"""A scripted welding stream for the simulator's Protocol 2 logging mode.

While the program has the machine in logging mode, a test has it weld a
plan of parts, each with seams, measured samples and alarms, sent as the
machine's 12-byte event frames:
  'L' event: part | group << 5, program | bank << 4, type, info, u32 time
      (type 2 seam starts, 3 process running, 5 seam ends with info 1 on
      the part's last seam, 6 the machine shows alarm `info`)
  'F' alarm flags: part | group << 5, program | bank << 4, u16 flag word,
      u32 time
  'M' sample: the 8 sample bytes; bytes 0..3 (channel values) hold the
      stream's sample counter, byte 4 the part << 3 | 1, byte 7 the group
The machine's time of 'L' and 'F' frames grows by one second a frame, so a
reader can tell the order of the records from their times.

Control requests (beside those of z4sim.py):
  {"cmd": "stream", "plan": [PART, ...], "count": n, "paced": bool}
      PART: {"group": g, "part": p, "program": k, "seams": s, "samples": m,
             "process": bool, "alarm": flag word, "shows": alarm number}
      weld the plan n times, at the line's rate (paced) or as fast as the
      line takes the bytes; answered at once
  {"cmd": "stream-tally"} -> {"running": bool, "tally": {kind: frames},
      "first_sample": counter of the first sample, "seconds": duration}
  {"cmd": "stream-stop"}

With --welding the simulator's part records suit the stream: none ends
its part by itself (byte 15), none names another part (byte 123 bit 5),
and their sample interval (byte 160) is 5, but 0 in group 3.
"""
import struct
import threading
import time

FRAME = 12
KINDS = ('part', 'seam_start', 'seam_end', 'process', 'sample', 'alarm', 'shows', 'frames')


def weldable(mem, groups=4, parts=31):
    """Part records as the stream needs them (see the module text)."""
    for g in range(groups):
        for n in range(1, parts + 1):
            rec = mem.get(g, 0x20 + n)
            if rec is None:
                continue
            rec = bytearray(rec)
            rec[15] = 0
            rec[123] &= ~0x20
            rec[0] = min(rec[0], 250)
            rec[160] = 0 if g == 3 else 5
            mem.put(g, 0x20 + n, rec)


class Stream:
    def __init__(self, dev, seal):
        self.dev = dev
        self.seal = seal
        self.lock = threading.Lock()
        self.thread = None
        self.running = False
        self.stop = False
        self.tally = dict.fromkeys(KINDS, 0)
        self.sample = 0
        self.first_sample = 0
        self.clock = 0
        self.seconds = 0.0

    def control(self, req):
        cmd = req.get('cmd')
        if cmd == 'stream':
            return self.start(req.get('plan') or [], int(req.get('count', 1)), bool(req.get('paced')))
        if cmd == 'stream-tally':
            with self.lock:
                return {'running': self.running, 'tally': dict(self.tally),
                        'first_sample': self.first_sample, 'seconds': self.seconds}
        if cmd == 'stream-stop':
            self.stop = True
            if self.thread:
                self.thread.join(10)
            return {'ok': True}
        return None

    def start(self, plan, count, paced):
        if self.running:
            return {'error': 'a stream runs'}
        for p in plan:
            if not (0 <= p.get('group', 0) < 4 and 1 <= p.get('part', 1) < 32):
                return {'error': 'no such part: %r' % p}
        with self.lock:
            self.tally = dict.fromkeys(KINDS, 0)
            self.first_sample = self.sample + 1
            self.seconds = 0.0
        if not self.clock:
            ident = self.dev.mem.get(0, 24)
            self.clock = struct.unpack_from('<I', ident, 184)[0] + 1
        self.stop = False
        self.running = True
        self.thread = threading.Thread(target=self.run, args=(plan, count, paced), daemon=True)
        self.thread.start()
        return {'ok': True}

    def send(self, frame, kind, paced):
        f = bytearray(FRAME)
        f[:len(frame)] = frame
        data = self.seal(f)
        if paced:
            time.sleep(FRAME * self.dev.line.byte_time())
        self.dev.line.write(data)
        with self.lock:
            self.tally[kind] += 1
            self.tally['frames'] += 1

    def event(self, pg, prog, kind_byte, a, b, tally, paced):
        self.clock += 1
        self.send(bytes([kind_byte, pg, prog, a, b]) + struct.pack('<I', self.clock), tally, paced)

    def run(self, plan, count, paced):
        begun = time.monotonic()
        try:
            for _ in range(count):
                for p in plan:
                    if self.stop:
                        return
                    self.weld(p, paced)
        except Exception as e:  # the test sees it in the log and the tally
            self.dev.note('stream error', text=repr(e))
        finally:
            with self.lock:
                self.seconds = time.monotonic() - begun
            self.running = False

    def weld(self, p, paced):
        g, n = p.get('group', 0), p.get('part', 1)
        pg = n | g << 5
        prog = p.get('program', 1) & 7
        seams = max(1, p.get('seams', 1))
        # The machine's own current part, as its keep-alive frames report it.
        ident = self.dev.mem.get(0, 24)
        ident[82], ident[115] = n, g
        for s in range(seams):
            last = s == seams - 1
            self.event(pg, prog, ord('L'), 2, 0, 'seam_start', paced)
            if p.get('process'):
                self.event(pg, prog, ord('L'), 3, 0, 'process', paced)
            for _ in range(p.get('samples', 0)):
                self.sample = (self.sample + 1) & 0xFFFFFFFF
                self.send(b'M' + struct.pack('<I', self.sample) + bytes([n << 3 | 1, 0, 0, g]), 'sample', paced)
            if s == 0 and p.get('alarm'):
                w = p['alarm'] & 0xFFFF
                self.event(pg, prog, ord('F'), w & 0xFF, w >> 8, 'alarm', paced)
            if s == 0 and p.get('shows'):
                self.event(pg, prog, ord('L'), 6, p['shows'] & 0xFF, 'shows', paced)
            self.event(pg, prog, ord('L'), 5, 1 if last else 0, 'seam_end', paced)
        with self.lock:
            self.tally['part'] += 1

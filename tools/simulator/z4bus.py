"""A device network of several machines for the simulator (--bus).

Each machine sits at one bus address (node, channel 0/1) with its own
memory; the network interface takes every command, and an address without a
machine (or one that vanished) then stays silent. A machine answers the
state query (block 0x40) with its scripted state records, one per query,
and with 12 (nothing new) when none is left.

Control requests (beside those of z4sim.py; node and channel name the
machine):
  {"cmd": "get"/"put", "node": n, "channel": c, "group": g, "block": b, ...}
  {"cmd": "states", "node": n, "channel": c, "codes": [[code, info], ...]}
  {"cmd": "vanish", "node": n, "channel": c} / {"cmd": "return", ...}
  {"cmd": "bus"}                      -> the addresses with a machine
"""
import re


def parse_addresses(text):
    """'3.0,9.0,9.1' (or with '+') -> [(3, 0), (9, 0), (9, 1)]; a bare node
    means channel 0."""
    out = []
    for item in re.split('[,+]', text):
        item = item.strip()
        if not item:
            continue
        node, _, channel = item.partition('.')
        out.append((int(node), int(channel or 0) & 1))
    return out


class Bus:
    def __init__(self, text, memory_class, firmware, parts):
        self.machines = {}
        self.states = {}
        self.gone = set()
        for node, channel in parse_addresses(text):
            mem = memory_class('network', firmware, parts, seed=node * 2 + channel + 1)
            for g in range(4):
                head = mem.blocks[(g, 0x20)]
                head[4:7] = bytes([1, node, 0x80 | channel])
                head[128] = 0
                head[129:159] = ('Node %d.%d' % (node, channel)).ljust(30).encode()
            self.machines[(node, channel)] = mem
            self.states[(node, channel)] = []

    def memory(self, node, channel):
        key = (node, channel & 1)
        if key in self.gone:
            return None
        return self.machines.get(key)

    def next_state(self, node, channel):
        queue = self.states.get((node, channel & 1), [])
        return tuple(queue.pop(0)) if queue else (12, 0)

    def control(self, req):
        """The reply to a bus request, or None for the device's own requests."""
        cmd = req.get('cmd')
        if cmd == 'bus':
            return {'machines': ['%d.%d' % k for k in sorted(self.machines) if k not in self.gone]}
        if 'node' not in req:
            return None
        key = (req['node'], req.get('channel', 0) & 1)
        mem = self.machines.get(key)
        if mem is None:
            return {'error': 'no machine at %d.%d' % key}
        if cmd == 'get':
            blk = mem.get(req.get('group', 0), req['block'])
            return {'data': bytes(blk).hex() if blk is not None else None}
        if cmd == 'put':
            mem.put(req.get('group', 0), req['block'], bytes.fromhex(req['data']))
            return {'ok': True}
        if cmd == 'states':
            self.states[key] = [list(c) for c in req['codes']]
            return {'ok': True}
        if cmd == 'vanish':
            self.gone.add(key)
            return {'ok': True}
        if cmd == 'return':
            self.gone.discard(key)
            return {'ok': True}
        return None

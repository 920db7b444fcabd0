#!/usr/bin/env python3
"""Another whole machine for a running simulator: the control request

  {"cmd": "machine", "banks": 1|16, "firmware": N, "model": N, "seed": N,
   "stamp": N, "parts": N}

replaces the simulator's memory with the one z4image.machine() builds (the
settings pages with their texts, the network identity, the firmware byte and
model number), 16 banks with the extended addressing of z4banks. Tests read
one machine after another through the line without restarting the
simulator. The reply carries the new memory's image size for a check."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import z4banks  # noqa: E402
import z4image  # noqa: E402


def memory(family, req):
    args = dict(firmware=int(req.get('firmware', 0)), parts=int(req.get('parts', 31)),
                seed=int(req.get('seed', 1)), stamp=int(req.get('stamp', 2042)))
    if req.get('model') is not None:
        args['model'] = int(req['model'])
    if int(req.get('banks', 1)) == 16:
        return z4banks.sixteen_bank_memory(family, **args)
    mem = z4image.machine(banks=1, **args)
    mem.family = family
    return mem

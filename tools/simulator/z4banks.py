#!/usr/bin/env python3
"""A machine with extended addressing (identification byte 150 bit 1): 16
banks of four pages. The program selects a part block's page with the page
byte 64 + 4 * bank + page, which the selection writes into byte 192 of the
identification block; the simulator's memory then answers from that bank.
The banks are filled as z4image.machine() fills them."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import z4image  # noqa: E402

FIRST = 64  # page byte of bank 0, page 0


def sixteen_bank_memory(family, firmware, parts, seed=1, **machine):
    """machine: further arguments of z4image.machine() (model, stamp, ...)."""
    mem = z4image.machine(banks=16, firmware=firmware, parts=parts, seed=seed, **machine)
    mem.family = family
    plain_get, plain_put = mem.get, mem.put

    def bank_page(group, block):
        if FIRST <= group < FIRST + 64 and 0x20 <= block <= 0x3F:
            return divmod(group - FIRST, 4)
        return None

    def get(group, block):
        at = bank_page(group, block)
        if at is None:
            return plain_get(group, block)
        bank, page = at
        if bank == 0:
            return plain_get(page, block)
        return mem.extra_banks.get((bank, page, block - 0x20))

    def put(group, block, data):
        at = bank_page(group, block)
        if at is None:
            return plain_put(group, block, data)
        bank, page = at
        if bank == 0:
            return plain_put(page, block, data)
        mem.extra_banks[(bank, page, block - 0x20)] = bytearray(data)

    mem.get, mem.put = get, put
    return mem

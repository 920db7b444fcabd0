#!/usr/bin/env python3
"""Reads a single-part export as the checked data file it is: 256 bytes of
record, then the trailer (u32 tag 2, u32 length 256, u32 byte sum)."""
import struct
import sys

data = open(sys.argv[1], "rb").read()
assert len(data) == 256 + 12, f"size {len(data)}"
tag, length, total = struct.unpack("<III", data[256:])
assert tag == 2, f"tag {tag}"
assert length == 256, f"length {length}"
assert total == sum(data[:256]) & 0xFFFFFFFF, f"sum {total:#x}"
assert data[14] == 0, "not the process-0 part written by the test"
assert data[176:196].rstrip(b" ") == b"Part one", data[176:196]
print("part file ok")

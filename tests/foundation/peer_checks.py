#!/usr/bin/env python3
"""Independent checks of files the foundation tests wrote under Wine.

checked/: every checked data file is read with Python's own struct reader:
          data, then u32 tag, u32 length, u32 byte sum (little-endian).
md5/:     md5sum -c on the digests the program computed.
"""
import os
import struct
import subprocess
import sys


def check_checked(folder):
    manifest = os.path.join(folder, "manifest.txt")
    lines = open(manifest).read().split("\n")
    entries = [l.split() for l in lines if l.strip()]
    assert entries, "no checked files listed"
    for name, tag, size in entries:
        tag, size = int(tag), int(size)
        raw = open(os.path.join(folder, name), "rb").read()
        if tag < 0:
            assert len(raw) == size, f"{name}: plain file has {len(raw)} bytes, not {size}"
            continue
        assert len(raw) == size + 12, f"{name}: {len(raw)} bytes, expected {size + 12}"
        data, trailer = raw[:-12], raw[-12:]
        t, n, s = struct.unpack("<III", trailer)
        assert t == tag, f"{name}: tag {t}, expected {tag}"
        assert n == len(data), f"{name}: length {n}, data {len(data)}"
        assert s == sum(data) % (1 << 32), f"{name}: byte sum {s:#x} wrong"
        if tag == 3:
            (inner,) = struct.unpack_from("<I", data)
            assert inner == n - 4, f"{name}: variable block length {inner}, expected {n - 4}"
    print(f"checked files: {len(entries)} files read by the Python reader")


def check_md5(folder):
    result = subprocess.run(["md5sum", "-c", "--strict", "MD5SUMS"], cwd=folder,
                            capture_output=True, text=True)
    sys.stdout.write(result.stdout)
    sys.stderr.write(result.stderr)
    assert result.returncode == 0, "md5sum disagrees with the program's digests"
    count = len([l for l in open(os.path.join(folder, "MD5SUMS")) if l.strip()])
    assert count > 0, "no MD5 samples written"


def main():
    root = sys.argv[1]
    check_checked(os.path.join(root, "checked"))
    check_md5(os.path.join(root, "md5"))
    print("peer checks passed")


if __name__ == "__main__":
    main()

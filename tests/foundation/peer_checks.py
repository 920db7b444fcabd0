#!/usr/bin/env python3
"""Independent checks of files the foundation tests wrote under Wine.

checked/: every checked data file is read with Python's own struct reader:
          data, then u32 tag, u32 length, u32 byte sum (little-endian).
md5/:     md5sum -c on the digests the program computed.
log/:     the activity protocol written from several threads: every line
          whole, the .NDX index (covered length, line offsets) matches.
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


def check_log(folder):
    data = open(os.path.join(folder, "Z4Tool.Log"), "rb").read()
    index = open(os.path.join(folder, "Z4Tool.Log.NDX"), "rb").read()
    threads, each = map(int, open(os.path.join(folder, "expected.txt")).read().split())
    assert len(index) >= 8 and (len(index) - 8) % 4 == 0, f"index length {len(index)}"
    covered, reserved = struct.unpack_from("<II", index)
    assert covered == len(data), f"index covers {covered} bytes, data has {len(data)}"
    assert reserved == 0, "reserved word not 0"
    offsets = list(struct.unpack_from(f"<{(len(index) - 8) // 4}I", index, 8))
    assert data.endswith(b"\r\n"), "last line not ended"
    lines = data.split(b"\r\n")[:-1]
    starts, at = [], 0
    for line in lines:
        starts.append(at)
        at += len(line) + 2
    assert offsets == starts, "index offsets are not the line starts"
    seen = set()
    for line in lines:
        fields = line.decode("latin-1").split("\t")
        assert len(fields) == 5, f"line not whole: {line!r}"
        assert fields[3] in ("[INIT]", "[MSG]"), f"type field {fields[3]!r}"
        seen.add(fields[4])
    want = {f"worker {t} line {i}" for t in range(threads) for i in range(each)}
    missing = want - seen
    assert not missing, f"{len(missing)} entries missing, e.g. {sorted(missing)[:3]}"
    assert len(lines) == 1 + threads * each, f"{len(lines)} lines"
    print(f"activity protocol: {len(lines)} whole lines, index matches")


def main():
    root = sys.argv[1]
    check_checked(os.path.join(root, "checked"))
    check_md5(os.path.join(root, "md5"))
    check_log(os.path.join(root, "log"))
    print("peer checks passed")


if __name__ == "__main__":
    main()

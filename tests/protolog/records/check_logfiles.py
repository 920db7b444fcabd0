#!/usr/bin/env python3
"""The independent side of the log file tests.
    check_logfiles.py write DIR   files for the program to read
    check_logfiles.py check DIR   reads the files the program wrote"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools", "protolog"))
import pro2log  # noqa: E402


def write(d):
    os.makedirs(d, exist_ok=True)
    old = pro2log.header_bytes("Z4TOOLOG", "2.1.0.0", "PYTHON Z4", b"PN-000000000042", com=9)
    old += pro2log.record_bytes(1000, 8, code=201, com=9)
    old += pro2log.record_bytes(2000, 2, groupbank=5, part=3, info=1, com=9)
    old += pro2log.record_bytes(3000, 1, groupbank=5, part=3, com=9, flags=7,
                                part_record=b"\x10" * 256,
                                samples=[bytes([i, 0, 0, 0, 3 << 3, 0, 0, 1]) for i in range(5)])
    old += pro2log.record_bytes(4000, 5, groupbank=5, part=3, info=1, com=9)
    open(os.path.join(d, "python_old.log"), "wb").write(old)
    cut = pro2log.header_bytes("PRO2LOG3", "3.2.0.0", "CUT", com=1, plc=b"\0" * 2047 + b"\xee")
    cut += pro2log.record_bytes(1, 3, com=1)
    cut += pro2log.record_bytes(2, 1, com=1, samples=[b"\1" * 8] * 4)[:-3]
    open(os.path.join(d, "python_cut.log"), "wb").write(cut)


def check(d):
    for name, magic, size in (("written_plc.log", "PRO2LOG3", 2126),
                              ("written_plain.log", "Z4PR2LOG", 78)):
        header, records, cut = pro2log.read_file(os.path.join(d, name))
        assert header["magic"] == magic and header["size"] == size, header
        assert header["version"] == "3.2.0.0", header
        assert header["device"] == "WELDER 12", header
        assert header["com"] == 5 and header["serial"] == 4711, header
        assert header["firmware"] == 631 and header["part_time"] == 133500000000000000, header
        assert header["part_number"] == b"012345678901234", header
        if size == 2126:
            assert header["plc"][:20] == b"01234567890123456789" and not any(header["plc"][20:])
        assert not cut
        assert [r["kind"] for r in records] == [2, 1, 5], records
        assert [r["time"] for r in records] == [100, 200, 300]
        for r in records:
            assert (r["groupbank"], r["part"], r["com"]) == (9, 17, 3), r
        v = records[1]
        assert v["flags"] == 0x1234 and v["part_record"][0] == 9
        assert [s[0] for s in v["samples"]] == [1, 2, 3]
    print("log files ok:", d)


if __name__ == "__main__":
    {"write": write, "check": check}[sys.argv[1]](sys.argv[2])

#!/usr/bin/env python3
"""Log files for the log file window tests, written from the record tables.
    logwnd_files.py DIR"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools", "protolog"))
import pro2log  # noqa: E402

# 2026-03-07 09:05:04 UTC as FILETIME, and one second.
T0 = 134173479040000000
S = 10000000


def part_record(name):
    rec = bytearray(256)
    rec[176:176 + len(name)] = name
    return bytes(rec)


def every_kind():
    out = pro2log.header_bytes("PRO2LOG3", "3.2.0.0", "Z4-CELL 3", b"PN-000000000042", com=4,
                               serial=4711, firmware=605, part_time=T0)
    out += pro2log.record_bytes(T0, 8, code=201, com=4)
    out += pro2log.record_bytes(T0 + S, 2, groupbank=5, part=3, program=2, com=4)
    out += pro2log.record_bytes(T0 + 2 * S, 1, groupbank=5, part=3, com=4, flags=0x0305,
                                part_record=part_record(b"PART ONE"),
                                samples=[bytes([i, 0, 0, 0, 3 << 3, 0, 0, 1]) for i in range(100)])
    out += pro2log.record_bytes(T0 + 3 * S, 6, groupbank=5, part=3, program=2, code=10, com=4)
    out += pro2log.record_bytes(T0 + 4 * S, 7, groupbank=5, part=3, program=2, code=41, com=4)
    out += pro2log.record_bytes(T0 + 5 * S, 5, groupbank=5, part=3, program=2, com=4)
    out += pro2log.record_bytes(T0 + 6 * S, 99, com=4)
    out += pro2log.record_bytes(0, 2, groupbank=5, part=3, com=4)
    return out


def main(d):
    os.makedirs(d, exist_ok=True)
    files = {
        "every_kind.log": every_kind(),
        "header_only.log": pro2log.header_bytes("Z4PR2LOG", "3.2.0.0", "GROWING", com=2),
        # What a writer adds to header_only.log: two whole records, then a
        # record of measured values that the test writes in two halves.
        "grow_records.bin": pro2log.record_bytes(T0, 2, groupbank=1, part=2, program=1, com=2)
        + pro2log.record_bytes(T0 + S, 5, groupbank=1, part=2, program=1, com=2),
        "grow_values.bin": pro2log.record_bytes(T0 + 2 * S, 1, groupbank=1, part=2, com=2, flags=5,
                                                part_record=part_record(b"SECOND"),
                                                samples=[b"\1" * 8] * 3),
        "not_a_log.txt": b"just some text, no log file\r\n",
    }
    for name, data in files.items():
        with open(os.path.join(d, name), "wb") as f:
            f.write(data)
    # Checked by the reader before the window sees them.
    header, records, cut = pro2log.read_file(os.path.join(d, "every_kind.log"))
    assert header["magic"] == "PRO2LOG3" and not cut and len(records) == 8, (header, records)
    assert len(records[2]["samples"]) == 100
    print("log window files:", d)


if __name__ == "__main__":
    main(sys.argv[1])

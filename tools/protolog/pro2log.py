#!/usr/bin/env python3
"""Protocol log files, read and written from their byte tables alone.

A file is a header (by its 8-byte magic: "PRO2LOG3" 2126 bytes, "Z4PR2LOG"
78, "Z4TOOLOG" 64), then 16-byte records to the end of the file; a record
of kind 1 is followed by a 272-byte measurement block and count x 8 sample
bytes. Little-endian throughout, times are FILETIME values.

    pro2log.py dump FILE...      prints headers and records
"""
import struct
import sys

HEADER_SIZES = {b"PRO2LOG3": 2126, b"Z4PR2LOG": 78, b"Z4TOOLOG": 64}
RECORD = struct.Struct("<QBBBBBBBB")  # time kind groupbank part program code info reserved com
BLOCK = struct.Struct("<IH10s256s")  # count flags reserved record
SAMPLE_SIZE = 8


class Cut(Exception):
    pass


def _text(raw):
    return raw.split(b"\0", 1)[0].decode("latin-1")


def parse_header(data):
    """The header fields as a dict, or None when the data is no log file."""
    magic = bytes(data[:8])
    size = HEADER_SIZES.get(magic)
    if size is None or len(data) < size:
        return None
    h = {
        "magic": magic.decode("ascii"),
        "size": size,
        "version": _text(data[8:16]),
        "device": _text(data[16:48]),
        "part_number": bytes(data[48:63]),
        "com": data[63],
        "serial": 0,
        "firmware": 0,
        "part_time": 0,
        "plc": b"",
    }
    if size >= 78:
        h["serial"], h["firmware"], h["part_time"] = struct.unpack_from("<IHQ", data, 64)
    if size == 2126:
        h["plc"] = bytes(data[78:2126])
    return h


def parse_records(data, offset):
    """(records, cut): each record a dict; kind-1 records carry block and samples."""
    out = []
    pos = offset
    while pos < len(data):
        if len(data) - pos < RECORD.size:
            return out, True
        t, kind, gb, part, prog, code, info, res, com = RECORD.unpack_from(data, pos)
        pos += RECORD.size
        rec = {"time": t, "kind": kind, "groupbank": gb, "part": part, "program": prog,
               "code": code, "info": info, "reserved": res, "com": com}
        if kind == 1:
            if len(data) - pos < BLOCK.size:
                return out, True
            count, flags, _, record = BLOCK.unpack_from(data, pos)
            pos += BLOCK.size
            if len(data) - pos < count * SAMPLE_SIZE:
                return out, True
            rec["flags"] = flags
            rec["part_record"] = record
            rec["samples"] = [bytes(data[pos + i * 8: pos + i * 8 + 8]) for i in range(count)]
            pos += count * SAMPLE_SIZE
        out.append(rec)
    return out, False


def read_file(path):
    data = open(path, "rb").read()
    header = parse_header(data)
    if header is None:
        raise ValueError("%s: no protocol log file" % path)
    records, cut = parse_records(data, header["size"])
    return header, records, cut


def header_bytes(magic, version="", device="", part_number=b"", com=0, serial=0,
                 firmware=0, part_time=0, plc=b""):
    magic = magic.encode("ascii") if isinstance(magic, str) else magic
    size = HEADER_SIZES[magic]
    b = bytearray(2126)
    b[0:8] = magic
    b[8:16] = version.encode("latin-1")[:7].ljust(8, b"\0")
    b[16:48] = device.encode("latin-1")[:31].ljust(32, b"\0")
    b[48:63] = part_number[:15].ljust(15, b"\0")
    b[63] = com
    struct.pack_into("<IHQ", b, 64, serial, firmware, part_time)
    b[78:2126] = plc[:2048].ljust(2048, b"\0")
    return bytes(b[:size])


def record_bytes(time, kind, groupbank=0, part=0, program=0, code=0, info=0, com=0,
                 flags=0, part_record=b"", samples=()):
    out = RECORD.pack(time, kind, groupbank, part, program, code, info, 0, com)
    if kind == 1:
        out += BLOCK.pack(len(samples), flags, b"", part_record.ljust(256, b"\0"))
        out += b"".join(samples)
    return out


def main(argv):
    if len(argv) < 3 or argv[1] != "dump":
        print(__doc__)
        return 2
    for path in argv[2:]:
        header, records, cut = read_file(path)
        print(path, {k: v for k, v in header.items() if k != "plc"})
        for r in records:
            print("  ", {k: v for k, v in r.items() if k not in ("part_record", "samples")},
                  "samples=%d" % len(r.get("samples", ())))
        if cut:
            print("   (cut off)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""The independent side of the automation tests.
    check_automation.py prepare DIR   the folder the test fills, with a link
                                      back up the tree
    check_automation.py check DIR     the scripts' output against the files,
                                      read and computed here from their bytes
    check_automation.py pictures DIR  the pictures and HTML tables that the
                                      script saved of DIR/pictures.log: read
                                      by ImageMagick and html.parser"""
import hashlib
import math
import os
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "..", "tools", "protolog"))
import pro2log  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "support"))
from html_cells import HtmlCells  # noqa: E402


def prepare(d):
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(os.path.join(d, "logs", "sub"))
    # A folder link back to the top: a scan that follows it twice never ends.
    os.symlink(os.path.join(d, "logs"), os.path.join(d, "logs", "sub", "loop"))


# The folder as the test named it to the scripts (its own spelling), and
# the files below it as the server names them.
FOLDER = {"unix": "", "client": ""}


def win_path(p):
    rel = os.path.relpath(p, FOLDER["unix"])
    return FOLDER["client"] + "\\" + rel.replace("/", "\\")


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def scaled(x):
    return str(int(math.floor(f32(x) * 10000 + 0.5)))


def with_digest(b):
    return b.hex().upper() + hashlib.md5(b).hexdigest()


def energy(flags, s):
    if not flags & 0x2000:
        return 0.0
    a = s[1] if flags & 0x0200 else s[1] >> 1
    p = a * s[6]
    b = s[2]
    if b == 0:
        return 1000.0 if p else 0.0
    x = b * 170
    d = b + (x >> 8) + ((x >> 7) & 1)
    q = (p + (d + 1) // 2) // d
    return min(1000.0, q * 4.0)


HAS = [("HasAngleInterface", 0x0800), ("HasAutoComp", 0x0400), ("HasEnergy", 0x2000),
       ("HasLiftArc", 0x1000), ("HasMotor1", 0x0100), ("HasMotor2", 0x0200), ("HasRobotSpeed", 0x2000)]


def sample_lines(flags, s, source):
    def on(bit):
        return bool(flags & bit)
    bit = lambda n: str((s[7] >> n) & 1)  # noqa: E731
    lines = [("AlarmShown", bit(2)),
             ("AutoComp", scaled(s[5] / 5.0 if on(0x0400) else 0)),
             ("CoolingWaterOk", bit(6)), ("Energy", scaled(energy(flags, s))), ("From", source),
             ("Group", str(s[7] & 3))]
    lines += [(name, "1" if on(b) else "0") for name, b in HAS]
    lines += [("Motor1Current", scaled(s[0] / 10.0 if on(0x0100) else 0)),
              ("Motor2Current", scaled(s[5] / 10.0 if on(0x0200) else 0)),
              ("PartNumber", str(s[4] >> 3)), ("Program", str(s[4] & 7)), ("ReadyToGo", bit(3)),
              ("RobotSpeed", scaled(s[2] / 50.0 if on(0x2000) else 0)),
              ("RotationAngle", str(s[2] * 2 if on(0x0800) else 0)), ("SafetyGasOk", bit(7)),
              ("SampleInterval", scaled((flags & 0xFF) / 50.0)),
              ("WeldingCurrent", str(s[1] * (4 if on(0x0200) else 2))),
              ("WeldingVoltage", scaled(s[6] / 5.0)),
              ("WIGBurnerDistance", scaled((s[5] - 100) / 10.0 if on(0x1000) else 0)),
              ("WireFeed1", scaled(s[3] / 10.0 if on(0x0100) else 0)),
              ("WireFeed2", scaled((s[3] if on(0x2000) else s[2]) / 10.0 if on(0x0200) else 0)),
              ("WireFeedRunning", bit(4)), ("WireOk", bit(5)),
              ("SeamNumber", str((s[7] & 3) * 31 + (s[4] >> 3)))]
    return lines


def expected_log(path):
    """The script's lines for one file; None for a file whose block is cut."""
    data = open(path, "rb").read()
    h = pro2log.parse_header(data)
    source = win_path(path)
    offsets, pos = [], h["size"]
    while len(data) - pos >= 16:
        offsets.append(pos)
        kind = data[pos + 8]
        pos += 16
        if kind == 1:
            if len(data) - pos < 272:
                return None
            pos += 272 + 8 * struct.unpack_from("<I", data, pos)[0]
    if h["magic"] == "PRO2LOG3":
        plc = h["plc"].rstrip(b"\0")
    else:
        plc = h["part_number"]
    lines = [("FileName", source), ("Count", str(len(offsets))),
             ("InventoryNum", h["device"]), ("Version", h["version"]), ("V4oComPort", str(h["com"])),
             ("V4oSerialNum", str(h["serial"])), ("V4oFirmwareVersion", "%.2f" % (h["firmware"] / 100.0)),
             ("PartSerialNum", plc.hex().upper())]
    for n, at in enumerate(offsets):
        lines.append(("msg", str(n)))
        end = offsets[n + 1] if n + 1 < len(offsets) else len(data)
        r = data[at:end]
        need = 16 if r[8] != 1 else 288 + 8 * struct.unpack_from("<I", r, 16)[0]
        if len(r) < need:
            lines.append(("read", "none"))
            continue
        r = r[:need]
        lines += [("Type", str(r[8])), ("Group", str(r[9])), ("Part", str(r[10])),
                  ("Program", str(r[11])), ("Alarm", str(r[12])), ("Info", str(r[13])),
                  ("ComPort", str(r[15])), ("Seam", str(r[9] * 31 + r[10])), ("From", source),
                  ("Data", with_digest(source.encode("utf-16-le") + b"\0\0" + r))]
        if r[8] != 1:
            continue
        count, flags = struct.unpack_from("<IH", r, 16)
        lines += [("Z4PartData", with_digest(r[32:288])), ("Values.Count", str(count)),
                  ("Values.From", source), ("Values.SampleInterval", scaled((flags & 0xFF) / 50.0))]
        lines += [("Values." + name, "1" if flags & b else "0") for name, b in HAS]
        for v in range(count):
            lines.append(("value", str(v)))
            lines += sample_lines(flags, r[288 + 8 * v: 296 + 8 * v], source)
    return lines


def parse(text):
    blocks, head = [], []
    for line in text.replace("\r", "").split("\n"):
        if not line:
            continue
        name, _, value = line.partition("=")
        if name == "log":
            blocks.append([])
        elif blocks:
            blocks[-1].append((name, value))
        else:
            head.append((name, value))
    return head, blocks


def check(d):
    folder = os.path.join(d, "logs")
    raw = open(os.path.join(d, "dump_logs.out"), "rb").read()
    head, blocks = parse(raw.decode("cp1252"))
    FOLDER["unix"], FOLDER["client"] = folder, dict(head)["folder"]
    # The lines of the message made by the script itself come last.
    extra = dict(g for b in blocks for g in b if g[0].startswith(("empty.", "bad.")))
    blocks = [[g for g in b if not g[0].startswith(("empty.", "bad."))] for b in blocks]
    files = []
    for root, dirs, names in os.walk(folder):  # does not follow the link
        for name in names:
            p = os.path.join(root, name)
            with open(p, "rb") as f:
                start = f.read(64)
            if len(start) == 64 and start[:8] in pro2log.HEADER_SIZES:
                files.append(p)
    tail = [b for b in blocks if not b or b[0][0] != "FileName" and b[0][0] != "loaded"]
    assert not tail, tail
    assert dict(head)["files"] == str(len(files)), (head, files)
    by_name = {b[0][1]: b for b in blocks if b[0][0] == "FileName"}
    cut = [b for b in blocks if b[0][0] == "loaded"]
    faults = []
    for p in files:
        want = expected_log(p)
        if want is None:
            if cut != [[("loaded", "error 80004005")]]:
                faults.append("%s: %s" % (p, cut))
            continue
        got = by_name.get(win_path(p))
        if got is None:
            faults.append("%s: not listed" % p)
            continue
        for i, (w, g) in enumerate(zip(want, got)):
            # cscript writes to a pipe in the OEM code page.
            if w != g and not (w[0] == "InventoryNum" and g[1] == w[1].encode("cp437").decode("cp1252")):
                faults.append("%s line %d: want %s got %s" % (p, i, w, g))
                break
        if len(want) != len(got):
            faults.append("%s: %d lines, want %d" % (p, len(got), len(want)))
    if (extra.get("empty.Type"), extra.get("empty.From"), extra.get("bad.Data")) != ("0", "", "error 80070057"):
        faults.append("empty message: %s" % extra)
    # Dates: header time and the first record's, with whole seconds.
    errors = dict(l.partition("=")[::2] for l in open(os.path.join(d, "errors.out"), encoding="cp1252").read().replace("\r", "").split("\n") if "=" in l)
    day = 133500000000000000 / 864e9 - 109205
    for key in ("Date", "msg.Date"):
        if abs(float(errors[key].replace(",", ".")) - day) > 1e-5:
            faults.append("%s %s, want %r" % (key, errors[key], day))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


def identify(path):
    """Format, width, height and number of colours as ImageMagick reads them."""
    fmt, w, h, colours = subprocess.run(["identify", "-format", "%m %w %h %k", path], check=True,
                                        capture_output=True, text=True).stdout.split()
    return fmt, int(w), int(h), int(colours)


def values_messages(data):
    """(index, record bytes, sample count) of each message of a log file."""
    pos, n = pro2log.parse_header(data)["size"], 0
    while len(data) - pos >= 16:
        kind = data[pos + 8]
        if kind == 1:
            count = struct.unpack_from("<I", data, pos + 16)[0]
            yield n, kind, data[pos + 32:pos + 288], count
            pos += 288 + 8 * count
        else:
            yield n, kind, None, 0
            pos += 16
        n += 1


def check_pictures(d):
    faults = []
    got = dict()
    msg = None
    for line in open(os.path.join(d, "pictures.out"), encoding="cp1252").read().replace("\r", "").split("\n"):
        name, _, value = line.partition("=")
        if name == "msg":
            msg = int(value)
        elif name:
            got[(msg, name) if name in ("Type", "part", "values", "table") else name] = value
    tables, parts, seams = {}, {}, {}
    data = open(os.path.join(d, "pictures.log"), "rb").read()
    messages = list(values_messages(data))
    if got.get("Count") != str(len(messages)):
        faults.append("Count %s, want %d" % (got.get("Count"), len(messages)))
    for n, kind, record, count in messages:
        part, values, table = (os.path.join(d, "%s%d.%s" % (f, n, e))
                               for f, e in (("part", "bmp"), ("values", "bmp"), ("table", "htm")))
        sheet = record is not None and record[14] <= 10
        want = {"Type": str(kind), "part": "done", "values": "done"}
        for key, value in want.items():
            if got.get((n, key)) != value:
                faults.append("msg %d %s=%s, want %s" % (n, key, got.get((n, key)), value))
        if os.path.exists(part) != sheet:
            faults.append("msg %d: part picture %s" % (n, "missing" if sheet else "written"))
        elif sheet:
            fmt, w, h, colours = identify(part)
            if not fmt.startswith("BMP") or w < 200 or h < 200 or colours < 3:
                faults.append("msg %d: part picture %s %dx%d, %d colours" % (n, fmt, w, h, colours))
            parts.setdefault(record, set()).add(hashlib.md5(open(part, "rb").read()).hexdigest())
        if os.path.exists(values) != (count > 0):
            faults.append("msg %d: values picture %s" % (n, "missing" if count else "written"))
        elif count:
            fmt, w, h, colours = identify(values)
            # The diagram is drawn for output at 1024 x 768 or more.
            if not fmt.startswith("BMP") or w < 1024 or h < 768 or colours < 3:
                faults.append("msg %d: values picture %s %dx%d, %d colours" % (n, fmt, w, h, colours))
            seams[n] = hashlib.md5(open(values, "rb").read()).hexdigest()
        if record is None:
            if got.get((n, "table")) != "none" or os.path.exists(table):
                faults.append("msg %d: a table for a message of kind %d" % (n, kind))
            continue
        if not os.path.exists(table):
            faults.append("msg %d: no table (%s)" % (n, got.get((n, "table"))))
            continue
        text = open(table, "rb").read().decode("utf-16")
        if got.get((n, "table")) != str(len(text)):
            faults.append("msg %d: table of %d characters, script saw %s" % (n, len(text), got.get((n, "table"))))
        if not text.startswith('<TABLE SUMMARY="&nbsp;"') or not text.endswith("</TABLE>\r\n"):
            faults.append("msg %d: not one table: %r" % (n, text[:60]))
        cells = HtmlCells()
        cells.feed(text)
        texts = {c.strip() for row in cells.rows for c in row}
        tables.setdefault(record, set()).add(text)
        if sheet:
            for offset, size in ((176, 20), (136, 8), (128, 8)):  # name, material, gas
                field = record[offset:offset + size].decode("cp1252").rstrip(" \0")
                if field not in texts:
                    faults.append("msg %d: %r not a cell of the table" % (n, field))
        elif cells.rows != [["\xa0"]]:
            faults.append("msg %d: a record without a sheet gives %r" % (n, cells.rows))
    # The same part record makes the same table and picture; other samples
    # another diagram.
    for record, made in list(tables.items()) + list(parts.items()):
        if len(made) != 1:
            faults.append("one part record, %d different tables or pictures" % len(made))
    if len(set(seams.values())) != len(seams):
        faults.append("equal diagrams of different seams")
    for key in ("unwritable.part", "unwritable.values"):
        if got.get(key) != "returned":
            faults.append("%s=%s" % (key, got.get(key)))
    if os.path.exists(os.path.join(d, "no such folder")):
        faults.append("the unwritable folder was made")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    if sys.argv[1] == "prepare":
        prepare(sys.argv[2])
        sys.exit(0)
    if sys.argv[1] == "pictures":
        sys.exit(check_pictures(sys.argv[2]))
    sys.exit(check(sys.argv[2]))

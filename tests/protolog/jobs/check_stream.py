#!/usr/bin/env python3
"""Reads the log files of the welding stream test with the independent
reader (tools/protolog/pro2log.py) and finds in them every record the
simulator's stream made, in order, and nothing else.

    check_stream.py LOG_FOLDER COM RUNS_FILE

For each run of RUNS_FILE (stream_runs.jsonl) the folder LOG_FOLDER/NAME
holds its files and LOG_FOLDER/NAME.tally.json what the simulator sent.
What a part of the plan makes, from the record tables:
  per seam: 2 (seam start; info 1 on the part's first seam), 3 when the
  process runs, on the first seam 7 (the alarm flag word's code) and 6 (the
  alarm the machine shows), 1 (the seam's samples; info 1 on the last
  seam), 5 (seam end; info 1 on the last seam)
Each part is one file; state records (8) may stand between and are left
out. The stream's event frames are one machine second apart, so their
records' times step by exactly one second; the samples' channel bytes
count on from the tally's first sample."""
import json
import os
import re
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools", "protolog"))
import pro2log  # noqa: E402

SECOND = 10_000_000


def alarm_code(word):
    """The code of an alarm flag word: the first rule that applies."""
    if word & 0x0001:
        if word & 0x00A0 == 0x00A0:
            return 37
        if word & 0x0080:
            return 35
        if word & 0x0020:
            return 33
        if word & 0x8000:
            return 29
        return 31
    rules = [(1, 10), (2, 11), (3, 20), (4, 21), (5, 36 if word & 0x0080 else 32), (6, 30), (7, 34), (15, 28),
             (8, 38), (9, 40), (10, 41), (11, 93), (12, 43), (13, 44), (14, 45)]
    for bit, code in rules:
        if word & (1 << bit):
            return code
    return 46


def expected(plan, count):
    """(kind, groupbank, part, program, code, info, samples) per record."""
    out = []
    for _ in range(count):
        for p in plan:
            g, n, prog = p.get("group", 0), p.get("part", 1), p.get("program", 1) & 7
            seams = max(1, p.get("seams", 1))
            for s in range(seams):
                last = 1 if s == seams - 1 else 0
                out.append((2, g, n, prog, 0, 1 if s == 0 else 0, 0))
                if p.get("process"):
                    out.append((3, g, n, prog, 0, 0, 0))
                if s == 0 and p.get("alarm"):
                    out.append((7, g, n, prog, alarm_code(p["alarm"]), 0, 0))
                if s == 0 and p.get("shows"):
                    out.append((6, g, n, prog, p["shows"], 0, 0))
                if p.get("samples", 0):
                    out.append((1, g, n, 0, 0, last, p["samples"]))
                out.append((5, g, n, prog, 0, last, 0))
    return out


def file_order(name):
    m = re.search(r"_(\d{4,})\.LOG$", name)
    return int(m.group(1)) if m else 0


def check_run(folder, com, run, errors):
    name = run["name"]
    tally = json.load(open(os.path.join(folder, name + ".tally.json")))
    port_dir = os.path.join(folder, name, "COM%02d" % com)
    names = sorted(os.listdir(port_dir), key=file_order) if os.path.isdir(port_dir) else []
    records, parts = [], 0
    for fname in names:
        header, recs, cut = pro2log.read_file(os.path.join(port_dir, fname))
        if cut:
            errors.append(f"{name}/{fname}: cut")
        if header["magic"] != "Z4PR2LOG" or header["com"] != com:
            errors.append(f"{name}/{fname}: header {header['magic']} COM {header['com']}")
        events = [r for r in recs if r["kind"] != 8]
        if not events:
            continue
        parts += 1
        first, end = events[0], events[-1]
        if (first["kind"], first["info"]) != (2, 1) or (end["kind"], end["info"]) != (5, 1):
            errors.append(f"{name}/{fname}: not one whole part")
        for r in recs:
            if r["com"] != com:
                errors.append(f"{name}/{fname}: a record of COM {r['com']}")
        records += events
    want = expected(run["plan"], run.get("count", 1))
    got = [(r["kind"], r["groupbank"], r["part"], r["program"], r["code"], r["info"], len(r.get("samples", ())))
           for r in records]
    if got != want:
        at = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
        errors.append(f"{name}: {len(got)} records, {len(want)} made; first difference at {at}: "
                      f"{got[at:at + 3]} against {want[at:at + 3]}")
    if parts != tally["tally"]["part"]:
        errors.append(f"{name}: {parts} part files for {tally['tally']['part']} parts")
    # Order: the event records one machine second apart; a values record
    # takes its seam end's time.
    times = [r["time"] for r in records if r["kind"] != 1]
    steps = {b - a for a, b in zip(times, times[1:])}
    if steps and steps != {SECOND}:
        errors.append(f"{name}: event times step by {sorted(steps)[:5]} (100 ns)")
    for r, nxt in zip(records, records[1:]):
        if r["kind"] == 1 and nxt["time"] != r["time"]:
            errors.append(f"{name}: a values record apart from its seam end")
            break
    samples = [s for r in records for s in r.get("samples", ())]
    counters = [struct.unpack_from("<I", s)[0] for s in samples]
    first = tally["first_sample"]
    if counters != list(range(first, first + len(counters))) or len(counters) != tally["tally"]["sample"]:
        errors.append(f"{name}: {len(counters)} samples of {tally['tally']['sample']}, not counting on "
                      f"from {first}")
    for r in records:
        for s in r.get("samples", ()):
            if s[4] >> 3 != r["part"] or s[7] & 3 != r["groupbank"] & 3:
                errors.append(f"{name}: a sample of another part in part {r['part']}")
                return


def main(argv):
    folder, com, runs_file = argv[1], int(argv[2]), argv[3]
    errors = []
    runs = [json.loads(line) for line in open(runs_file) if line.strip()]
    for run in runs:
        try:
            check_run(folder, com, run, errors)
        except (OSError, ValueError, KeyError) as e:
            errors.append(f"{run['name']}: {e}")
    for e in errors:
        print(e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

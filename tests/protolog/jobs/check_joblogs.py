#!/usr/bin/env python3
"""Reads the log files of the end-to-end job test with the independent
reader (tools/protolog/pro2log.py): every file whole, named by the job's
pattern in the port's folder, and the welded part's seam begun and ended."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools", "protolog"))
import pro2log  # noqa: E402

folder, com = sys.argv[1], int(sys.argv[2])
port_dir = os.path.join(folder, "COM%02d" % com)
names = sorted(os.listdir(port_dir)) if os.path.isdir(port_dir) else []
errors = [] if names else ["no log files in " + port_dir]
seen = set()
for name in names:
    if not name.startswith("Simulated Z4") or not name.endswith(".LOG"):
        errors.append("not named by the pattern: " + name)
    header, records, cut = pro2log.read_file(os.path.join(port_dir, name))
    if cut:
        errors.append(f"{name}: cut")
    if header["magic"] != "Z4PR2LOG" or header["com"] != com:
        errors.append(f"{name}: header {header}")
    kinds = [(r["kind"], r["groupbank"], r["part"]) for r in records]
    seen.update(k for k in kinds if k[1:] == (1, 3))
if (2, 1, 3) not in seen or (5, 1, 3) not in seen:
    errors.append(f"the seam of part 3 in group 1 is not all logged: {sorted(seen)}")
for e in errors:
    print(e)
sys.exit(1 if errors else 0)

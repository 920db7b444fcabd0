#!/usr/bin/env python3
"""tools/check-imports on a program with one Vista-only import: it fails,
naming that import and nothing else; with the table's row of a function the
program imports removed, it fails naming that function as missing."""
import subprocess
import sys
import tempfile
from pathlib import Path

check, probe, table = sys.argv[1], sys.argv[2], Path(sys.argv[3])


def run(*args):
    r = subprocess.run([sys.executable, check, *args], capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


failures = []
code, out = run(probe)
problems = [l.strip() for l in out.splitlines() if l.startswith("  ")]
if code != 1:
    failures.append(f"exit code {code} for a Vista-only import, not 1")
if problems != [p for p in problems if "GetTickCount64" in p] or len(problems) != 1:
    failures.append(f"expected exactly the one line naming GetTickCount64, got {problems}")
elif "KERNEL32" not in problems[0].upper() or "needs Windows Vista" not in problems[0]:
    failures.append(f"the line does not name the DLL and Windows Vista: {problems[0]}")

# The same probe with Windows Vista as the oldest system passes.
code, out = run("--oldest", "Vista", probe)
if code != 0:
    failures.append(f"with Vista as the oldest Windows it fails: {out}")

# A table without the row of a function the probe imports names it as missing.
rows = table.read_text(encoding="utf-8").splitlines()
dropped = next(r for r in rows if r.upper().startswith("KERNEL32.DLL\tGETLASTERROR\t"))
with tempfile.TemporaryDirectory() as d:
    short = Path(d) / "short.tsv"
    short.write_text("\n".join(r for r in rows if r != dropped) + "\n", encoding="utf-8")
    code, out = run("--table", str(short), "--oldest", "Vista", probe)
if code != 1 or "GetLastError: not in short.tsv" not in out:
    failures.append(f"a function missing from the table is not named: {code} {out}")

for f in failures:
    print("FAIL:", f)
print("ok" if not failures else f"{len(failures)} failure(s)")
sys.exit(1 if failures else 0)

#!/usr/bin/env python3
"""The slowest tests of one run of tools/test, from ctest's JUnit files.
  slowest.py [--count N] BUILD-DIR...
Prints one line per test, slowest first: seconds, build and test name."""
import argparse
import os
import xml.etree.ElementTree as ET


def timings(build):
    """(seconds, name) of every test in the build's ctest JUnit file."""
    path = os.path.join(build, "ctest-junit.xml")
    if not os.path.exists(path):
        return []
    out = []
    for case in ET.parse(path).getroot().iter("testcase"):
        try:
            seconds = float(case.get("time", "0"))
        except ValueError:
            seconds = 0.0
        out.append((seconds, case.get("name", "?")))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--count", type=int, default=10)
    ap.add_argument("builds", nargs="+")
    a = ap.parse_args()
    rows = [(s, os.path.basename(b), n) for b in a.builds for s, n in timings(b)]
    rows.sort(reverse=True)
    for seconds, build, name in rows[: a.count]:
        print(f"{seconds:8.1f} s  {build}/{name}")


if __name__ == "__main__":
    main()

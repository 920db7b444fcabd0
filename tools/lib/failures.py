#!/usr/bin/env python3
"""The failed cases of one run in short: for every failed ctest test, each
failed GoogleTest case with the first lines of its first failure, or the
test's own status (a time-out, a crash) where it wrote no XML. Printed last,
so that a log cut to its tail still says why a run failed.

usage: failures.py BUILD_DIR..."""
import os
import sys
import xml.etree.ElementTree as ET

LINES_PER_FAILURE = 12


def failed_ctest_tests(build):
    path = os.path.join(build, "ctest-junit.xml")
    if not os.path.exists(path):
        return []
    out = []
    for case in ET.parse(path).getroot().iter("testcase"):
        status = case.get("status", "")
        if case.find("failure") is not None or status not in ("run", ""):
            out.append((case.get("name"), status or "failed"))
    return out


def gtest_failures(path):
    try:
        root = ET.parse(path).getroot()
    except (OSError, ET.ParseError):
        return None
    out = []
    for case in root.iter("testcase"):
        failure = case.find("failure")
        if failure is None:
            failure = case.find("error")
        if failure is None:
            continue
        text = failure.get("message") or failure.text or ""
        lines = [line for line in text.splitlines() if line.strip()][:LINES_PER_FAILURE]
        out.append((case.get("classname", "") + "." + case.get("name", ""), lines))
    return out


def main():
    for build in sys.argv[1:]:
        results = os.path.join(build, "test-results")
        for name, status in failed_ctest_tests(build):
            print(f"-- {os.path.basename(build)}/{name}: {status}")
            cases = gtest_failures(os.path.join(results, name + ".xml"))
            if not cases:
                print("   (no failed case written: see its output above)")
                continue
            for case, lines in cases:
                print(f"   {case}")
                for line in lines:
                    print(f"     {line[:200]}")


if __name__ == "__main__":
    main()

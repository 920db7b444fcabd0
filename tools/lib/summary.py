#!/usr/bin/env python3
"""Adds up one run of tools/test: test cases of every GoogleTest executable
(from its XML), every other ctest test and every fuzz run as one each.
Prints the closing line 'N passed, N failed' and exits 1 on any failure."""
import os
import sys
import xml.etree.ElementTree as ET


def ctest_results(path):
    """(name, passed) of every test in a ctest JUnit file."""
    out = []
    if not os.path.exists(path):
        return out
    for case in ET.parse(path).getroot().iter("testcase"):
        status = case.get("status", "")
        failed = case.find("failure") is not None or status not in ("run", "")
        if case.find("skipped") is not None or status == "notrun":
            failed = True  # a test that did not run is a failure here
        out.append((case.get("name"), not failed))
    return out


def gtest_counts(path):
    root = ET.parse(path).getroot()
    passed = failed = skipped = 0
    for case in root.iter("testcase"):
        if case.find("failure") is not None or case.find("error") is not None:
            failed += 1
        elif case.get("result") == "skipped" or case.find("skipped") is not None:
            skipped += 1
        else:
            passed += 1
    return passed, failed, skipped


def main():
    passed = failed = skipped = 0
    failures = []
    args = sys.argv[1:]
    extra = []
    if "--extra" in args:
        i = args.index("--extra")
        extra = args[i + 1:]
        args = args[:i]
    for build in args:
        results = os.path.join(build, "test-results")
        for name, ok in ctest_results(os.path.join(build, "ctest-junit.xml")):
            xml = os.path.join(results, name + ".xml")
            if os.path.exists(xml):
                p, f, s = gtest_counts(xml)
                if not ok and f == 0:
                    f = 1  # the process failed outside any test case
                passed, failed, skipped = passed + p, failed + f, skipped + s
                if f:
                    failures.append(f"{os.path.basename(build)}/{name}")
            elif ok:
                passed += 1
            else:
                failed += 1
                failures.append(f"{os.path.basename(build)}/{name}")
    for item in extra:  # name=ok|fail
        name, _, state = item.partition("=")
        if state == "ok":
            passed += 1
        else:
            failed += 1
            failures.append(name)
    for f in failures:
        print(f"FAILED: {f}")
    line = f"{passed} passed, {failed} failed"
    if skipped:
        line += f", {skipped} skipped"
    print(line)
    return 1 if failed or passed == 0 else 0


if __name__ == "__main__":
    sys.exit(main())

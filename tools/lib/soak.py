#!/usr/bin/env python3
"""The tally of a soak run (tools/test --repeat N): how often each suite
failed over the rounds, and in which cases.

  soak.py record DIR ROUND BUILD_DIR=CTEST_LOG...
                                          after a round: its results into
                                          DIR/round-ROUND.json, the XML of
                                          each failed suite into DIR/round-ROUND/
  soak.py report DIR ROUNDS               per suite: failed K of N, each
                                          failed case with the rounds it
                                          failed in; exit 1 on any failure"""
import json
import os
import re
import shutil
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from failures import gtest_failures  # noqa: E402


def ctest_results(build):
    """(name, ok, why) of every test in the build's ctest JUnit file; why is
    ctest's own word for a failure (a time-out, a crash), else ''."""
    path = os.path.join(build, "ctest-junit.xml")
    if not os.path.exists(path):
        return []
    out = []
    for case in ET.parse(path).getroot().iter("testcase"):
        status = case.get("status", "")
        failure = case.find("failure")
        ok = failure is None and status in ("run", "")
        if case.find("skipped") is not None or status == "notrun":
            ok = False  # a suite that did not run is a failure here
        why = ""
        if not ok:
            why = (failure.get("message", "") if failure is not None else "") or status or "failed"
        out.append((case.get("name"), ok, why))
    return out


def ctest_verdicts(log):
    """name -> ctest's verdict in its log ("Timeout", "Failed",
    "Exception: SegFault"), which its JUnit file leaves out."""
    verdicts = {}
    try:
        text = open(log, errors="replace").read()
    except OSError:
        return verdicts
    for m in re.finditer(r"Test\s+#\d+: (\S+) \.*\s*\*{3}(.+?)\s+[\d.]+ sec", text):
        verdicts[m.group(1)] = m.group(2).strip()
    return verdicts


def record(folder, round_no, builds):
    rows = []
    for pair in builds:
        build, _, log = pair.partition("=")
        verdicts = ctest_verdicts(log)
        results = os.path.join(build, "test-results")
        for name, ok, why in ctest_results(build):
            why = verdicts.get(name, why)
            suite = f"{os.path.basename(build)}/{name}"
            cases = []
            if not ok:
                xml = os.path.join(results, name + ".xml")
                found = gtest_failures(xml)
                cases = [{"case": c, "first": lines[:3]} for c, lines in (found or [])]
                if os.path.exists(xml):
                    kept = os.path.join(folder, f"round-{round_no}")
                    os.makedirs(kept, exist_ok=True)
                    shutil.copy(xml, os.path.join(kept, f"{os.path.basename(build)}-{name}.xml"))
            rows.append({"suite": suite, "ok": ok, "why": why, "cases": cases})
    with open(os.path.join(folder, f"round-{round_no}.json"), "w") as f:
        json.dump(rows, f)
    failed = [r for r in rows if not r["ok"]]
    print(f"   {len(rows) - len(failed)} of {len(rows)} suites passed"
          + (": failed " + ", ".join(r["suite"] for r in failed) if failed else ""))


def report(folder, rounds):
    runs = {}      # suite -> rounds it ran in
    failures = {}  # suite -> [(round, why, [cases])]
    for n in range(1, rounds + 1):
        path = os.path.join(folder, f"round-{n}.json")
        if not os.path.exists(path):
            continue
        for r in json.load(open(path)):
            runs.setdefault(r["suite"], []).append(n)
            if not r["ok"]:
                failures.setdefault(r["suite"], []).append((n, r["why"], r["cases"]))
    if not runs:
        print("no suite ran: does the filter name any?")
        return 1
    # A suite without a result in a round that ran others (its run killed,
    # say) failed that round: never a round that passed with nothing in it.
    recorded = [n for n in range(1, rounds + 1) if os.path.exists(os.path.join(folder, f"round-{n}.json"))]
    for suite, ran in runs.items():
        for n in recorded:
            if n not in ran:
                ran.append(n)
                failures.setdefault(suite, []).append((n, "no result written in that round", []))
    for n in range(1, rounds + 1):
        if n not in recorded:
            print(f"round {n}: no record (the run ended before it)")
    width = max(len(s) for s in runs)
    failed_runs = 0
    for suite in sorted(runs, key=lambda s: (-len(failures.get(s, [])), s)):
        lost = failures.get(suite, [])
        failed_runs += len(lost)
        print(f"{suite:<{width}}  failed {len(lost)} of {len(runs[suite])}")
        # Each failed case with the rounds it failed in; a failure outside any
        # case (a time-out, a crash) under ctest's word for it.
        by_case = {}
        for n, why, cases in lost:
            for c in cases or [{"case": f"({why}, no failed case written)", "first": []}]:
                entry = by_case.setdefault(c["case"], {"rounds": [], "first": c["first"]})
                entry["rounds"].append(n)
        for case, entry in sorted(by_case.items(), key=lambda e: (-len(e[1]["rounds"]), e[0])):
            print(f"    {case}: {len(entry['rounds'])}x (round {', '.join(map(str, entry['rounds']))})")
            for line in entry["first"]:
                print(f"      {line[:160]}")
    total = sum(len(r) for r in runs.values())
    print(f"soak: {rounds} rounds of {len(runs)} suites, {total - failed_runs} runs passed, {failed_runs} failed")
    return 1 if failed_runs else 0


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "record":
        record(sys.argv[2], int(sys.argv[3]), sys.argv[4:])
        return 0
    if len(sys.argv) == 4 and sys.argv[1] == "report":
        return report(sys.argv[2], int(sys.argv[3]))
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())

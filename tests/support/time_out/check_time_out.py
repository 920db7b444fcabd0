#!/usr/bin/env python3
"""A suite that outlives its time-out would disturb the suites after it: this
check runs one that hangs (HangProbe.cpp on a computer of its own with the
machine simulator, the program running as the installed service) under
ctest with a short time-out, registered by the build's own add_test
(cmake/Z4.cmake), and then finds none of its processes left. Beside it a
probe that only hangs, with its stall watch on, must end itself before its
time-out, naming the hung case and printing the stacks.

  check_time_out.py BUILD COM PROBE_EXE"""
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from suite_processes import suite_processes  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.realpath(os.path.join(HERE, "..", "..", ".."))
NAME = "test_run_time_out_probe"
ALONE = "test_run_stall_probe"
# Long enough for the probe to reach its hang on a busy computer: it waits
# for no peer, only for its computer to start.
TIME_OUT = 90


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(") ")[-1][:1] != "Z"
    except OSError:
        return False


def main():
    build, com, probe = os.path.realpath(sys.argv[1]), sys.argv[2], sys.argv[3]
    work = os.path.join(build, "test-results", "scratch", os.environ.get("Z4_TEST_NAME", NAME))
    shutil.rmtree(work, ignore_errors=True)
    source, binary = os.path.join(work, "source"), os.path.join(work, "build")
    os.makedirs(source)
    ready = os.path.join(work, "ready.txt")
    with open(os.path.join(source, "CMakeLists.txt"), "w") as f:
        f.write(f"""cmake_minimum_required(VERSION 3.20)
project(time_out_probe NONE)
include({ROOT}/cmake/Z4.cmake)
enable_testing()
add_test(NAME {NAME}
         COMMAND {ROOT}/tests/support/own_computer.sh {build} {NAME} --program --
                 {ROOT}/tests/devicelink/serial/with_sim.sh {build} {com} usb --
                 {probe} --gtest_filter=HangProbe.HangsWithTheServiceRunning)
set_tests_properties({NAME} PROPERTIES TIMEOUT {TIME_OUT})
# This one is ended by ctest: its stall watch stays off.
set_property(TEST {NAME} APPEND PROPERTY ENVIRONMENT Z4_TEST_STALL_SECONDS=0)
add_test(NAME {ALONE} COMMAND {ROOT}/tools/wine-exec {probe} --gtest_filter=HangProbe.HangsAlone)
set_tests_properties({ALONE} PROPERTIES TIMEOUT 60)
""")
    configure = subprocess.run(["cmake", "-S", source, "-B", binary], capture_output=True, text=True)
    if configure.returncode != 0:
        print(configure.stdout, configure.stderr)
        return 1
    env = dict(os.environ, Z4_HANG_PROBE_READY="Z:" + ready.replace("/", "\\"))
    run = subprocess.Popen(["ctest", "--test-dir", binary, "-j2", "--output-on-failure"],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
    # What runs for the suite once it hangs with the service running.
    prefix = os.path.join(build, "computers", NAME, "prefix")
    while not os.path.exists(ready) and run.poll() is None:
        time.sleep(0.1)
    started = [(str(p), c) for p, c in suite_processes(prefix)] if os.path.exists(ready) else []
    output = run.communicate()[0]
    print(output)
    verdicts = dict(re.findall(r"Test +#\d+: (\S+) \.*\s*\**(\w+)", output))
    ok = True
    if verdicts.get(NAME) != "Timeout":
        print(f"FAIL: the probe did not end by its time-out ({verdicts.get(NAME)})")
        ok = False
    if verdicts.get(ALONE) != "Failed" or "STALLED: HangProbe.HangsAlone (the suite's time-out is near)" not in output \
            or "thread " not in output:
        print(f"FAIL: the hang alone did not end itself with its stacks before its time-out ({verdicts.get(ALONE)})")
        ok = False
    if not started:
        print(f"FAIL: the probe did not reach its hang (the service running) within {TIME_OUT} s")
        return 1
    print("running for the suite when it hung:")
    for pid, command in started:
        print(f"  {pid} {command}")
    if not any("z4tool.exe" in c.lower() and "/service" in c.lower() for _, c in started):
        print("FAIL: the service was not among them")
        ok = False
    # ctest has killed them when it reports the time-out; each goes as soon
    # as the kernel has ended it.
    deadline = time.monotonic() + 30
    while True:
        left = [(int(p), c) for p, c in started if alive(int(p))] + \
               [(p, c) for p, c in suite_processes(prefix) if p not in {int(q) for q, _ in started}]
        if not left or time.monotonic() > deadline:
            break
        time.sleep(0.1)
    if left:
        print("FAIL: left after the time-out:")
        for pid, command in left:
            print(f"  {pid} {command}")
        ok = False
    print("PASS" if ok else "FAILED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

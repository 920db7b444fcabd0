#!/usr/bin/env python3
"""The processes of one suite's computer: every process whose environment
names its Wine prefix (its wineserver, Wine's services, the programs and
the service started there, its display, the simulator of its port), one
"PID COMMAND" line each.

  suite_processes.py PREFIX []

: waits until the program runs there as the service
("Z4Tool.exe /SERVICE") before it lists them."""
import os
import sys


def suite_processes(prefix):
    want = b"WINEPREFIX=" + os.fsencode(prefix)
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                environ = f.read().split(b"\0")
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                command = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            continue  # ended meanwhile, or not ours to read
        if want in environ and command:
            found.append((int(entry), command))
    return found


def main():
    for pid, command in suite_processes(os.path.realpath(sys.argv[1])):
        print(pid, command)


if __name__ == "__main__":
    main()

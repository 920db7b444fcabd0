#!/usr/bin/env python3
"""Runs one test's command so that every process the suite starts stays in
its process tree: this process is the child subreaper of what it starts, so
a daemon (a wineserver, Wine's services and what they start, a simulator
left by its script) is handed to it instead of to init. ctest's time-out
kills a test's whole tree, and so every process of the suite with it.

  suite_tree.py COMMAND [ARGS...]

Ends with the command's exit status (128+N when a signal N ended it) as
soon as the command itself ends; processes it left behind on purpose live on
as before (a persistent wineserver that later suites share)."""
import ctypes
import os
import signal
import sys

PR_SET_CHILD_SUBREAPER = 36


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print(f"suite_tree.py: no child subreaper: {os.strerror(ctypes.get_errno())}", file=sys.stderr)
        return 2
    command = os.fork()
    if command == 0:
        try:
            os.execvp(sys.argv[1], sys.argv[1:])
        except OSError as e:
            print(f"suite_tree.py: cannot run {sys.argv[1]}: {e}", file=sys.stderr)
            os._exit(127)
    # An interrupt reaches the command itself (same process group); a
    # polite end asked of this process is passed on, so the command's own
    # clean-up runs. This process stays until the command has ended.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, lambda n, _frame: os.kill(command, n))
    # Orphans handed here are reaped on the way; only the command's end counts.
    while True:
        pid, status = os.wait()
        if pid == command:
            code = os.waitstatus_to_exitcode(status)
            return code if code >= 0 else 128 - code


if __name__ == "__main__":
    sys.exit(main())

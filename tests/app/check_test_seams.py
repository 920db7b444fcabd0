#!/usr/bin/env python3
"""The test switches are read by the test build of the program only: their
names (as the program asks for them, UTF-16 LE, and as plain bytes) are in
the test build and nowhere in the shipped program, which holds no name of
the tests' prefixes either.

  check_test_seams.py SHIPPED_EXE TEST_BUILD_EXE
"""
import sys

# Every switch that a test sets for the program: environment variables and
# the scheduler's setting in "SYSTEM.INI".
SWITCHES = [
    'AutoBackupTestClock',
    'Z4TOOL_MESSAGE_LOG',
    'Z4TOOL_NOTICE_AGE_MS',
    'Z4TOOL_TEST_NO_ADMIN',
    'Z4_TEST_STORE_PAUSE',
]
# Names that only a test switch would start with.
PREFIXES = ['Z4_TEST', 'Z4TOOL_TEST']


def forms(name):
    return [name.encode('utf-16-le'), name.encode('ascii')]


def holds(data, name):
    return any(form in data for form in forms(name))


def main():
    shipped, test_build = (open(p, 'rb').read() for p in sys.argv[1:3])
    failures = []
    for name in SWITCHES + PREFIXES:
        if holds(shipped, name):
            failures.append(f'the shipped program holds "{name}"')
    for name in SWITCHES:
        if not holds(test_build, name):
            failures.append(f'the test build does not know "{name}"')
    for failure in failures:
        print('FAIL:', failure)
    if failures:
        return 1
    print(f'ok: {len(SWITCHES)} switches, {len(PREFIXES)} prefixes')
    return 0


if __name__ == '__main__':
    sys.exit(main())

#!/usr/bin/env python3
"""The backup scheduler's test clock is a setting only the test build of the
program reads: its name ("AutoBackupTestClock", UTF-16 LE as the program
asks for it) is in the test-clock program and nowhere in the shipped one.

  check_test_clock.py SHIPPED_EXE TEST_CLOCK_EXE
"""
import sys

NAME = 'AutoBackupTestClock'.encode('utf-16-le')


def main():
    shipped, test_clock = (open(p, 'rb').read() for p in sys.argv[1:3])
    if NAME in shipped:
        print('FAIL: the shipped program reads the test clock setting')
        return 1
    if NAME not in test_clock:
        print('FAIL: the test-clock program does not know its setting')
        return 1
    print('ok')
    return 0


if __name__ == '__main__':
    sys.exit(main())

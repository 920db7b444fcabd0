#!/bin/bash
# Runs a test on a computer of its own (tests/support/computer.sh): a Windows
# executable under Wine there, or a runner script (e.g. with_sim.sh) with
# that computer's Wine prefix and display.
#   own_computer.sh BUILD NAME [--program] [--windows VERSION] [--event-log]
#                   [--umask MASK] -- EXE-OR-SCRIPT [ARGS...]
# --program: the program's own folder BUILD/computers/NAME/program, so that
# its profile, access file, pools and logs are the test's alone, with the
# test build of the program (its test seams: the message log, the backup
# scheduler's test clock, ...);
# --windows VERSION: the Windows that Wine tells every program of that
# computer it runs on (winecfg's names: winxp, win7, ...; Z4_TEST_WINDOWS
# tells the test);
# --event-log: the lines that the computer's services write to the event
# log in a file, whose Windows path Z4_TEST_EVENT_LOG tells the test;
# --umask MASK: the mode mask of the files that the test's programs make
# (000: Wine tells them that everybody may change them).
set -u
build=$1 name=$2; shift 2
program=
windows=
mask=
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  case $1 in
    --program) program=1 ;;
    --windows) windows=$2; shift ;;
    --event-log) export Z4_COMPUTER_EVENT_LOG=1 ;;
    --umask) mask=$2; shift ;;
    *) echo "own_computer.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
shift
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tools/lib/env.sh"
source "$root/tests/support/computer.sh"
z4_wine_env "$build"
# Of the simulator's ports only the test's own (with_sim.sh BUILD COM ...).
Z4_COMPUTER_PORTS=
case $1 in
  */with_sim.sh) Z4_COMPUTER_PORTS=$3 ;;
esac
trap computer_down EXIT
# Wine's server makes the files: it starts with the mask.
[ -z "$mask" ] || umask "$mask" || exit 1
computer_up "$build" "$name" || exit 1
if [ -n "${Z4_COMPUTER_EVENT_LOG:-}" ]; then
  export Z4_TEST_EVENT_LOG="Z:${Z4_COMPUTER//\//\\}\\events.log"
fi
if [ -n "$program" ]; then
  computer_program "$Z4_COMPUTER/program" || exit 1
fi
if [ -n "$windows" ]; then
  computer_windows "$windows" || exit 1
  export Z4_TEST_WINDOWS=$windows
fi
case $1 in
  *.exe) "$root/tools/wine-exec" "$@" ;;
  *) "$@" ;;
esac
rc=$?
exit $rc

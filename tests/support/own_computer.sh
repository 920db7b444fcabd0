#!/bin/bash
# Runs a test on a computer of its own (tests/support/computer.sh): a Windows
# executable under Wine there, or a runner script (e.g. with_sim.sh) with
# that computer's Wine prefix and display.
#   own_computer.sh BUILD NAME [--program] -- EXE-OR-SCRIPT [ARGS...]
# --program: the program's own folder BUILD/computers/NAME/program, so that
# its profile, access file, pools and logs are the test's alone, with the
# test build of the program (its test seams: the message log, the backup
# scheduler's test clock, ...).
set -u
build=$1 name=$2; shift 2
program=
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  case $1 in
    --program) program=1 ;;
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
computer_up "$build" "$name" || exit 1
if [ -n "$program" ]; then
  computer_program "$Z4_COMPUTER/program" || exit 1
fi
case $1 in
  *.exe) "$root/tools/wine-exec" "$@" ;;
  *) "$@" ;;
esac
rc=$?
exit $rc

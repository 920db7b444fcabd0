#!/bin/bash
# Runs a Windows test executable under Wine with the machine simulator on a
# COM port, and stops the simulator afterwards whatever happens.
#   with_sim.sh BUILD_DIR COM DEVICE [--paced] [SIM-ARGS...] -- EXE [ARGS...]
# The pty is reached through a fixed link in the build tree, mapped to the
# port in the Wine prefix; the test finds the simulator's request folder in
# Z4SIM_CONTROL_DIR and the port number in Z4SIM_COM.
# The line's pace: Z4SIM_SPEED times the line's rate, by default 0 (no
# pacing: the bytes go as fast as the pty takes them), unless the suite tests
# time-outs or timing and says --paced (the line's own rate), or gives its
# own --speed; the handshake devices are told apart by their answer times and
# always keep the real pace.
set -u
build=$1 com=$2 device=$3; shift 3
simargs=()
pace_given=
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  case $1 in
    --paced) pace_given=1; simargs+=(--speed 1) ;;
    --speed|--no-pacing) pace_given=1; simargs+=("$1") ;;
    *) simargs+=("$1") ;;
  esac
  shift
done
shift
case $device in
  front|single|network) pace_given=1 ;;
esac
[ -z "$pace_given" ] && simargs+=(--speed "${Z4SIM_SPEED:-0}")
root=$(cd "$(dirname "$0")/../../.." && pwd)
source "$root/tools/lib/env.sh"
z4_wine_env "$build"
z4_wine_boot
dir=$build/sim/com$com
# Each test has a port of its own (claimed at configuration, cmake/Z4.cmake);
# a second run on the port now would take this one's folder away: it stops
# at once and says who holds the port. The lock is not handed to children.
mkdir -p "$build/sim"
exec 9>"$build/sim/com$com.lock"
if ! flock -n 9; then
  echo "COM$com is in use by $(cat "$build/sim/com$com.owner" 2>/dev/null || echo 'another run')" >&2
  exit 1
fi
echo "${Z4_TEST_NAME:-a run} (process $$)" >"$build/sim/com$com.owner"
rm -rf "$dir"
mkdir -p "$dir/requests"
# The handshake devices get their modem lines on a second pty (COM n+10).
case $device in
  front|single|network) simargs+=(--lines "$dir/lines") ;;
esac
read -ra prio <<<"$(z4_machine_priority)"
"${prio[@]}" python3 "$root/tools/simulator/z4sim.py" --device "$device" --link "$dir/tty" \
  --control "$dir/ctl" --control-dir "$dir/requests" "${simargs[@]}" \
  >"$dir/sim.log" 2>&1 </dev/null 9>&- &
sim=$!
stop_sim() {
  kill "$sim" 2>/dev/null
  wait "$sim" 2>/dev/null
  # The pty goes with the simulator; a link left behind would name whatever
  # terminal gets its number next, which a later test then opens as a port.
  rm -f "$dir/tty" "$dir/lines"
}
trap stop_sim EXIT
for _ in $(seq 1 200); do
  [ -S "$dir/ctl" ] && [ -L "$dir/tty" ] && break
  sleep 0.02
done
# The port: registered under Wine's Ports at boot (tools/lib/env.sh), so
# that it is listed; the device link in the prefix also makes it open when
# the prefix was booted before the registration existed.
ln -sfn "$dir/tty" "$WINEPREFIX/dosdevices/com$com"
# A whole machine crosses the line in minutes on a slow computer: no test
# here counts as stalled before the suite's own time-out.
export Z4_TEST_STALL_SECONDS=${Z4_TEST_STALL_SECONDS:-600}
export Z4SIM_CONTROL_DIR="Z:$dir/requests"
export Z4SIM_COM=$com
if [ -L "$dir/lines" ]; then
  ln -sfn "$dir/lines" "$WINEPREFIX/dosdevices/com$((com + 10))"
  export Z4SIM_LINES_COM=$((com + 10))
fi
# Each run is a machine of its own: an image cached from an earlier run on
# this port (under the program folder, which is the test's) would stand for
# memory the simulator no longer has.
rm -f "$(dirname "$1")/Cache/Z4COM$(printf %03d "$com").dat"
# The program's side of the line is where a busy machine delays answers:
# each serial call of Wine waits for this process's thread to be scheduled
# (measured in docs/test-run.md; the simulator answers within a few
# milliseconds). The program runs raised where that is allowed
# (z4_raised_nice), as it would raise itself on Windows.
wprio=()
raise=$(( $(z4_raised_nice) - $(nice) ))
if [ "$raise" -lt 0 ] && nice -n "$raise" true 2>/dev/null; then wprio=(nice -n "$raise"); fi
z4_wine_run "${wprio[@]}" "$Z4_WINE" "$@" 9>&-
rc=$?
[ $rc -ne 0 ] && tail -20 "$dir/sim.log"
exit $rc

#!/bin/bash
# Runs a Windows test executable under Wine with the machine simulator on a
# COM port, and stops the simulator afterwards whatever happens.
#   with_sim.sh BUILD_DIR COM DEVICE [SIM-ARGS...] -- EXE [ARGS...]
# The pty is reached through a fixed link in the build tree, mapped to the
# port in the Wine prefix; the test finds the simulator's request folder in
# Z4SIM_CONTROL_DIR and the port number in Z4SIM_COM.
set -u
build=$1 com=$2 device=$3; shift 3
simargs=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do simargs+=("$1"); shift; done
shift
root=$(cd "$(dirname "$0")/../../.." && pwd)
source "$root/tools/lib/env.sh"
z4_wine_env "$build"
z4_wine_boot
dir=$build/sim/com$com
rm -rf "$dir"
mkdir -p "$dir/requests"
# The handshake devices get their modem lines on a second pty (COM n+10).
case $device in
  front|single|network) simargs+=(--lines "$dir/lines") ;;
esac
# The simulator stands for a machine, whose timing a busy build machine does
# not disturb: it runs with real-time (else raised) priority where allowed.
prio=()
if chrt -f 10 true 2>/dev/null; then prio=(chrt -f 10)
elif nice -n -10 true 2>/dev/null; then prio=(nice -n -10)
fi
"${prio[@]}" python3 "$root/tools/simulator/z4sim.py" --device "$device" --link "$dir/tty" \
  --control "$dir/ctl" --control-dir "$dir/requests" "${simargs[@]}" \
  >"$dir/sim.log" 2>&1 </dev/null &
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
"$Z4_WINE" "$@"
rc=$?
[ $rc -ne 0 ] && tail -20 "$dir/sim.log"
exit $rc

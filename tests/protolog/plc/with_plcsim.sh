#!/bin/bash
# Runs a Windows test executable under Wine beside the PLC simulator on
# 127.0.0.1, and stops the simulator afterwards whatever happens.
#   with_plcsim.sh BUILD_DIR NAME -- EXE [ARGS...]
# The test finds the simulator's ports in Z4PLC_FETCH_PORT, Z4PLC_WRITE_PORT
# and Z4PLC_CONTROL_PORT.
set -u
build=$1 name=$2; shift 2
[ "${1:-}" = -- ] && shift
root=$(cd "$(dirname "$0")/../../.." && pwd)
source "$root/tools/lib/env.sh"
z4_wine_env "$build"
z4_wine_boot
dir=$build/plcsim/$name
rm -rf "$dir"
mkdir -p "$dir"
python3 "$root/tools/plcsim/s5plcsim.py" --ports-file "$dir/ports" >"$dir/sim.log" 2>&1 </dev/null &
sim=$!
stop_sim() {
  kill "$sim" 2>/dev/null
  wait "$sim" 2>/dev/null
}
trap stop_sim EXIT
for _ in $(seq 1 250); do
  [ -s "$dir/ports" ] && break
  sleep 0.02
done
read -r fetch write control <"$dir/ports" || { echo "the PLC simulator did not start"; cat "$dir/sim.log"; exit 1; }
export Z4PLC_FETCH_PORT=$fetch Z4PLC_WRITE_PORT=$write Z4PLC_CONTROL_PORT=$control
z4_wine_run "$Z4_WINE" "$@"
rc=$?
[ $rc -ne 0 ] && tail -20 "$dir/sim.log"
exit $rc

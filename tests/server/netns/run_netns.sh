#!/bin/bash
# Two computers in network namespaces. In B: the server process proper on
# port 5551, whose port worker drives the machine simulator on a pty (COM 27
# of B's prefix), and a server whose machines are memory on port 5552, whose
# COM 6 logs a message every 100 ms. In A: a server and the client test
# program, which reaches B's machines through A's switch over TCP.
# Everything started here is ended here.
#   run_netns.sh BUILD_DIR RESULTS_DIR HOST_EXE CLIENT_EXE [RESULTS_NAME]
set -u
build=$1
results=$2
host=$3
client=$4
name=${5:-switch_netns_tests}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
source "$root/tools/lib/env.sh"
source "$here/netns_sim.sh"
z4_wine_env "$build"

net=$(( $$ % 200 + 20 ))
A=z4a$$
B=z4b$$
com=27
work=$build/netns-work-$$
sim=
cleanup() {
  netns_stop_servers
  if [ -n "$sim" ]; then
    kill "$sim" 2>/dev/null
    wait "$sim" 2>/dev/null
  fi
  z4_netns_down
  rm -rf "$work"
}
trap cleanup EXIT
rm -rf "$work"
mkdir -p "$work"

z4_netns_up "$A" "10.77.$net.1/24" "$B" "10.77.$net.2/24" || { echo "no network namespaces here"; exit 1; }

# The simulated machine of B, listed among B's ports.
netns_sim_start "$B" "$com" || exit 1

z4_netns_start_wineserver "$A"
z4_netns_start_wineserver "$B"
# A client with windows: A's desktop process starts here, on /dev/null, so
# that it never holds the client's output (the X socket's file is reachable
# from inside the namespace).
if [ -n "${DISPLAY:-}" ]; then
  z4_netns_exec "$A" "$Z4_WINE" rundll32.exe user32.dll,GetDesktopWindow >/dev/null 2>&1 </dev/null || true
fi

z4_netns_exec "$B" "$Z4_WINE" "$host" --port 5551 \
  --ready "Z:$work/b.ready" --stop "Z:$work/stop" >"$work/b.log" 2>&1 </dev/null &
z4_netns_exec "$B" "$Z4_WINE" "$host" --port 5552 --pipe '\\.\Pipe\Z4TOOL_MEMORY_SERVER' \
  --stand-in --emit-log 6 \
  --ready "Z:$work/m.ready" --stop "Z:$work/stop" >"$work/m.log" 2>&1 </dev/null &
z4_netns_exec "$A" "$Z4_WINE" "$host" --port 5551 \
  --ready "Z:$work/a.ready" --stop "Z:$work/stop" >"$work/a.log" 2>&1 </dev/null &
for _ in $(seq 1 600); do
  [ -f "$work/a.ready" ] && [ -f "$work/b.ready" ] && [ -f "$work/m.ready" ] && break
  sleep 0.1
done
if ! [ -f "$work/a.ready" ] || ! [ -f "$work/b.ready" ] || ! [ -f "$work/m.ready" ]; then
  echo "the servers did not start"
  for n in a b m; do echo "== $n: ready $([ -f "$work/$n.ready" ] && echo yes || echo no)"; cat "$work/$n.log"; done
  exit 1
fi

export Z4_NETNS_CLIENT=10.77.$net.1 Z4_NETNS_SERVER=10.77.$net.2 Z4_NETNS_UNREACHABLE=10.77.$net.3
export Z4SIM_CONTROL_DIR="Z:$work/sim/requests" Z4SIM_COM=$com
z4_netns_exec "$A" "$Z4_WINE" "$client" \
  "--gtest_output=xml:Z:$results/$name.xml" </dev/null
rc=$?
[ $rc -ne 0 ] && tail -20 "$work/sim.log"
if ! netns_stop_servers; then echo "a server did not stop"; rc=1; fi
exit $rc

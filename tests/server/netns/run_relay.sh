#!/bin/bash
# Three namespaces in a row: computer A, the relay R and computer B. B runs
# the server process proper, whose port worker drives the machine simulator
# on a pty (COM 14 of B's prefix: the older protocol names COM 1-16 only),
# and a server that speaks only the older protocol (UDP 5552). A runs a
# server and the client test program. R runs the UDP relay: on 10.77.N.2 it
# passes only UDP, by the client's script (so A's switch reaches B over the
# older protocol), on 10.77.N.3 it passes TCP and UDP unchanged, on
# 10.77.N.4 UDP by the script again (a link of its own), on 10.77.N.5 UDP by
# the script to the older server.
# The relay's log is checked afterwards. Everything started here is ended
# here.
#   run_relay.sh BUILD_DIR RESULTS_DIR HOST_EXE CLIENT_EXE
set -u
build=$1
results=$2
host=$3
client=$4
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
source "$root/tools/lib/env.sh"
source "$here/netns_sim.sh"
source "$here/relay_net.sh"
z4_wine_env "$build"

net=$(( $$ % 200 + 20 ))
A=z4ra$$
R=z4rr$$
B=z4rb$$
com=14
work=$build/relay-work-$$
sim=
relay=
older=
stop_older() {
  [ -n "$older" ] || return 0
  kill "$older" 2>/dev/null
  wait "$older" 2>/dev/null
  older=
}
cleanup() {
  stop_older
  netns_stop_servers
  local p
  for p in $sim $relay; do
    kill "$p" 2>/dev/null
    wait "$p" 2>/dev/null
  done
  z4_netns_down
  [ -n "${Z4_KEEP_RELAY_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
rm -rf "$work"
mkdir -p "$work"

relay_net_up "$A" "$R" "$B" "$net" || { echo "no network namespaces here"; exit 1; }
ip -n "$R" addr add "10.77.$net.4/24" dev "v$R" && ip -n "$R" addr add "10.77.$net.5/24" dev "v$R" ||
  { echo "no addresses for the relay"; exit 1; }

# The simulated machine of B, listed among B's ports.
netns_sim_start "$B" "$com" || exit 1

echo lossy >"$work/phase"
ip netns exec "$R" python3 "$here/udp_relay.py" --listen "10.77.$net.2:5551" \
  --server "10.78.$net.2:5551" --via "10.78.$net.1:5551" \
  --plain "10.77.$net.3:5551" --plain-via "10.78.$net.1:5553" --tcp-plain \
  --fresh "10.77.$net.4:5551" --fresh-via "10.78.$net.1:5554" \
  --older "10.77.$net.5:5551" --older-server "10.78.$net.2:5552" --older-via "10.78.$net.1:5555" \
  --phase-file "$work/phase" --log "$work/relay.log" --ready "$work/r.ready" --stop "$work/stop" \
  >"$work/relay.out" 2>&1 </dev/null &
relay=$!

ip netns exec "$B" python3 "$root/tests/server/older/older_server.py" --address "10.78.$net.2" --port 5552 \
  --log "$work/older.log" >"$work/older.out" 2>&1 </dev/null &
older=$!

z4_netns_start_wineserver "$A"
z4_netns_start_wineserver "$B"

z4_netns_exec "$B" "$Z4_WINE" "$host" --port 5551 \
  --ready "Z:$work/b.ready" --stop "Z:$work/stop" >"$work/b.log" 2>&1 </dev/null &
z4_netns_exec "$A" "$Z4_WINE" "$host" --port 5551 \
  --ready "Z:$work/a.ready" --stop "Z:$work/stop" >"$work/a.log" 2>&1 </dev/null &
for _ in $(seq 1 600); do
  [ -f "$work/a.ready" ] && [ -f "$work/b.ready" ] && [ -f "$work/r.ready" ] && break
  sleep 0.1
done
if ! [ -f "$work/a.ready" ] || ! [ -f "$work/b.ready" ] || ! [ -f "$work/r.ready" ]; then
  echo "the servers did not start"
  for n in a b r; do echo "== $n: ready $([ -f "$work/$n.ready" ] && echo yes || echo no)"; done
  cat "$work/a.log" "$work/b.log" "$work/relay.out"
  exit 1
fi

export Z4_RELAY_ADDRESS=10.77.$net.2 Z4_RELAY_PLAIN_ADDRESS=10.77.$net.3 Z4_RELAY_PHASE="Z:$work/phase"
export Z4_RELAY_FRESH_ADDRESS=10.77.$net.4 Z4_RELAY_OLDER_ADDRESS=10.77.$net.5
export Z4SIM_CONTROL_DIR="Z:$work/sim/requests" Z4SIM_COM=$com
z4_netns_exec "$A" "$Z4_WINE" "$client" \
  "--gtest_output=xml:Z:$results/switch_relay_tests.xml" </dev/null
rc=$?
[ $rc -ne 0 ] && tail -20 "$work/sim.log"
stop_older
if ! netns_stop_servers; then echo "a server did not stop"; rc=1; fi
python3 "$here/check_relay_log.py" "$work/relay.log" || rc=1
exit $rc

#!/bin/bash
# The benchmark of block reads between two computers through the relay (see
# relay_net.sh): B runs a server whose machines are memory, A a server and
# the benchmark program; R passes the older protocol on 10.77.N.2 and TCP on
# 10.77.N.3 unchanged, and a bare UDP echo of B on port 7007.
#   bench_relay.sh BUILD_DIR HOST_EXE BENCH_EXE [SECONDS]
set -u
build=$1
host=$2
bench=$3
seconds=${4:-5}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
source "$root/tools/lib/env.sh"
source "$here/relay_net.sh"
z4_wine_env "$build"

net=$(( $$ % 200 + 20 ))
A=z4ba$$
R=z4br$$
B=z4bb$$
work=$build/relay-bench-$$
cleanup() {
  touch "$work/stop" 2>/dev/null
  for _ in $(seq 1 300); do
    jobs -pr | grep -q . || break
    sleep 0.1
  done
  z4_netns_down
  rm -rf "$work"
}
trap cleanup EXIT
rm -rf "$work"
mkdir -p "$work"
relay_net_up "$A" "$R" "$B" "$net" || { echo "no network namespaces here"; exit 1; }
ip netns exec "$R" python3 "$here/udp_relay.py" --listen "10.77.$net.2:5551" \
  --server "10.78.$net.2:5551" --via "10.78.$net.1:5551" \
  --plain "10.77.$net.3:5551" --plain-via "10.78.$net.1:5553" --tcp-plain \
  --log "$work/relay.log" --stop "$work/stop" >"$work/relay.out" 2>&1 </dev/null &
ip netns exec "$R" python3 "$here/udp_relay.py" --listen "10.77.$net.2:7007" \
  --server "10.78.$net.2:7007" --via "10.78.$net.1:7007" \
  --log "$work/echo-relay.log" --stop "$work/stop" >"$work/echo-relay.out" 2>&1 </dev/null &
ip netns exec "$B" python3 "$here/udp_echo.py" "10.78.$net.2:7007" "$work/stop" >"$work/echo.out" 2>&1 </dev/null &

z4_netns_start_wineserver "$A"
z4_netns_start_wineserver "$B"
z4_netns_exec "$B" "$Z4_WINE" "$host" --port 5551 --stand-in \
  --ready "Z:$work/b.ready" --stop "Z:$work/stop" >"$work/b.log" 2>&1 </dev/null &
z4_netns_exec "$A" "$Z4_WINE" "$host" --port 5551 \
  --ready "Z:$work/a.ready" --stop "Z:$work/stop" >"$work/a.log" 2>&1 </dev/null &
for _ in $(seq 1 600); do
  [ -f "$work/a.ready" ] && [ -f "$work/b.ready" ] && break
  sleep 0.1
done
[ -f "$work/a.ready" ] && [ -f "$work/b.ready" ] || { echo "the servers did not start"; cat "$work/a.log" "$work/b.log"; exit 1; }
Z4_RELAY_ADDRESS=10.77.$net.2 Z4_RELAY_PLAIN_ADDRESS=10.77.$net.3 Z4_ECHO_PORT=7007 \
  z4_netns_exec "$A" "$Z4_WINE" "$bench" "$seconds" </dev/null

#!/bin/bash
# Two computers in network namespaces: in B a server whose machines are
# memory and whose COM 6 logs a message every 100 ms; in A a server and the
# client test program, which reaches B's machines through A's switch over
# TCP. Everything started here is ended here.
#   run_netns.sh BUILD_DIR RESULTS_DIR HOST_EXE CLIENT_EXE
set -u
build=$1
results=$2
host=$3
client=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../../tools/lib/env.sh"
z4_wine_env "$build"

net=$(( $$ % 200 + 20 ))
A=z4a$$
B=z4b$$
work=$build/netns-work-$$
cleanup() {
  touch "$work/stop" 2>/dev/null
  local i
  for i in $(seq 1 100); do
    jobs -pr | grep -q . || break
    sleep 0.1
  done
  z4_netns_down
  rm -rf "$work"
}
trap cleanup EXIT
rm -rf "$work"
mkdir -p "$work"

z4_netns_up "$A" "10.77.$net.1/24" "$B" "10.77.$net.2/24" || { echo "no network namespaces here"; exit 1; }
z4_netns_start_wineserver "$A"
z4_netns_start_wineserver "$B"

z4_netns_exec "$B" "$Z4_WINE" "$host" --port 5551 --stand-in --emit-log 6 \
  --ready "Z:$work/b.ready" --stop "Z:$work/stop" >"$work/b.log" 2>&1 </dev/null &
z4_netns_exec "$A" "$Z4_WINE" "$host" --port 5551 --stand-in \
  --ready "Z:$work/a.ready" --stop "Z:$work/stop" >"$work/a.log" 2>&1 </dev/null &
for i in $(seq 1 600); do
  [ -f "$work/a.ready" ] && [ -f "$work/b.ready" ] && break
  sleep 0.1
done
if ! [ -f "$work/a.ready" ] || ! [ -f "$work/b.ready" ]; then
  echo "the servers did not start"; cat "$work/a.log" "$work/b.log"; exit 1
fi

export Z4_NETNS_SERVER=10.77.$net.2 Z4_NETNS_UNREACHABLE=10.77.$net.3
z4_netns_exec "$A" "$Z4_WINE" "$client" \
  "--gtest_output=xml:Z:$results/switch_netns_tests.xml" </dev/null
rc=$?
touch "$work/stop"
for i in $(seq 1 300); do
  jobs -pr | grep -q . || break
  sleep 0.1
done
if jobs -pr | grep -q .; then echo "a server did not stop"; rc=1; fi
exit $rc

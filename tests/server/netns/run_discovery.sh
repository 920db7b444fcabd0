#!/bin/bash
# Two computers in network namespaces: A runs the switch host on every
# address of its own (so that it answers discovery by broadcast), B the
# discovery peer (discovery_peer.py). Nothing leaves the two namespaces.
# Everything started here is ended here.
#   run_discovery.sh BUILD_DIR HOST_EXE
set -u
build=$1
host=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
source "$root/tools/lib/env.sh"
source "$here/netns_sim.sh"
z4_wine_env "$build"

net=$(( ($$ + 97) % 200 + 20 ))
A=z4da$$
B=z4db$$
work=$build/discovery-work-$$
sim=
cleanup() {
  netns_stop_servers
  z4_netns_down
  rm -rf "$work"
}
trap cleanup EXIT
rm -rf "$work"
mkdir -p "$work"

z4_netns_up "$A" "10.79.$net.1/24" "$B" "10.79.$net.2/24" || { echo "no network namespaces here"; exit 1; }
z4_netns_start_wineserver "$A"
z4_netns_exec "$A" "$Z4_WINE" "$host" --port 5551 --stand-in \
  --ready "Z:$work/a.ready" --stop "Z:$work/stop" >"$work/a.log" 2>&1 </dev/null &
for _ in $(seq 1 1200); do
  [ -f "$work/a.ready" ] && break
  sleep 0.1
done
if ! [ -f "$work/a.ready" ]; then
  echo "the switch host did not start"
  cat "$work/a.log"
  exit 1
fi
ip netns exec "$B" python3 "$here/discovery_peer.py" "10.79.$net.1" 5551 </dev/null
rc=$?
if ! netns_stop_servers; then echo "the switch host did not stop"; rc=1; fi
exit $rc

#!/bin/bash
# Two computers in network namespaces. B's server port is held by a listener
# whose accept queue is full until the kernel has dropped three SYNs of A
# (late_listener.py), then relays to B's switch host (memory machines) on
# port 5552; B answers no older-protocol frame on 5551. A runs a switch
# host and the client test program, whose request for B's machine waits in
# A's switch while the connection attempt runs its round.
# Everything started here is ended here.
#   run_connect_round.sh BUILD_DIR RESULTS_DIR HOST_EXE CLIENT_EXE
set -u
build=$1
results=$2
host=$3
client=$4
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
source "$root/tools/lib/env.sh"
source "$here/netns_sim.sh"
z4_wine_env "$build"

net=$(( ($$ + 53) % 200 + 20 ))
A=z4ca$$
B=z4cb$$
work=$build/connect-round-work-$$
sim=
cleanup() {
  netns_stop_servers
  z4_netns_down
  rm -rf "$work"
}
trap cleanup EXIT
rm -rf "$work"
mkdir -p "$work"

z4_netns_up "$A" "10.81.$net.1/24" "$B" "10.81.$net.2/24" || { echo "no network namespaces here"; exit 1; }
# A retransmits its SYN as TCP has done for long (after 1, 3 and 7 s), not in
# the linear steps of newer kernels, whose fourth SYN would come within 4 s.
ip netns exec "$A" sysctl -qw net.ipv4.tcp_syn_linear_timeouts=0 2>/dev/null || true
ip netns exec "$B" python3 "$here/late_listener.py" 5551 5552 3 "$work/late.ready" "$work/dropped" "$work/stop" \
  >"$work/late.log" 2>&1 </dev/null &
z4_netns_start_wineserver "$A"
z4_netns_start_wineserver "$B"
z4_netns_exec "$B" "$Z4_WINE" "$host" --port 5552 --pipe '\\.\Pipe\Z4TOOL_MEMORY_SERVER' --stand-in \
  --ready "Z:$work/b.ready" --stop "Z:$work/stop" >"$work/b.log" 2>&1 </dev/null &
z4_netns_exec "$A" "$Z4_WINE" "$host" --port 5551 \
  --ready "Z:$work/a.ready" --stop "Z:$work/stop" >"$work/a.log" 2>&1 </dev/null &
for _ in $(seq 1 600); do
  [ -f "$work/a.ready" ] && [ -f "$work/b.ready" ] && [ -f "$work/late.ready" ] && break
  sleep 0.1
done
if ! [ -f "$work/a.ready" ] || ! [ -f "$work/b.ready" ] || ! [ -f "$work/late.ready" ]; then
  echo "the servers did not start"
  for n in a b late; do echo "== $n"; cat "$work/$n.log"; done
  exit 1
fi

export Z4_NETNS_SERVER=10.81.$net.2
z4_netns_exec "$A" "$Z4_WINE" "$client" "--gtest_output=xml:Z:$results/switch_connect_round.xml" </dev/null
rc=$?
if ! [ -f "$work/dropped" ]; then
  echo "B's listener saw fewer than three SYNs dropped"
  cat "$work/late.log"
  rc=1
fi
if ! netns_stop_servers; then echo "a server did not stop"; rc=1; fi
exit $rc

#!/bin/bash
# One computer in a network namespace of its own (loopback only), with a
# wineserver of its own limited to 1024 file descriptors and traced for its
# accept calls (under Wine the wineserver accepts for Winsock). The switch
# host listens on 127.0.0.1; hold_handles.exe takes every descriptor left;
# accept_shortage_peer.py connects meanwhile, sees accept fail in the trace,
# lets the descriptors go and expects the listener to serve on.
# Everything started here is ended here.
#   run_accept_shortage.sh BUILD_DIR HOST_EXE HOLD_HANDLES_EXE
set -u
build=$1
host=$2
holder=$3
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
source "$root/tools/lib/env.sh"
z4_wine_env "$build"

A=z4acc$$
port=5551
work=$build/accept-work-$$
tracer=
server=
holding=
# Asks the host to stop (the stop file) and waits for it.
stop_host() {
  touch "$work/stop" 2>/dev/null
  local i
  for i in $(seq 1 300); do
    kill -0 "$server" 2>/dev/null || { wait "$server"; return; }
    sleep 0.1
  done
  return 1
}
cleanup() {
  exec 9>&- 2>/dev/null
  [ -n "$server" ] && stop_host
  [ -n "$holding" ] && wait "$holding" 2>/dev/null
  z4_netns_down
  if [ -n "$tracer" ]; then
    kill "$tracer" 2>/dev/null
    wait "$tracer" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
rm -rf "$work"
mkdir -p "$work"
command -v strace >/dev/null || { echo "strace is missing (tools/setup installs it)"; exit 1; }

ip netns add "$A" || { echo "no network namespaces here"; exit 1; }
Z4_NETNS_MADE+=("$A")
ip -n "$A" link set lo up
prefix=$(z4_netns_wine "$A") || exit 1
# The prefix is brought up to date with the usual limits, then its
# wineserver runs again under the limit and the trace.
z4_netns_start_wineserver "$A"
z4_netns_exec "$A" "$Z4_WINESERVER" -k >/dev/null 2>&1
z4_netns_exec "$A" "$Z4_WINESERVER" -w >/dev/null 2>&1
ip netns exec "$A" env WINEPREFIX="$prefix" prlimit --nofile=1024:1024 \
  strace -f -o "$work/accept.trace" -e trace=accept,accept4 "$Z4_WINESERVER" -f -p \
  >/dev/null 2>&1 </dev/null &
tracer=$!
# Every Wine process of the namespace must find this wineserver, not start
# one of its own: its socket is up before anything else starts.
traced=
for _ in $(seq 1 600); do
  traced=$(pgrep -P "$tracer" -x wineserver64 | head -1)
  [ -n "$traced" ] && [ -S "/proc/$traced/cwd/socket" ] && break
  sleep 0.1
done
[ -n "$traced" ] && [ -S "/proc/$traced/cwd/socket" ] || { echo "the traced wineserver did not start"; exit 1; }

z4_netns_exec "$A" "$Z4_WINE" "$host" --port $port --bind 127.0.0.1 --stand-in \
  --ready "Z:$work/a.ready" --stop "Z:$work/stop" >"$work/a.log" 2>&1 </dev/null &
server=$!
for _ in $(seq 1 1200); do
  [ -f "$work/a.ready" ] && break
  sleep 0.1
done
if ! [ -f "$work/a.ready" ]; then
  echo "the switch host did not start"
  cat "$work/a.log"
  exit 1
fi

mkfifo "$work/holder.in"
z4_netns_exec "$A" "$Z4_WINE" "$holder" "Z:$work/held.txt" <"$work/holder.in" >"$work/holder.out" 2>&1 &
holding=$!
exec 9>"$work/holder.in"  # held open here, so that the holder waits for its line
ip netns exec "$A" python3 "$here/accept_shortage_peer.py" $port "$work/holder.in" "$work/holder.out" \
  "$work/accept.trace" </dev/null
rc=$?
exec 9>&-
servers=$(for p in $(ip netns pids "$A"); do [ "$(cat /proc/$p/comm 2>/dev/null)" = wineserver64 ] && echo "$p"; done)
if [ "$servers" != "$traced" ]; then echo "not the traced wineserver alone: $servers"; rc=1; fi
if ! stop_host; then echo "the switch host did not stop cleanly"; rc=1; fi
server=
[ $rc -eq 0 ] || cat "$work/a.log"
exit $rc

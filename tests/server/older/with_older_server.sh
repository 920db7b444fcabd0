#!/bin/bash
# Runs a Windows test executable under Wine with the Python older-protocol
# server on a loopback UDP port (given to the test as Z4OLD_PORT), and stops
# the server afterwards whatever happens.
#   with_older_server.sh BUILD_DIR [SERVER-ARGS...] -- EXE [ARGS...]
set -u
build=$1; shift
args=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do args+=("$1"); shift; done
shift
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
source "$root/tools/lib/env.sh"
z4_wine_env "$build"
z4_wine_boot
dir=$(mktemp -d "$build/older-server.XXXXXX")
python3 "$here/older_server.py" --port 0 --port-file "$dir/port" --log "$dir/frames.log" --events "$dir/events" "${args[@]}" \
  >"$dir/server.log" 2>&1 </dev/null &
server=$!
rc=1
# A failed run keeps the server's frame log for reading.
stop_server() {
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  if [ $rc -eq 0 ]; then rm -rf "$dir"; else echo "the older server's frames and log stay in $dir"; fi
}
trap stop_server EXIT
for _ in $(seq 1 250); do
  [ -s "$dir/port" ] && break
  sleep 0.02
done
export Z4OLD_PORT=$(cat "$dir/port")
export Z4OLD_DIR="Z:$dir"
z4_wine_run "$Z4_WINE" "$@"
rc=$?
[ $rc -ne 0 ] && tail -20 "$dir/server.log"
exit $rc

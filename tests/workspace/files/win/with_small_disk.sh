#!/bin/bash
# Runs a Windows test executable under Wine with a size-limited tmpfs as a
# folder of its own, named to the test in Z4_SMALL_DISK (a Z: path), and
# unmounts it afterwards whatever happens.
#   with_small_disk.sh BUILD_DIR SIZE -- EXE [ARGS...]
# Mounting needs root; elsewhere the run is skipped (exit code 77).
set -u
build=$1 size=$2; shift 2
[ "${1:-}" = -- ] && shift
root=$(cd "$(dirname "$0")/../../../.." && pwd)
dir=$build/small-disk/$$
mkdir -p "$dir"
if ! mount -t tmpfs -o size="$size" z4small "$dir" 2>/dev/null; then
  rmdir "$dir"
  echo "no tmpfs can be mounted here: skipped"
  exit 77
fi
trap 'umount -l "$dir"; rmdir "$dir"' EXIT
source "$root/tools/lib/env.sh"
z4_wine_env "$build"
z4_wine_boot
export Z4_SMALL_DISK="Z:${dir//\//\\}"
z4_wine_run "$Z4_WINE" "$@"

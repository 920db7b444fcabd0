#!/bin/bash
# The log option dialog tests under Wine beside the PLC simulator, in a
# folder of their own; then the profiles they left are read by Python.
#   run_dialog_tests.sh BUILD_DIR -- EXE [ARGS...]
set -u
build=$1; shift
[ "${1:-}" = -- ] && shift
here=$(cd "$(dirname "$0")" && pwd)
dir=$build/logoptions-test
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir" || exit 1
"$here/../plc/with_plcsim.sh" "$build" logoptions -- "$@" || exit 1
python3 "$here/check_logoptions_profile.py" "$dir"

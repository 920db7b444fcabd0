#!/bin/bash
# The jobs test under Wine beside the PLC simulator, in a folder of its own;
# then the profile it left is read by Python's configparser.
#   run_jobs_test.sh BUILD_DIR -- EXE [ARGS...]
set -u
build=$1; shift
[ "${1:-}" = -- ] && shift
here=$(cd "$(dirname "$0")" && pwd)
dir=$build/jobs-test
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir" || exit 1
"$here/../plc/with_plcsim.sh" "$build" jobs -- "$@" || exit 1
python3 "$here/check_profile.py" "$dir/jobs_PlcTestThroughTheServerGivesDurationsAndErrorTexts.ini"

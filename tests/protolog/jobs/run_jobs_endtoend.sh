#!/bin/bash
# The end-to-end job tests beside the simulated logging machine on COM 41,
# then their log files read by the independent reader.
#   run_jobs_endtoend.sh BUILD_DIR -- EXE [ARGS...]
set -u
build=$1; shift
[ "${1:-}" = -- ] && shift
here=$(cd "$(dirname "$0")" && pwd)
"$here/../../devicelink/serial/with_sim.sh" "$build" 41 pro2log --no-pacing --parts 3 --welding -- "$@" || exit 1
python3 "$here/check_joblogs.py" "$(pwd)/e2elogs" 41 || exit 1
python3 "$here/check_stream.py" "$(pwd)/streamlogs" 41 "$here/stream_runs.jsonl"

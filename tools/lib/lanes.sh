# The lanes of a test run: computers of the run's own (tests/support/
# computer.sh: a prefix copy, its own wineserver and its own display) for the
# timed suites, which answer a simulated machine or peer in real time. One
# wineserver serves every Wine call of the programs on its prefix: beside the
# other suites a timed suite's calls wait in its queue and its program is late
# on the line. ctest hands each timed suite a lane of its own (the resource
# "lanes", cmake/Z4.cmake z4_timed); its programs run there (z4_wine_env).
# Sourced after tools/lib/env.sh.
#   z4_lanes_up BUILD COUNT   makes BUILD/computers/lane0.. and starts them
#   z4_lanes_down BUILD       ends them and removes their prefixes

z4_lanes_up() {
  local build=$1 count=$2 i pids=() failed=0
  Z4_LANES_UP=$build
  for ((i = 0; i < count; i++)); do
    (
      source "$Z4_ROOT/tests/support/computer.sh"
      # The lane serves a timed suite's program: its wineserver, display and
      # Wine's services run at that program's priority.
      z4_raise_priority
      computer_up "$build" "lane$i" || exit 1
      echo "$DISPLAY" >"$Z4_COMPUTER/display.txt"
      echo "$Z4_COMPUTER_XVFB" >"$Z4_COMPUTER/xvfb.pid"
    ) &
    pids+=($!)
  done
  for i in "${pids[@]}"; do wait "$i" || failed=1; done
  return $failed
}

z4_lanes_down() {
  local build=$1 lane pid
  for lane in "$build"/computers/lane*; do
    [ -d "$lane/prefix" ] || continue
    WINEPREFIX=$lane/prefix "$Z4_WINESERVER" -k >/dev/null 2>&1 || true
    pid=$(cat "$lane/xvfb.pid" 2>/dev/null)
    [ -n "$pid" ] && kill "$pid" >/dev/null 2>&1
    rm -rf "$lane/prefix"
  done
  Z4_LANES_UP=
}

# The lane ctest gave this test ("id:N,slots:1" in CTEST_RESOURCE_GROUP_0_LANES):
# prints its folder, or nothing when the test has none or the lane is not up.
z4_lane_of_this_test() {
  local build=$1 spec=${CTEST_RESOURCE_GROUP_0_LANES:-} id
  [ -n "$spec" ] || return 0
  id=${spec#id:}
  id=${id%%,*}
  [ -f "$build/computers/lane$id/display.txt" ] && echo "$build/computers/lane$id"
}

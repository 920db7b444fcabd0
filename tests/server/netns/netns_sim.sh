# What the namespace runs share, sourced after tools/lib/env.sh with `work`
# (the run's folder) set:
#   netns_sim_start NAME COM   the machine simulator on a pty, registered as
#                              COM of namespace NAME's prefix before its
#                              wineserver starts for good; sets `sim`
#   netns_stop_servers         asks every server of the run to stop (the
#                              stop file) and waits for them, the simulator
#                              aside
netns_sim_start() {
  local name=$1 com=$2 prefix
  mkdir -p "$work/sim/requests"
  # Unpaced unless the run asks for a pace (tests/devicelink/serial/with_sim.sh).
  local prio
  read -ra prio <<<"$(z4_machine_priority)"
  "${prio[@]}" python3 "$Z4_ROOT/tools/simulator/z4sim.py" --device usb --link "$work/sim/tty" \
    --control "$work/sim/ctl" --control-dir "$work/sim/requests" --speed "${Z4SIM_SPEED:-0}" \
    >"$work/sim.log" 2>&1 </dev/null &
  sim=$!
  prefix=$(z4_netns_wine "$name") || return 1
  z4_netns_exec "$name" "$Z4_WINE" reg add 'HKLM\Software\Wine\Ports' /v "COM$com" /d "$work/sim/tty" /f \
    >/dev/null 2>&1 </dev/null
  z4_netns_exec "$name" "$Z4_WINESERVER" -w
  ln -sfn "$work/sim/tty" "$prefix/dosdevices/com$com"
  for _ in $(seq 1 200); do
    [ -S "$work/sim/ctl" ] && [ -L "$work/sim/tty" ] && break
    sleep 0.05
  done
  [ -L "$work/sim/tty" ] || { echo "the simulator did not start"; cat "$work/sim.log"; return 1; }
}

netns_stop_servers() {
  touch "$work/stop" 2>/dev/null
  local i
  for i in $(seq 1 300); do
    jobs -pr | grep -v "^${sim:-x}\$" | grep -q . || return 0
    sleep 0.1
  done
  return 1
}

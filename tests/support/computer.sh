# A computer of its own for one test: a copy of the build's booted Wine
# prefix with its own wineserver and its own X display, for suites whose
# objects are one per computer (the installed service, COM classes, named
# mutexes and events, the clipboard, the active window). Sourced after
# tools/lib/env.sh.
#   computer_up BUILD NAME   makes BUILD/computers/NAME (kept for its logs)
#                            with prefix/, starts its server and display and
#                            exports WINEPREFIX, Z4_COMPUTER_PREFIX, DISPLAY;
#                            with Z4_COMPUTER_PORTS set, only the simulator
#                            ports it lists are there
#   computer_program DIR     the program's folder DIR (under the computer)
#                            with Z4Tool.exe, the test build of the program
#                            (app/shell/test-clock: its test seams, the
#                            message log among them); exports
#                            Z4_TEST_PROGRAM_DIR
#   computer_windows VERSION the Windows version Wine reports there (winxp, ...)
#   With Z4_COMPUTER_EVENT_LOG set, computer_up boots it so that the lines
#   its services hand to the event log (ReportEventW, which Wine only
#   traces) land in NAME/events.log.
#   computer_down            ends them and removes the prefix
Z4_COMPUTER=
Z4_COMPUTER_XVFB=

computer_up() {
  local build=$1 name=$2 base f
  base=$build/wine/prefix
  Z4_COMPUTER=$build/computers/$name
  [ -f "$base/system.reg" ] || { echo "no booted Wine prefix in $base" >&2; return 1; }
  rm -rf "$Z4_COMPUTER"
  mkdir -p "$Z4_COMPUTER" || { echo "cannot make $Z4_COMPUTER" >&2; return 1; }
  # Hard links for the files Wine only reads; real copies of those it
  # rewrites in place (the registry, the profile files of Windows).
  cp -al "$base" "$Z4_COMPUTER/prefix" || { echo "cannot copy the prefix to $Z4_COMPUTER" >&2; return 1; }
  for f in "$Z4_COMPUTER"/prefix/*.reg "$Z4_COMPUTER"/prefix/drive_c/windows/*.ini; do
    [ -f "$f" ] || continue
    rm -f "$f" && cp "$base/${f#"$Z4_COMPUTER"/prefix/}" "$f"
  done
  rm -f "$Z4_COMPUTER/prefix/.update-timestamp.lock"
  # Only what the test starts runs there (no service left to start itself).
  z4_no_service_autostart "$Z4_COMPUTER/prefix/system.reg" || { echo "cannot set up the registry of $name" >&2; return 1; }
  # Z4_COMPUTER_PORTS set: the simulator's ports it names, and no other.
  if [ -n "${Z4_COMPUTER_PORTS+set}" ]; then
    # shellcheck disable=SC2086
    z4_keep_sim_ports "$Z4_COMPUTER/prefix" $Z4_COMPUTER_PORTS \
      || { echo "cannot set up the ports of $name" >&2; return 1; }
  fi
  export WINEPREFIX=$Z4_COMPUTER/prefix Z4_COMPUTER_PREFIX=$Z4_COMPUTER/prefix
  # Its own display: the active window, the pointer and the clipboard's
  # owner are the test's alone.
  if [ -z "${Z4_COMPUTER_SHARED_DISPLAY:-}" ]; then
    local fifo=$Z4_COMPUTER/display n=
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >"$Z4_COMPUTER/xvfb.log" 2>&1 </dev/null &
    Z4_COMPUTER_XVFB=$!
    read -r -t 30 n <"$fifo"
    rm -f "$fifo"
    [ -n "$n" ] || { echo "Xvfb for $name did not start (see $Z4_COMPUTER/xvfb.log)" >&2; return 1; }
    export DISPLAY=:$n
  fi
  # Its own wineserver (the prefix differs), with Wine's background
  # processes and the desktop started on /dev/null so that none holds the
  # test's output.
  "$Z4_WINESERVER" -p >/dev/null 2>&1 </dev/null
  if [ -n "${Z4_COMPUTER_EVENT_LOG:-}" ]; then
    # The services inherit the trace setting and the error output of the
    # service manager that the boot starts.
    WINEDEBUG=+eventlog "$Z4_WINE" wineboot >/dev/null 2>"$Z4_COMPUTER/events.log" </dev/null || true
  else
    "$Z4_WINE" wineboot >/dev/null 2>&1 </dev/null || true
  fi
  "$Z4_WINE" rundll32.exe user32.dll,GetDesktopWindow >/dev/null 2>&1 </dev/null || true
}

computer_program() {
  local dir=$1 build exe
  build=$(dirname "$(dirname "$Z4_COMPUTER")")
  exe=$build/app/shell/test-clock/Z4Tool.exe
  mkdir -p "$dir" || { echo "cannot make the program folder $dir" >&2; return 1; }
  ln -f "$exe" "$dir/Z4Tool.exe" 2>/dev/null \
    || cp "$exe" "$dir/Z4Tool.exe" \
    || { echo "cannot put $exe into $dir" >&2; return 1; }
  export Z4_TEST_PROGRAM_DIR="Z:${dir//\//\\}"
}

# computer_windows VERSION: the Windows version Wine reports to the programs
# started from now on (HKCU\Software\Wine "Version", as "winecfg /v" sets it).
computer_windows() {
  "$Z4_WINE" reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d "$1" /f >/dev/null 2>&1 </dev/null \
    || { echo "cannot set Windows version $1 on $Z4_COMPUTER" >&2; return 1; }
}

computer_down() {
  [ -n "$Z4_COMPUTER" ] || return 0
  "$Z4_WINESERVER" -k >/dev/null 2>&1 || true
  "$Z4_WINESERVER" -w >/dev/null 2>&1 || true
  if [ -n "$Z4_COMPUTER_XVFB" ]; then
    kill "$Z4_COMPUTER_XVFB" 2>/dev/null
    wait "$Z4_COMPUTER_XVFB" 2>/dev/null
    Z4_COMPUTER_XVFB=
  fi
  rm -rf "$Z4_COMPUTER/prefix"
  Z4_COMPUTER=
}

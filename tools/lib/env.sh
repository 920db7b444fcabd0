# Shared by tools/setup, tools/test, tools/run and tools/wine-exec.
# Wine, Xvfb and the build directories of one checkout.

Z4_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
Z4_BUILD=${Z4_BUILD:-$Z4_ROOT/build/cross}          # the shipped i686 program
Z4_BUILD64=${Z4_BUILD64:-$Z4_ROOT/build/cross64}    # 64-bit test flavour
Z4_NATIVE_BUILD=${Z4_NATIVE_BUILD:-$Z4_ROOT/build/native}
Z4_WINESERVER=/usr/lib/wine/wineserver64
# The compiler cache sees paths relative to the checkout, so that every
# checkout of the same sources shares its entries.
export CCACHE_BASEDIR=$Z4_ROOT
export CCACHE_NOHASHDIR=1

# Some machines (e.g. virtual machines without a 32-bit compatibility mode)
# cannot execute 32-bit x86 code, so the 32-bit Wine loader cannot start.
# There the tests run a 64-bit build of the same sources under 64-bit Wine.
z4_can_run_32bit() {
  /usr/lib/wine/wine --version >/dev/null 2>&1
}

# The build tree whose tests run on this machine.
z4_test_build() {
  if [ -n "${Z4_TEST_ARCH:-}" ]; then
    [ "$Z4_TEST_ARCH" = x86_64 ] && echo "$Z4_BUILD64" || echo "$Z4_BUILD"
  elif z4_can_run_32bit; then
    echo "$Z4_BUILD"
  else
    echo "$Z4_BUILD64"
  fi
}

# Configures a build tree with its preset of CMakePresets.json: the i686 and
# x86_64 Windows builds and the native sanitizer build.
#   z4_configure BUILD-DIR [CMAKE-ARGS...]
z4_configure() {
  local dir preset
  dir=$(realpath -m "$1"); shift
  case "$dir" in
    "$Z4_BUILD64") preset=windows-x86_64 ;;
    "$Z4_NATIVE_BUILD") preset=native ;;
    *) preset=windows-i686 ;;
  esac
  (cd "$Z4_ROOT" && cmake --preset "$preset" -B "$dir" "$@")
}

# The Wine environment of one build tree: a prefix of its own, no Mono/Gecko,
# quiet. The prefix's architecture follows the build's.
z4_wine_env() {
  local build=${1:-$Z4_BUILD}
  Z4_WINE_BUILD=$(realpath -m "$build")
  # A test on a computer of its own (tests/support/computer.sh) keeps it; a
  # timed suite runs on the lane ctest gave it (tools/lib/lanes.sh).
  export WINEPREFIX=${Z4_COMPUTER_PREFIX:-$Z4_WINE_BUILD/wine/prefix}
  local lane
  if [ -z "${Z4_COMPUTER_PREFIX:-}" ]; then
    lane=$(z4_lane_of_this_test "$Z4_WINE_BUILD")
    if [ -n "$lane" ]; then
      export WINEPREFIX=$lane/prefix
      export DISPLAY
      DISPLAY=$(cat "$lane/display.txt")
    fi
  fi
  if grep -q 'mingw-x86_64' "$build/CMakeCache.txt" 2>/dev/null; then
    export WINEARCH=win64
    Z4_WINE=/usr/lib/wine/wine64
  else
    export WINEARCH=win32
    Z4_WINE=/usr/lib/wine/wine
  fi
  # In a test run the suites that time no peer yield the cores to those that
  # do (which hold a lane): their programs, and the wineserver and display of
  # a computer of their own, run at the lower priority Z4_TEST_BACKGROUND_NICE
  # (set by tools/test); a timed suite's run raised above them
  # (z4_raise_priority), its service and wineserver with them.
  if [ -n "${Z4_TEST_NAME:-}" ] && [ -n "${Z4_TEST_BACKGROUND_NICE:-}" ]; then
    if [ -z "${CTEST_RESOURCE_GROUP_0_LANES:-}" ]; then
      renice -n "$Z4_TEST_BACKGROUND_NICE" -p "$BASHPID" >/dev/null 2>&1 || true
    else
      z4_raise_priority
    fi
  fi
  export WINELOADER=$Z4_WINE
  export WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml=;winemenubuilder.exe=d"}
  # Every test runs without Wine's debugger, whichever script starts it.
  if [ -n "${Z4_TEST_NAME:-}" ]; then z4_wine_no_debugger; fi
}

# Runs a Windows program of a test under Wine with its output through a file
# of its own, followed while it runs. A process that Wine starts on the
# program's behalf (the desktop, a system service) inherits the output and
# may live on for minutes: on ctest's pipe it would keep the finished test
# from ending.
#   z4_wine_run [COMMAND-WORDS...] EXE [ARGS...]   (e.g. nice -n -20 "$Z4_WINE" ...)
z4_wine_run() {
  local out rc pid follow
  out=$(mktemp "${TMPDIR:-/tmp}/z4-test-output.XXXXXX") || { "$@"; return; }
  "$@" >"$out" 2>&1 </dev/null &
  pid=$!
  tail -n +1 -f --pid="$pid" "$out" &
  follow=$!
  wait "$pid"
  rc=$?
  wait "$follow"
  rm -f "$out"
  return $rc
}

# A program that crashes ends at once and fails: Wine's debugger would wait
# on a console nobody reads until the test's time-out.
z4_wine_no_debugger() {
  if [[ $WINEDLLOVERRIDES != *winedbg.exe=d* ]]; then
    export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winedbg.exe=d"
  fi
}

# Boots the prefix once; later runs find it ready.
z4_wine_boot() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Creating the Wine prefix in $WINEPREFIX"
    "$Z4_WINE" wineboot -i >"$(dirname "$WINEPREFIX")/wineboot.log" 2>&1 </dev/null || true
    "$Z4_WINESERVER" -w
  fi
  z4_wine_ports
}

# The COM ports of the machine simulator: each test claims its own at
# configuration (cmake/Z4.cmake), listed in BUILD/sim/ports.txt as
# "COMn LINK", the pty that the simulator links at BUILD/sim/LINK (COMn at
# comn/tty, a handshake device's modem lines at COM(n+10), comn/lines).
# Wine lists a port only when it is registered under HKLM Software\Wine\Ports
# before the wineserver starts, so this runs at boot, before any server.
# Without a configured build the ports of the program's own runs are listed.
Z4_SIM_PORTS="5 6 7 8 9 10 11 12 23 24 25 26 28"
z4_wine_ports() {
  local build list marker want n
  build=${Z4_WINE_BUILD:-$(dirname "$(dirname "$WINEPREFIX")")}
  list=$build/sim/ports.txt
  if [ ! -s "$list" ]; then
    mkdir -p "$build/sim"
    list=$build/sim/ports-default.txt
    for n in $Z4_SIM_PORTS; do
      echo "COM$n com$n/tty usb"
      echo "COM$((n + 10)) com$n/lines lines"
    done >"$list"
  fi
  marker=$WINEPREFIX/.z4-sim-ports
  want="$build $(md5sum <"$list" | cut -d' ' -f1) no-host-ports"
  [ "$(cat "$marker" 2>/dev/null)" = "$want" ] && return
  # Never under a running server (it would not see them, and waiting for it
  # to end would wait for ever): the next boot registers them.
  local id s
  id=$(printf 'server-%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))
  for s in "${TMPDIR:-/tmp}"/wine-*/"$id"/socket /tmp/.wine-"$(id -u)"/"$id"/socket; do
    [ -S "$s" ] && return
  done
  # One import for all of them (a start of Wine per port takes minutes),
  # after the ports of earlier configurations are gone.
  # A simulated USB machine's port is also entered as the machine family's
  # USB driver enters its ports, as on a computer with such a machine.
  local reg=$build/sim/ports.reg port link device usb=()
  {
    echo 'REGEDIT4'
    echo
    echo '[-HKEY_LOCAL_MACHINE\Software\Wine\Ports]'
    echo
    echo '[HKEY_LOCAL_MACHINE\Software\Wine\Ports]'
    local taken=" "
    while read -r port link device; do
      [ -n "$port" ] || continue
      echo "\"$port\"=\"$build/sim/$link\""
      taken+="${port#COM} "
      [ "$device" = usb ] && usb+=("$port")
    done <"$list"
    # This machine's own serial devices (a virtual machine's console among
    # them) are no port of a test: Wine gives each the lowest number this
    # list leaves free, and a number listed with no device is no port, so
    # every other number up to 99, the highest a program lists, is taken.
    for ((n = 1; n <= 99; n++)); do
      [[ $taken == *" $n "* ]] || echo "\"COM$n\"=\"\""
    done
    z4_usb_driver_ports "${usb[@]}"
  } >"$reg"
  "$Z4_WINE" regedit /S "Z:${reg//\//\\}" >/dev/null 2>&1 </dev/null
  "$Z4_WINESERVER" -w
  echo "$want" >"$marker"
}

# The registry entries (REGEDIT4) of the machine family's USB driver for
# the given ports: its Enum list and each device's port name.
#   z4_usb_driver_ports COMn...
z4_usb_driver_ports() {
  local enum='HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\qrtusbxp'
  local devices='HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum\USB\VID_0000&PID_Z4SIM'
  local i=0 port
  echo
  echo "[-$enum]"
  echo "[-$devices]"
  echo
  echo "[$enum\\Enum]"
  printf '"Count"=dword:%08x\n' "$#"
  for port in "$@"; do
    echo "\"$i\"=\"USB\\\\VID_0000&PID_Z4SIM\\\\$port\""
    i=$((i + 1))
  done
  for port in "$@"; do
    echo
    echo "[$devices\\$port\\Device Parameters]"
    echo "\"PortName\"=\"$port\""
  done
}

# The machine simulator stands for a machine, whose timing a busy build
# machine does not disturb: it runs with real-time (else raised) priority
# where allowed. Prints the command words that start a program so.
z4_machine_priority() {
  if chrt -f 10 true 2>/dev/null; then echo chrt -f 10
  elif nice -n -10 true 2>/dev/null; then echo nice -n -10
  fi
}

# The nice value of a program that answers a simulated machine or peer in
# real time: the highest of the time-sharing class, but in a test run ten
# steps above the suites that time nothing (Z4_TEST_BACKGROUND_NICE). Ten
# steps keep such a program's answer times (docs/test-run.md) and leave a
# suite beside a busy one about a tenth of a core; twenty left it next to
# nothing, and its own waits ran out.
z4_raised_nice() {
  if [ -n "${Z4_TEST_BACKGROUND_NICE:-}" ]; then echo $((Z4_TEST_BACKGROUND_NICE - 10))
  else echo -20
  fi
}

# Raises this shell, and what it starts from now on, to that priority where
# that is allowed; else leaves it as it is.
z4_raise_priority() {
  renice -n "$(z4_raised_nice)" -p "$BASHPID" >/dev/null 2>&1 || true
}

# The command words that start the run's shared wineserver, its processes
# and its display at the lower priority Z4_START_NICE asks for (none: as the
# caller runs).
z4_start_priority() {
  [ -n "${Z4_START_NICE:-}" ] && echo nice -n "$Z4_START_NICE"
}

# One persistent wineserver for the whole run, so that each test process
# starts in milliseconds; ended by z4_stop_all.
z4_start_wineserver() {
  local prio
  read -ra prio <<<"$(z4_start_priority)"
  "${prio[@]}" "$Z4_WINESERVER" -p >/dev/null 2>&1 </dev/null
  Z4_STARTED_WINESERVER=1
  # Wine's own background processes (services, device drivers) start with
  # the first program and inherit its output: start them here, on /dev/null,
  # so that they never hold the output of a test.
  "${prio[@]}" "$Z4_WINE" wineboot >/dev/null 2>&1 </dev/null || true
}

# An X display for windows: the caller's, or a private Xvfb.
z4_start_xvfb() {
  if [ -n "${DISPLAY:-}" ] && [ -z "${Z4_FORCE_XVFB:-}" ]; then
    z4_wine_desktop
    return
  fi
  local n
  for n in $(seq 91 140); do
    if [ ! -e /tmp/.X$n-lock ] && [ ! -e /tmp/.X11-unix/X$n ]; then
      local prio
      read -ra prio <<<"$(z4_start_priority)"
      "${prio[@]}" Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 </dev/null &
      Z4_XVFB_PID=$!
      export DISPLAY=:$n
      local i
      for i in $(seq 1 100); do
        [ -e /tmp/.X11-unix/X$n ] && break
        sleep 0.05
      done
      z4_wine_desktop
      return
    fi
  done
  echo "no free X display number" >&2
  return 1
}

# Wine's desktop process starts with the first window of a run and keeps
# that program's standard error for ever: a test's output pipe would stay
# open and the test would time out after it ended. A window made here, on
# /dev/null, starts it first.
z4_wine_desktop() {
  local prio
  read -ra prio <<<"$(z4_start_priority)"
  "${prio[@]}" "$Z4_WINE" rundll32.exe user32.dll,GetDesktopWindow >/dev/null 2>&1 </dev/null || true
}

# Ends everything this run started, so that nothing keeps holding its output.
z4_stop_all() {
  if [ -n "${Z4_LANES_UP:-}" ]; then z4_lanes_down "$Z4_LANES_UP"; fi
  if [ -n "${Z4_STARTED_WINESERVER:-}" ]; then
    "$Z4_WINESERVER" -k >/dev/null 2>&1 || true
    Z4_STARTED_WINESERVER=
  fi
  if [ -n "${Z4_XVFB_PID:-}" ]; then
    kill "$Z4_XVFB_PID" >/dev/null 2>&1 || true
    wait "$Z4_XVFB_PID" 2>/dev/null || true
    Z4_XVFB_PID=
  fi
}

# Several computers on this machine: network namespaces joined by a veth
# pair, each with its own copy of the Wine prefix and its own wineserver
# started inside it (Wine's sockets live in its wineserver's namespace).
# Servers under test listen only there, never in the machine's own network.
#   z4_netns_up NAME ADDRESS PEER-NAME PEER-ADDRESS   (addresses a.b.c.d/24)
#   z4_netns_wine NAME            prints the prefix of that namespace
#   z4_netns_exec NAME CMD...     runs a command inside, with its Wine prefix
#   z4_netns_down                 ends every wineserver and namespace made here
Z4_NETNS_MADE=()
z4_netns_up() {
  local a=$1 aip=$2 b=$3 bip=$4
  ip netns add "$a" || return 1
  Z4_NETNS_MADE+=("$a")
  ip netns add "$b" || return 1
  Z4_NETNS_MADE+=("$b")
  ip link add "v$a" type veth peer name "v$b" || return 1
  ip link set "v$a" netns "$a" && ip link set "v$b" netns "$b" || return 1
  local n ip
  for n in "$a:$aip" "$b:$bip"; do
    ip=${n#*:}; n=${n%%:*}
    ip -n "$n" link set lo up
    ip -n "$n" addr add "$ip" dev "v$n"
    ip -n "$n" link set "v$n" up
    ip -n "$n" route add default dev "v$n"
  done
}

# A prefix per namespace, made from the test prefix by hard links (Wine
# replaces the registry files when it saves them, so those are copied).
z4_netns_wine() {
  local name=$1 base=${WINEPREFIX:?}
  local prefix=$(dirname "$base")/netns-$name
  if [ ! -f "$prefix/system.reg" ]; then
    rm -rf "$prefix"
    cp -al "$base" "$prefix" || return 1
    local f
    for f in "$prefix"/*.reg; do
      rm -f "$f" && cp "$base/$(basename "$f")" "$f"
    done
    z4_no_service_autostart "$prefix/system.reg" || return 1
  fi
  echo "$prefix"
}

# A computer of a namespace runs only what its test starts: the "Z4Tool
# Server" service that the program installs to start automatically (as
# tools/run --backup leaves it in the test prefix) would take the server's
# pipe and ports there first. The copy keeps it, started on demand.
z4_no_service_autostart() {
  python3 - "$1" <<'PY'
import re, sys
path = sys.argv[1]
text = open(path, encoding='utf-8', errors='surrogateescape', newline='').read()
head = re.compile(r'^\[System\\\\CurrentControlSet\\\\Services\\\\Z4Tool Server\][^\n]*\n'
                  r'(?:(?!\[).*\n)*', re.M | re.I)
def demand(m):
    return re.sub(r'^"Start"=dword:0000000[0-2]$', '"Start"=dword:00000003', m.group(0), flags=re.M)
new = head.sub(demand, text)
if new != text:
    open(path, 'w', encoding='utf-8', errors='surrogateescape', newline='').write(new)
PY
}

# Keeps only the given simulator ports (COMn, COMn+10 for its modem lines)
# in a prefix that is not yet running: a program that scans every port it
# finds (a fresh profile shows and scans each new port) then cannot write into
# the simulated line of another suite.
#   z4_keep_sim_ports PREFIX [COM...]
z4_keep_sim_ports() {
  local prefix=$1 link n keep=" "
  shift
  for n in "$@"; do keep+="com$n com$((n + 10)) "; done
  python3 - "$prefix/system.reg" "$keep" <<'PY' || return 1
import re, sys
path, keep = sys.argv[1], sys.argv[2].split()
text = open(path, encoding='utf-8', errors='surrogateescape', newline='').read()
head = re.compile(r'^\[Software\\\\Wine\\\\Ports\][^\n]*\n(?:(?!\[).*\n)*', re.M | re.I)
# A port that goes stays listed with no device, so that no device of this
# machine takes its number.
def prune(m):
    return re.sub(r'^"(COM\d+)"=.*\n',
                  lambda e: e.group(0) if e.group(1).lower() in keep else '"%s"=""\n' % e.group(1),
                  m.group(0), flags=re.M | re.I)
new = head.sub(prune, text)
if new != text:
    open(path, 'w', encoding='utf-8', errors='surrogateescape', newline='').write(new)
PY
  for link in "$prefix"/dosdevices/com*; do
    [ -L "$link" ] || continue
    case $(readlink "$link") in
      */sim/com*) [[ $keep == *" ${link##*/} "* ]] || rm -f "$link" ;;
    esac
  done
}

z4_netns_exec() {
  local name=$1; shift
  local prefix; prefix=$(z4_netns_wine "$name") || return 1
  ip netns exec "$name" env WINEPREFIX="$prefix" "$@"
}

z4_netns_start_wineserver() {
  z4_netns_exec "$1" "$Z4_WINESERVER" -p >/dev/null 2>&1 </dev/null
  z4_netns_exec "$1" "$Z4_WINE" wineboot >/dev/null 2>&1 </dev/null || true
}

z4_netns_down() {
  local n prefix
  for n in "${Z4_NETNS_MADE[@]}"; do
    prefix=$(dirname "${WINEPREFIX:?}")/netns-$n
    if [ -d "$prefix" ]; then
      z4_netns_exec "$n" "$Z4_WINESERVER" -k >/dev/null 2>&1 || true
      z4_netns_exec "$n" "$Z4_WINESERVER" -w >/dev/null 2>&1 || true
      rm -rf "$prefix"
    fi
    ip netns del "$n" >/dev/null 2>&1 || true
  done
  Z4_NETNS_MADE=()
}

source "$Z4_ROOT/tools/lib/lanes.sh"

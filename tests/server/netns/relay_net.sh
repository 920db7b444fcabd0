# Three namespaces in a row for the relay runs: computer A (10.77.N.1), the
# relay R (10.77.N.2 and .3 on A's side, 10.78.N.1 on B's) and computer B
# (10.78.N.2). R routes nothing: A reaches B only through what listens on R.
# Sourced after tools/lib/env.sh; the namespaces join Z4_NETNS_MADE, so
# z4_netns_down ends them.
#   relay_net_up A R B N
relay_net_up() {
  local a=$1 r=$2 b=$3 n=$4
  z4_netns_up "$a" "10.77.$n.1/24" "$r" "10.77.$n.2/24" || return 1
  ip -n "$r" addr add "10.77.$n.3/24" dev "v$r" || return 1
  ip netns add "$b" || return 1
  Z4_NETNS_MADE+=("$b")
  ip link add "w$r" type veth peer name "v$b" || return 1
  ip link set "w$r" netns "$r" && ip link set "v$b" netns "$b" || return 1
  ip -n "$r" addr add "10.78.$n.1/24" dev "w$r" && ip -n "$r" link set "w$r" up || return 1
  ip -n "$b" link set lo up
  ip -n "$b" addr add "10.78.$n.2/24" dev "v$b" && ip -n "$b" link set "v$b" up || return 1
  ip -n "$b" route add default dev "v$b"
}

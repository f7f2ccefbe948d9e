#!/usr/bin/env bash
# Connect and disconnect wall time of `vantrelctl` (the elevated path, through the tool
# stand-ins) against a wireguard-go server in throwaway network namespaces, median of N
# runs, split into the backend's deliberate waits (read back from backend.log) and the
# rest (child processes and their work); compared with a wg-quick-style bring-up of the
# same configuration by hand (ip and wg) in the same namespace. Needs root.
#   usage: tools/bench/connect_bench.sh [build dir] [runs]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
ctl="$build/bin/vantrelctl"
export VANTREL_WINTOOLS_DIR="$build/bin/wintools"
[ "$(id -u)" -eq 0 ] || { echo "connect_bench: needs root (network namespaces)" >&2; exit 1; }

tag=$$
srv=vbench-srv-$tag cli=vbench-cli-$tag
drive=$(mktemp -d)
export VANTREL_DRIVE_C="$drive"
cleanup() {
  for ns in "$srv" "$cli"; do
    for p in $(ip netns pids "$ns" 2>/dev/null); do kill "$p" 2>/dev/null || true; done
  done
  sleep 0.3
  ip netns del "$srv" 2>/dev/null || true
  ip netns del "$cli" 2>/dev/null || true
  rm -rf "$drive"
}
trap cleanup EXIT

# A namespace with a private /run/wireguard held by an anchor process; `ns_run NS cmd...` runs inside.
declare -A anchor
make_ns() {
  ip netns add "$1"
  ip netns exec "$1" unshare --mount --propagation private sh -c \
    'mkdir -p /run/wireguard && mount -t tmpfs bench /run/wireguard && ip link set lo up && exec sleep infinity' &
  anchor[$1]=$!
  for _ in $(seq 100); do [ "$(cat /proc/${anchor[$1]}/comm 2>/dev/null)" = sleep ] && return; sleep 0.02; done
  echo "connect_bench: namespace $1 did not come up" >&2; exit 1
}
ns_run() { local ns=$1; shift; nsenter --target "${anchor[$ns]}" --net --mount -- "$@"; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

make_ns "$srv"; make_ns "$cli"
ip -n "$srv" link add srv0 type veth peer name cli0 netns "$cli"
ns_run "$srv" ip addr add 10.203.0.1/30 dev srv0; ns_run "$srv" ip link set srv0 up
ns_run "$cli" ip addr add 10.203.0.2/30 dev cli0; ns_run "$cli" ip link set cli0 up
ns_run "$cli" ip route add default via 10.203.0.1
sk=$(wg genkey); sp=$(echo "$sk" | wg pubkey); ck=$(wg genkey); cp=$(echo "$ck" | wg pubkey)
printf '[Interface]\nPrivateKey = %s\nListenPort = 51820\n[Peer]\nPublicKey = %s\nAllowedIPs = 10.66.0.2/32\n' "$sk" "$cp" > "$drive/server.conf"
ns_run "$srv" wireguard-go wgsrv >/dev/null 2>&1
ns_run "$srv" wg setconf wgsrv "$drive/server.conf"
ns_run "$srv" ip addr add 10.66.0.1/24 dev wgsrv; ns_run "$srv" ip link set wgsrv up

mkdir -p "$drive/ProgramData/Corlix"
printf '[Interface]\r\nPrivateKey = %s\r\nAddress = 10.66.0.2/32\r\nDNS = 10.66.0.1\r\nMTU = 1380\r\n\r\n[Peer]\r\nPublicKey = %s\r\nAllowedIPs = 0.0.0.0/0, ::/0\r\nEndpoint = 10.203.0.1:51820\r\nPersistentKeepalive = 25\r\n' \
  "$ck" "$sp" > "$drive/ProgramData/Corlix/CorlixDev1.conf"
log="$drive/ProgramData/Corlix/backend.log"
printf '[Interface]\nPrivateKey = %s\n[Peer]\nPublicKey = %s\nAllowedIPs = 0.0.0.0/0, ::/0\nEndpoint = 10.203.0.1:51820\nPersistentKeepalive = 25\n' \
  "$ck" "$sp" > "$drive/hand.conf"

# Deliberate waits of one operation, in ms, from the rounds its loops logged (each loop
# waits between rounds; a loop that ends on success waits once less than its rounds).
waits_of() {  # $1: log text of one operation
  awk '
    /adapter-state\[/ {a++}
    /queryex\(connect\)\[/ {q++}
    /queryex\[/ {s++}
    /verify\(connect\)\[/ {v++}
    /sc stop before reinstall/ {extra += 700}
    END {
      w = extra
      if (a > 0) w += (a - 1) * 350
      if (q > 0) w += (q - 1) * 250
      if (s > 0) w += (s - 1) * 250
      if (v > 0) w += (v - 1) * 1000
      print w
    }' <<<"$1"
}

measure_ctl() {  # $1: connect|disconnect; prints "total waits"
  local before after start end
  before=$(wc -c <"$log" 2>/dev/null || echo 0)
  start=$(now_ms)
  ns_run "$cli" "$ctl" "$1" >/dev/null 2>"$drive/ctl.err" || {
    echo "vantrelctl $1 failed: $(cat "$drive/ctl.err")" >&2
    tail -c +$((before + 1)) "$log" | grep -v 'queryex' | tail -20 >&2
    exit 1
  }
  end=$(now_ms)
  echo "$((end - start)) $(waits_of "$(tail -c +$((before + 1)) "$log")")"
}

hand_up() {
  ns_run "$cli" sh -c '
    wireguard-go CorlixDev1 >/dev/null 2>&1
    wg setconf CorlixDev1 "$1"
    ip address add 10.66.0.2/32 dev CorlixDev1
    ip link set dev CorlixDev1 mtu 1380 up
    ip route add 10.203.0.1/32 via 10.203.0.1 dev cli0
    ip route add 0.0.0.0/1 dev CorlixDev1
    ip route add 128.0.0.0/1 dev CorlixDev1
    ip -6 route add ::/1 dev CorlixDev1
    ip -6 route add 8000::/1 dev CorlixDev1' sh "$drive/hand.conf"
}
hand_down() {
  ns_run "$cli" sh -c 'ip link delete dev CorlixDev1; ip route delete 10.203.0.1/32 via 10.203.0.1 dev cli0'
}

declare -a c_total c_wait d_total d_wait h_up h_down
for i in $(seq "$runs"); do
  read -r t w < <(measure_ctl connect); c_total+=("$t"); c_wait+=("$w")
  read -r t w < <(measure_ctl disconnect); d_total+=("$t"); d_wait+=("$w")
  s=$(now_ms); hand_up; e=$(now_ms); h_up+=($((e - s)))
  s=$(now_ms); hand_down; e=$(now_ms); h_down+=($((e - s)))
done

med() { printf '%s\n' "$@" | median; }
# Programs started by one vantrelctl run (its stand-ins and their tools), counted once with
# strace when the host has it. The tunnel service process outlives vantrelctl, so strace is
# detached once vantrelctl itself has ended.
launches() {
  command -v strace >/dev/null || { echo "n/a"; return; }
  rm -f "$drive/trace"
  ns_run "$cli" strace -f -q -e trace=execve -o "$drive/trace" "$ctl" "$1" >/dev/null 2>&1 &
  local tracer=$! main=
  for _ in $(seq 1200); do
    main=$(awk 'NR == 1 {print $1}' "$drive/trace" 2>/dev/null)
    [ -n "$main" ] && grep -q "^$main +++ exited" "$drive/trace" && break
    sleep 0.05
  done
  kill "$tracer" 2>/dev/null; wait "$tracer" 2>/dev/null || true
  grep -E 'execve\(.*= 0$|execve resumed>.*= 0$' "$drive/trace" | wc -l
}
cl=$(launches connect); dl=$(launches disconnect)

ct=$(med "${c_total[@]}"); cw=$(med "${c_wait[@]}")
dt=$(med "${d_total[@]}"); dw=$(med "${d_wait[@]}")
echo "runs: $runs (median, ms)"
echo "vantrelctl connect:    total $ct = waits $cw + processes $((ct - cw))   (execve in one run: $cl)"
echo "vantrelctl disconnect: total $dt = waits $dw + processes $((dt - dw))   (execve in one run: $dl)"
echo "by hand (ip, wg):      up $(med "${h_up[@]}")   down $(med "${h_down[@]}")"
echo "all runs: connect ${c_total[*]} / waits ${c_wait[*]}; disconnect ${d_total[*]} / waits ${d_wait[*]}; hand up ${h_up[*]}; hand down ${h_down[*]}"

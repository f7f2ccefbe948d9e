#!/usr/bin/env bash
# The one-button connect against the development stack, brought up for the run in throwaway
# namespaces: the client namespace's ordinary user runs the installed vantrelctl, whose
# "connect" and "disconnect" are the VPN button's operation, through VantrelService. Median of
# N runs (default 5), each after an unmeasured first connect of the new user:
# - press -> connected: the operation's start ("toggle requested") to the accepted tunnel
#   ("post connect checks accepted tunnel"), from the client log's millisecond stamps;
# - disconnect: "toggle requested" to "toggle disconnect sync done";
# - backend connect alone: "vantrelctl tunnel up" (the tunnel backend only, with the managed
#   configuration the press left), the process's wall time; beside it the latency of each
#   press's own "connect" route event (the backend's connect inside the press);
# - floor: wireguard-go up, handshake and one GET of the probe through the tunnel, by hand as
#   root in the same namespace with a configuration issued beforehand (no API in the timing).
# - press -> connected with the first candidate silent (`stack.sh fail-server nl-ams-1
#   silent`, the choice nl-ams-1 each time): the silent server is given up on and the next
#   candidate carries the tunnel.
# Prints the figures, where the press spends its time, and the ratio to the floor (target <= 10).
#   usage: devstack/bench/connect_bench.sh [build dir] [runs]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export VANTREL_BUILD_DIR; VANTREL_BUILD_DIR=$(cd "${1:-$here/../../build}" && pwd)
runs=${2:-5}
[ "$(id -u)" -eq 0 ] || { echo "connect_bench: needs root (network namespaces)" >&2; exit 1; }

export VANTREL_DEVAPI="$VANTREL_BUILD_DIR/bin/vantrel-devapi"
# shellcheck source=../lib/throwaway.sh
source "$here/../lib/throwaway.sh"
throwaway_stack vc
trap throwaway_stack_down EXIT
stack="$here/../stack.sh"
bash "$stack" up 2>/dev/null
bash "$stack" client-up 2>/dev/null

ctl="$VANTREL_STACK_DIR/install/vantrelctl"
ca="$VANTREL_STACK_DIR/ca/ca.crt"
auth_log="$VANTREL_STACK_DIR/client/drive_c/ProgramData/Corlix/auth.log"
user() { bash "$stack" user "$@"; }
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Milliseconds between the first line holding $2 and the first later line holding $3 in the
# client log from byte $1 on.
log_span() {
    tail -c +"$(($1 + 1))" "$auth_log" | python3 -c '
import sys, datetime
start, end = sys.argv[1], sys.argv[2]
begun = None
for line in sys.stdin:
    if not line.startswith("["): continue
    stamp = datetime.datetime.fromisoformat(line[1:line.index("]")])
    if begun is None and start in line: begun = stamp
    elif begun is not None and end in line:
        print(round((stamp - begun).total_seconds() * 1000)); sys.exit(0)
sys.exit(1)' "$2" "$3"
}

# press connect|disconnect END_LINE [ARGS...]: prints "<operation ms> <process ms>".
press() {
    local before started ended command=$1 end=$2
    shift 2
    before=$(wc -c <"$auth_log" 2>/dev/null || echo 0)
    started=$(date +%s%N)
    user "$ctl" "$command" "$@" >/dev/null 2>"$VANTREL_STACK_DIR/press.err" || {
        echo "connect_bench: vantrelctl $command failed: $(cat "$VANTREL_STACK_DIR/press.err")" >&2
        exit 1
    }
    ended=$(date +%s%N)
    echo "$(log_span "$before" "toggle requested" "$end") $(((ended - started) / 1000000))"
}

# The floor's configuration, issued once for an account of its own through curl.
floor_config() {
    local token device=dev_f100f100f100f100f100f100f100f100
    curl_api() { bash "$stack" client curl -s --max-time 10 --cacert "$ca" -H 'Content-Type: application/json' "$@"; }
    token=$(curl_api -X POST --data '{"email":"floor@example.com","password":"floor-secret"}' \
        https://10.77.0.1:8443/api/v1/auth/register | jq -r .accessToken)
    curl_api -X POST -H "Authorization: Bearer $token" \
        --data '{"deviceUid":"'$device'","deviceName":"bench","platform":"windows","appVersion":"bench","releaseChannel":"stable"}' \
        https://10.77.0.1:8443/api/v1/client/bootstrap >/dev/null
    curl_api -X POST -H "Authorization: Bearer $token" --data '{"deviceUid":"'$device'","mode":"full","serverId":"nl-ams-1"}' \
        https://10.77.0.1:8443/api/v1/client/config | jq -r .configText
}

# One bring-up by hand, timed inside the namespace; prints its milliseconds.
floor_once() {
    bash "$stack" client bash -c '
        set -e
        started=$(date +%s%N)
        wireguard-go vcfloor >/dev/null 2>&1
        wg setconf vcfloor "$1"
        ip addr add "$2" dev vcfloor
        ip link set vcfloor up
        ip route add 10.90.0.1/32 dev vcfloor
        status=$(curl -s -o /dev/null -w "%{http_code}" --max-time 10 --cacert "$3" https://10.90.0.1/generate_204 || true)
        ended=$(date +%s%N)
        ip link del vcfloor
        [ "$status" = 204 ] || { echo "floor: probe answered $status" >&2; exit 1; }
        echo $(((ended - started) / 1000000))' floor "$1" "$2" "$ca"
}

config="$(floor_config)"
wg_conf="$VANTREL_STACK_DIR/floor.conf"
grep -v -E '^(Address|DNS)[[:space:]]*=' <<<"$config" >"$wg_conf"
address="$(sed -n 's/^Address = //p' <<<"$config")"

user "$ctl" register --email bench@example.com <<<"bench-secret" >/dev/null
connected_line="post connect checks accepted tunnel"
disconnected_line="toggle disconnect sync done"
read -r cold_press cold_process < <(press connect "$connected_line")
press disconnect "$disconnected_line" >/dev/null

# vantrelctl tunnel up|down: prints the process's milliseconds.
tunnel() {
    local started
    started=$(date +%s%N)
    user "$ctl" tunnel "$1" >/dev/null 2>&1 || { echo "connect_bench: vantrelctl tunnel $1 failed" >&2; exit 1; }
    echo $((($(date +%s%N) - started) / 1000000))
}

declare -a floor presses processes disconnects backends
for _ in $(seq "$runs"); do
    floor+=("$(floor_once "$wg_conf" "$address")")
    read -r ms process < <(press connect "$connected_line")
    presses+=("$ms")
    processes+=("$process")
    read -r ms _ < <(press disconnect "$disconnected_line")
    disconnects+=("$ms")
    backends+=("$(tunnel up)")
    tunnel down >/dev/null
done

# The first candidate silent: nl-ams-1 chosen again before each press.
declare -a silent_presses
bash "$stack" fail-server nl-ams-1 silent >/dev/null 2>&1
for _ in $(seq "$runs"); do
    read -r ms _ < <(press connect "$connected_line" --server nl-ams-1)
    silent_presses+=("$ms")
    press disconnect "$disconnected_line" >/dev/null
done
bash "$stack" heal-server --all >/dev/null 2>&1

# The steps of the measured presses, from their route events (the first press is the cold one).
stage_latencies() {
    bash "$stack" op events | jq -r --arg stage "$1" --argjson runs "$runs" '[.[] | select(.stage == $stage and .ok)][1:$runs + 1] | .[].latencyMs'
}
press_backend=$(median $(stage_latencies connect))
backend=$(median "${backends[@]}")
config_fetch=$(median $(stage_latencies config_fetch))
probe=$(median $(stage_latencies post_connect_probe))
press_median=$(median "${presses[@]}")
floor_median=$(median "${floor[@]}")

echo "runs: $runs (median, ms)"
echo "press -> connected:    $press_median   (vantrelctl process $(median "${processes[@]}"); cold first press $cold_press, process $cold_process)"
echo "  of which:            configuration $config_fetch, backend connect $press_backend, probe $probe," \
    "rest $((press_median - config_fetch - press_backend - probe))"
echo "backend connect alone: $backend   (vantrelctl tunnel up, process)"
echo "floor (by hand):       $floor_median"
echo "disconnect:            $(median "${disconnects[@]}")"
echo "press -> connected, first candidate silent: $(median "${silent_presses[@]}")   (target <= 20000)"
echo "ratio press/floor:     $(awk -v p="$press_median" -v f="$floor_median" 'BEGIN {printf "%.1f", p / f}') (target <= 10)"
echo "all runs: press ${presses[*]}; disconnect ${disconnects[*]}; backend ${backends[*]}; floor ${floor[*]}; silent first ${silent_presses[*]}"

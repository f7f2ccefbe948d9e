#!/usr/bin/env bash
# Connection health against the development stack, brought up for the run in throwaway
# namespaces. The client namespace's ordinary user keeps a tunnel with the installed
# `vantrelctl connect --keep` (the VPN button's connect, then the window's health monitor)
# while a light stream of requests goes through it, as a browsing user makes them (one GET
# of the probe every 250 ms). Then the server is made silent (`stack.sh fail-server ID
# silent`) and timed, median of N runs (default 5):
#   (a) until the app shows the problem: the monitor's check ("health check confirm", the
#       screen's "not answering" line), and until the reconnecting state ("health lost");
#   (b) until the probe answers again, through another server;
#   unprotected: how long the namespace had no CorlixDev1 interface at all during the mend
#       (traffic then leaves outside the tunnel), polled every 10 ms.
# Each run starts connected through nl-ams-1 with configurations kept for the others, as a
# user who has used them before, and prints where its time went: the client log's steps in
# seconds after fail-server. Last, the cost of watching: VantrelService's CPU time over 60 s
# of a healthy tunnel with the monitor asking, in per cent of one core.
#   usage: devstack/bench/health_bench.sh [build dir] [runs]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export VANTREL_BUILD_DIR; VANTREL_BUILD_DIR=$(cd "${1:-$here/../../build}" && pwd)
runs=${2:-5}
[ "$(id -u)" -eq 0 ] || { echo "health_bench: needs root (network namespaces)" >&2; exit 1; }

export VANTREL_DEVAPI="$VANTREL_BUILD_DIR/bin/vantrel-devapi"
# shellcheck source=../lib/throwaway.sh
source "$here/../lib/throwaway.sh"
throwaway_stack vh
stack="$here/../stack.sh"

# Background helpers run in sessions of their own: each enters the client namespace through
# a chain of processes (nsenter, setpriv), and ending the whole session ends them all, so no
# keeper or watcher of one run lives on into the next.
sessions=()
start_session() {
    setsid "$@" &
    sessions+=($!)
}
end_sessions() {
    local pid
    for pid in "${sessions[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
    for pid in "${sessions[@]}"; do
        for _ in $(seq 100); do kill -0 -- "-$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL -- "-$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    sessions=()
}
cleanup() {
    end_sessions
    throwaway_stack_down
}
trap cleanup EXIT
bash "$stack" up 2>/dev/null
bash "$stack" client-up 2>/dev/null

ctl="$VANTREL_STACK_DIR/install/vantrelctl"
ca="$VANTREL_STACK_DIR/ca/ca.crt"
work="$VANTREL_STACK_DIR/bench"
mkdir -p "$work"
chmod a+rwx "$work"
auth_log="$VANTREL_STACK_DIR/client/drive_c/ProgramData/Corlix/auth.log"
user() { bash "$stack" user "$@"; }
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# The client log's lines after byte $1 that hold one of the following words, each as
# "<ms since the epoch> <line>".
log_lines() {
    tail -c +"$(($1 + 1))" "$auth_log" | python3 -c '
import sys, datetime
words = sys.argv[1:]
for line in sys.stdin:
    if line.startswith("[") and any(word in line for word in words):
        stamp = datetime.datetime.fromisoformat(line[1:line.index("]")]).timestamp()
        print(round(stamp * 1000), line[line.index("]") + 1:].strip())' "${@:2}"
}

# Milliseconds since the epoch of the first client log line holding $2 after byte $1.
log_time() {
    local found
    found=$(log_lines "$1" "$2" | awk 'NR == 1 {print $1}')
    [ -n "$found" ] || return 1
    echo "$found"
}

# wait_log FROM TEXT SECONDS: waits until the client log holds TEXT after byte FROM.
wait_log() {
    for _ in $(seq $(($3 * 10))); do
        tail -c +"$(($1 + 1))" "$auth_log" | grep -qF "$2" && return 0
        sleep 0.1
    done
    echo "health_bench: no \"$2\" in the client log within $3 s" >&2
    tail -n 20 "$auth_log" >&2
    exit 1
}

# The stream of requests, in the client namespace as its user: one line per answer,
# "<ms> <status>", into a file emptied first.
traffic() {
    : >"$work/traffic.txt"
    start_session bash "$stack" user bash -c 'while :; do
        status=$(curl -s -o /dev/null -w "%{http_code}" --max-time 1 --cacert "$1" https://10.90.0.1/generate_204 || true)
        echo "$(($(date +%s%N) / 1000000)) $status"
        sleep 0.25
    done' traffic "$ca" >>"$work/traffic.txt" 2>/dev/null
}

# Whether CorlixDev1 exists, every 10 ms, "<ms> up|down" on each change, into a file
# emptied first.
interface_watch() {
    : >"$work/interface.txt"
    start_session bash "$stack" client bash -c 'last=
        while :; do
            if grep -q "CorlixDev1:" /proc/net/dev; then state=up; else state=down; fi
            [ "$state" = "$last" ] || echo "$(($(date +%s%N) / 1000000)) $state"
            last=$state
            sleep 0.01
        done' >>"$work/interface.txt" 2>/dev/null
}

# Milliseconds without the interface from $1 (ms) to $2 (ms).
down_time() {
    awk -v from="$1" -v to="$2" '
        $1 <= from {state = $2; next}
        $1 > to {exit}
        {if (state == "down") total += $1 - since; if ($2 == "down") since = $1; state = $2; at = $1}
        END {if (state == "down") total += to - since; print total + 0}' "$work/interface.txt"
}

# The first 204 of the stream once it has failed at or after $1 (ms): requests under way when
# the server went silent still answer, and are not the mended tunnel's.
first_answer_after() { awk -v from="$1" '$1 >= from && $2 != "204" {failed = 1} failed && $2 == "204" {print $1; exit}' "$work/traffic.txt"; }

# Where a run's time went: its steps from the client log, in seconds after $2 (ms).
steps=("health check" "health lost" "health restore" "toggle connect candidate" "toggle connect backend server="
    "ensure config" "toggle connect sync done" "post connect" "health restored")
timeline() {
    log_lines "$1" "${steps[@]}" | awk -v from="$2" '{printf "  %6.1f s  ", ($1 - from) / 1000; $1 = ""; print substr($0, 2, 110)}'
}

user "$ctl" register --email health@example.com <<<"health-secret" >/dev/null
# Configurations of every server kept, as after earlier use.
for server in de-fra-1 nl-ams-2 nl-ams-1; do user "$ctl" provision --server "$server" >/dev/null 2>&1; done

declare -a shown lost restored unprotected
for run in $(seq "$runs"); do
    bash "$stack" heal-server --all >/dev/null 2>&1
    user "$ctl" disconnect >/dev/null 2>&1 || true
    before=$(wc -c <"$auth_log")
    start_session bash "$stack" user "$ctl" connect --server nl-ams-1 --keep >"$work/keep.out" 2>"$work/keep.err"
    wait_log "$before" "post connect checks accepted tunnel server=nl-ams-1" 60
    traffic
    interface_watch
    sleep 3  # the stream flows through the tunnel
    from=$(wc -c <"$auth_log")
    failed_at=$(now_ms)
    bash "$stack" fail-server nl-ams-1 silent >/dev/null 2>&1
    wait_log "$from" "health restored server=" 120
    answered=$(first_answer_after "$failed_at")
    for _ in $(seq 100); do [ -n "$answered" ] && break; sleep 0.1; answered=$(first_answer_after "$failed_at"); done
    [ -n "$answered" ] || { echo "health_bench: the probe never answered after the mend" >&2; exit 1; }
    shown+=($(($(log_time "$from" "health check confirm") - failed_at)))
    lost+=($(($(log_time "$from" "health lost") - failed_at)))
    restored+=($((answered - failed_at)))
    unprotected+=("$(down_time "$failed_at" "$answered")")
    end_sessions
    echo "run $run: shown ${shown[-1]} lost ${lost[-1]} answered ${restored[-1]} unprotected ${unprotected[-1]} (ms after fail-server)"
    timeline "$from" "$failed_at"
done

# The cost of watching: a healthy tunnel, the monitor asking every 2 s, for 60 s.
bash "$stack" heal-server --all >/dev/null 2>&1
user "$ctl" disconnect >/dev/null 2>&1 || true
before=$(wc -c <"$auth_log")
start_session bash "$stack" user "$ctl" connect --keep >"$work/keep.out" 2>"$work/keep.err"
wait_log "$before" "post connect checks accepted tunnel" 60
read -r service_pid _ <"$VANTREL_STACK_DIR/pids/client-service.pid"
ticks() { awk '{print $14 + $15}' "/proc/$service_pid/stat"; }
idle_before=$(ticks)
sleep 60
idle_ticks=$(($(ticks) - idle_before))
end_sessions
hz=$(getconf CLK_TCK)

echo "runs: $runs (median, ms after fail-server)"
echo "(a) the screen shows the problem:   $(median "${shown[@]}")   (reconnecting state: $(median "${lost[@]}"))   target <= 20000"
echo "(b) the probe answers through another server: $(median "${restored[@]}")   target <= 45000"
echo "unprotected (no tunnel interface) during the mend: $(median "${unprotected[@]}")"
echo "watching cost: VantrelService $((idle_ticks * 1000 / hz)) ms CPU in 60 s =" \
    "$(awk -v t="$idle_ticks" -v hz="$hz" 'BEGIN {printf "%.3f", t / hz / 60 * 100}') % of one core (target < 1 %)"
echo "all runs: shown ${shown[*]}; lost ${lost[*]}; answered ${restored[*]}; unprotected ${unprotected[*]}"

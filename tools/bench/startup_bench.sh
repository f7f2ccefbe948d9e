#!/usr/bin/env bash
# Start-up of corlix under Xvfb against a minimal Qt Quick Controls Material window with one
# label (tools/bench/minimal_material_window.cpp): time from the program's start to its
# first rendered frame, and resident memory one second after that frame, median of N runs.
# Each run is a first start on an installed machine: a fresh drive C: holding only
# C:\ProgramData\Corlix, a fresh runtime directory. The frame time is Qt's own: the scene
# graph's first "frame rendered" timing line, stamped on the monotonic clock, against the
# moment the program was executed; no code of the product is involved. corlix's figure
# names the part its app start-up sequence takes (between its two client-log lines).
#   usage: tools/bench/startup_bench.sh [build dir] [runs]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
# shellcheck source=../../scripts/lib/x_display.sh
source "$here/../../scripts/lib/x_display.sh"
for program in "$build/bin/corlix" "$build/bin/minimal_material_window"; do
    [ -x "$program" ] || { echo "startup_bench: no $program; build first" >&2; exit 1; }
done

work="$(mktemp -d /tmp/vantrel-startup-bench.XXXXXX)"
cleanup() {
    x_display_stop
    rm -rf "$work"
}
trap cleanup EXIT
x_display_start "$work"

# run_once PROGRAM RUN: prints "<first frame ms> <rss KiB> <start-up sequence ms or ->".
run_once() {
    local program=$1 dir="$work/$(basename "$1")-$2" pid frame="" rss log i
    mkdir -p "$dir/drive_c/ProgramData/Corlix" "$dir/runtime"
    chmod 700 "$dir/runtime"
    # The log exists before the program starts: the background job opens it only once it is
    # scheduled, and on a loaded machine the first look below may come sooner.
    : >"$dir/out.log"
    # The start is read on the monotonic clock the instant before exec, in the same process.
    QT_LOGGING_RULES="qt.scenegraph.time.renderloop.debug=true" QT_MESSAGE_PATTERN="%{time boot} %{category} %{message}" \
        XDG_RUNTIME_DIR="$dir/runtime" VANTREL_DRIVE_C="$dir/drive_c" VANTREL_WINTOOLS_DIR="$build/bin/wintools" \
        python3 -c 'import os, sys, time
open(sys.argv[1], "w").write("%.6f" % time.monotonic())
os.execv(sys.argv[2], sys.argv[2:])' "$dir/started" "$program" >>"$dir/out.log" 2>&1 &
    pid=$!
    # A generous bound: on a loaded machine a start can take many seconds.
    for i in $(seq 2400); do
        frame="$(awk '/qt.scenegraph.time.renderloop.*rendered/ { print $1; exit }' "$dir/out.log")"
        [ -n "$frame" ] && break
        sleep 0.05
    done
    if [ -z "$frame" ]; then
        # The work directory goes when the script ends, so what the program printed is shown here.
        echo "startup_bench: no frame from $program; the end of its output:" >&2
        tail -n 20 "$dir/out.log" >&2
        kill "$pid" 2>/dev/null || true
        exit 1
    fi
    sleep 1
    rss="$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")"
    # corlix's start-up sequence goes on after its first frame; on a loaded machine it may not
    # have ended a second later, so its figure waits for the second line (the minimal window
    # writes no client log).
    log="$dir/drive_c/ProgramData/Corlix/auth.log"
    for i in $(seq 600); do
        { [ -f "$log" ] && ! grep -q 'main startupReady=' "$log"; } || break
        sleep 0.05
    done
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "$(awk -v f="$frame" -v s="$(cat "$dir/started")" 'BEGIN { printf "%d", (f - s) * 1000 }') $rss $(startup_sequence_ms "$log")"
}

# Time between the app's "main start" and "main startupReady" client-log lines.
startup_sequence_ms() {
    [ -f "$1" ] || { echo -; return; }
    awk -F'[][]' '/main start build=|main startupReady=/ {
        split($2, t, "T"); split(t[2], hms, ":"); ms[++n] = (hms[1] * 3600 + hms[2] * 60 + hms[3]) * 1000
    } END { if (n == 2) printf "%d", ms[2] - ms[1]; else print "-" }' "$1"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The two programs take turns, so a change in the machine's load falls on both alike.
programs=(corlix minimal_material_window)
for program in "${programs[@]}"; do : >"$work/$program.runs"; done
for run in $(seq "$runs"); do
    for program in "${programs[@]}"; do
        run_once "$build/bin/$program" "$run" | tee -a "$work/$program.runs" |
            sed "s/^/$program run $run: frame ms, RSS KiB, start-up sequence ms: /"
    done
done
declare -A frame_ms rss_kib
for program in "${programs[@]}"; do
    frame_ms[$program]="$(cut -d' ' -f1 "$work/$program.runs" | median)"
    rss_kib[$program]="$(cut -d' ' -f2 "$work/$program.runs" | median)"
done
sequence="$(cut -d' ' -f3 "$work/corlix.runs" | median)"

echo
printf '%-26s %16s %18s\n' program "first frame ms" "RSS after it KiB"
for program in "${programs[@]}"; do
    printf '%-26s %16s %18s\n' "$program" "${frame_ms[$program]}" "${rss_kib[$program]}"
done
awk -v a="${frame_ms[corlix]}" -v b="${frame_ms[minimal_material_window]}" -v c="${rss_kib[corlix]}" \
    -v d="${rss_kib[minimal_material_window]}" -v s="$sequence" -v n="$runs" 'BEGIN {
    printf "corlix / minimal: first frame %.2fx, memory %.2fx (target at most 1.30x; median of %d)\n", a / b, c / d, n
    printf "corlix app start-up sequence (hardening between its two client-log lines): %s ms\n", s
}'

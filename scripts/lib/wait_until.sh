# Waiting on a state instead of a moment, for the shell side of tests and the demo.
# shellcheck shell=bash

# wait_until SECONDS COMMAND...: retries COMMAND every 0.1 s until it succeeds, for up to SECONDS.
wait_until() {
    local tries=$(($1 * 10)) i
    shift
    for ((i = 0; i < tries; i++)); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# Waiting on a state instead of a moment, for the shell side of tests and the demo.
# shellcheck shell=bash

# wait_until SECONDS COMMAND...: retries COMMAND every 0.1 s until it succeeds, for up to
# SECONDS of wall-clock time. The limit counts time, not tries: a command that itself takes
# a while (a request through a namespace on a loaded machine) must not stretch it.
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    while :; do
        "$@" >/dev/null 2>&1 && return 0
        ((SECONDS <= deadline)) || return 1
        sleep 0.1
    done
}

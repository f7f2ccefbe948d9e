#!/usr/bin/env bash
# The one way the project's scripts and tests start a process as the machine's ordinary user:
# uid and gid 65534 ("nobody", present on every machine, so no user is created) without
# supplementary groups, in a clean environment, from a working directory that user may enter.
# Run by another user than root, the command runs as that user, the rest unchanged.
#
#   as_ordinary_user.sh [--second] [--home DIR] [NAME=VALUE]... -- COMMAND [ARG]...
#   as_ordinary_user.sh --uid        prints the uid commands run as
#
# --second runs the command as a second ordinary user instead (uid and gid 65533; like the
# first, it needs no account), for tests of two users side by side; it needs root.
#
# HOME and the working directory are DIR (default /); the environment holds PATH (the
# system's directories), LANG=C.UTF-8, HOME and the NAME=VALUE pairs given, nothing else.
# Put it after whatever must run first as root (nsenter, ip netns exec): it drops the rights
# last, just before the command.
#
# The ordinary user may not reach the checkout or its build: a clone in a home directory
# (0700) or a `mktemp -d` is closed to everyone else. So anything that names a path inside
# either (the command, an argument, a value, the home) is refused before it runs, however
# open the checkout on this machine happens to be: run an installed copy from a directory
# every user may pass (`cmake --install <build> --prefix <dir>`, as the development stack
# and the runner tests do) and put what else the command needs beside it.
set -euo pipefail

ordinary_uid=65534
[ "$(id -u)" -eq 0 ] || ordinary_uid="$(id -u)"

usage() {
    echo "usage: as_ordinary_user.sh [--second] [--home DIR] [NAME=VALUE]... -- COMMAND [ARG]...  |  as_ordinary_user.sh --uid" >&2
    exit 2
}

case "${1:-}" in
    --uid) echo "$ordinary_uid"; exit 0 ;;
    "") usage ;;
esac

home=/
environment=()
while [ $# -gt 0 ]; do
    case "$1" in
        --home) home=${2:?--home needs a directory}; shift 2 ;;
        --second)
            [ "$(id -u)" -eq 0 ] || { echo "as_ordinary_user: --second needs root" >&2; exit 2; }
            ordinary_uid=65533
            shift
            ;;
        --) shift; break ;;
        [A-Za-z_]*=*) environment+=("$1"); shift ;;
        *) usage ;;
    esac
done
[ $# -gt 0 ] || usage

checkout="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
closed=("$checkout" "$(cd "$checkout" && pwd -P)")
if [ -n "${VANTREL_BUILD_DIR:-}" ] && [ -d "$VANTREL_BUILD_DIR" ]; then
    closed+=("$(cd "$VANTREL_BUILD_DIR" && pwd)" "$(cd "$VANTREL_BUILD_DIR" && pwd -P)")
fi
for word in "$home" "${environment[@]}" "$@"; do
    for directory in "${closed[@]}"; do
        case "$word" in
            *"$directory"/* | *"$directory")
                echo "as_ordinary_user: '$word' lies in $directory, which the ordinary user may not reach;" \
                    "run an installed copy from a directory every user may pass" >&2
                exit 126
                ;;
        esac
    done
done

drop=()
[ "$(id -u)" -ne 0 ] || drop=(setpriv --reuid="$ordinary_uid" --regid="$ordinary_uid" --clear-groups --)
exec "${drop[@]}" env -i -C "$home" PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/sbin:/usr/sbin:/sbin LANG=C.UTF-8 \
    HOME="$home" "${environment[@]}" "$@"

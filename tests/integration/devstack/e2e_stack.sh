# What the client's end-to-end tests share, sourced by each: a development stack of the
# test's own (unique namespaces and interface names, a fresh run directory) torn down on
# exit, the installed client part's paths, and the helpers to run and to fail.
# Before sourcing: E2E_PREFIX (the WireGuard interface prefix, a few letters).
# shellcheck shell=bash

[ "$(id -u)" -eq 0 ] || { echo "needs root for network namespaces"; exit 77; }
[ -c /dev/net/tun ] || { echo "needs /dev/net/tun"; exit 77; }

e2e_here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
stack="$e2e_here/../../../devstack/stack.sh"
: "${VANTREL_BUILD_DIR:?the build directory}"
tag="$(printf '%04x' $((RANDOM ^ $$ & 0xffff)))"
export VANTREL_BUILD_DIR VANTREL_STACK_DIR; VANTREL_STACK_DIR="$(mktemp -d "/tmp/vantrel-$E2E_PREFIX.XXXXXX")"
export VANTREL_EDGE_NS="vt-edge-$tag" VANTREL_CLIENT_NS="vt-client-$tag" VANTREL_ISP_NS="vt-isp-$tag" VANTREL_EDGE_WG_PREFIX="$E2E_PREFIX$tag"

cleanup() {
    bash "$stack" down --purge >/dev/null 2>&1 || true
    rm -rf "$VANTREL_STACK_DIR"
}
trap cleanup EXIT

# The client part runs an installed copy of the build from the stack's directory.
installed="$VANTREL_STACK_DIR/install"
ctl="$installed/vantrelctl"
drive="$VANTREL_STACK_DIR/client/drive_c"
shared="$drive/ProgramData/Corlix"
ca="$VANTREL_STACK_DIR/ca/ca.crt"

fail() {
    echo "FAIL: $*" >&2
    for log in "$shared/backend.log" "$shared/auth.log"; do
        [ -f "$log" ] && { echo "--- $log" >&2; tail -n 30 "$log" >&2; }
    done
    exit 1
}
step() { echo "--- $*"; }
user() { bash "$stack" user "$@"; }

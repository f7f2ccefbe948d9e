#!/usr/bin/env bash
# Runs the window's sign-in test (the binary given) against a development stack of its own:
# the stack and its client part come up in uniquely named namespaces, the test runs in the
# client namespace (as root: it reads the stack's mailbox and runs the operator's commands)
# on the offscreen platform, and everything is removed afterwards.
set -euo pipefail

[ "$(id -u)" -eq 0 ] || { echo "needs root for network namespaces"; exit 77; }
[ -c /dev/net/tun ] || { echo "needs /dev/net/tun"; exit 77; }
test_binary="${1:?the test binary}"

here="$(cd "$(dirname "$0")" && pwd)"
stack="$here/../../../devstack/stack.sh"
: "${VANTREL_BUILD_DIR:?the build directory}" "${VANTREL_DEVAPI:?the reference service}"
export VANTREL_BUILD_DIR
# shellcheck source=../../../devstack/lib/throwaway.sh
source "$here/../../../devstack/lib/throwaway.sh"
throwaway_stack vw
trap throwaway_stack_down EXIT

bash "$stack" up
bash "$stack" client-up
runtime="$(mktemp -d "$VANTREL_STACK_DIR/runtime.XXXXXX")"
bash "$stack" client env VANTREL_E2E_DATA="$VANTREL_STACK_DIR/data" VANTREL_DEVAPI="$VANTREL_DEVAPI" \
    XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen "$test_binary"

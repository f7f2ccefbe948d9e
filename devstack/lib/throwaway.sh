# A stack of its own for a test or a benchmark, beside any other: namespace and interface
# names made unique from a two-letter prefix, a temporary run directory, and a clean-up that
# removes it all. Usage: source it, `throwaway_stack vf`, `trap throwaway_stack_down EXIT`.
# shellcheck shell=bash

THROWAWAY_STACK_SCRIPT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/stack.sh"

throwaway_stack() {
    local prefix=$1 tag
    tag="$(printf '%04x' $((RANDOM ^ $$ & 0xffff)))"
    export VANTREL_STACK_DIR; VANTREL_STACK_DIR="$(mktemp -d "/tmp/vantrel-$prefix.XXXXXX")"
    export VANTREL_EDGE_NS="$prefix-edge-$tag" VANTREL_CLIENT_NS="$prefix-client-$tag" VANTREL_ISP_NS="$prefix-isp-$tag"
    export VANTREL_EDGE_WG_PREFIX="${prefix}e$tag"
}

throwaway_stack_down() {
    bash "$THROWAWAY_STACK_SCRIPT" down --purge >/dev/null 2>&1 || true
    rm -rf "$VANTREL_STACK_DIR"
}

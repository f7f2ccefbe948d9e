#!/usr/bin/env bash
# The development API under careless and hostile clients (latency, idle connections, a
# 100 MB chunked body, e-mail code guessing, deeply nested JSON), measured from the client
# namespace of a stack brought up for the run in namespaces of its own. Needs root.
#   usage: devstack/bench/devapi_bench.sh [build dir] [seconds of guessing]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build=$(cd "${1:-$here/../../build}" && pwd)
[ "$(id -u)" -eq 0 ] || { echo "devapi_bench: needs root (network namespaces)" >&2; exit 1; }

export VANTREL_DEVAPI="$build/bin/vantrel-devapi"
# shellcheck source=../lib/throwaway.sh
source "$here/../lib/throwaway.sh"
throwaway_stack vb
trap throwaway_stack_down EXIT
bash "$here/../stack.sh" up >/dev/null
ip netns exec "$VANTREL_CLIENT_NS" python3 "$here/devapi_bench.py" --ca "$VANTREL_STACK_DIR/ca/ca.crt" \
  --pid-file "$VANTREL_STACK_DIR/pids/api-primary.pid" --guess-seconds "${2:-20}"

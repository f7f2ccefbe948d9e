#!/usr/bin/env bash
# Local attacks on VantrelService (a link in place of backend.log, a FIFO or /dev/zero as
# the token file, silent and re-opening clients, a flood of refused requests), measured
# against the build's Linux service inside a throwaway network namespace. Needs root.
#   usage: tools/bench/local_service_bench.sh [build dir]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
[ "$(id -u)" -eq 0 ] || { echo "local_service_bench: needs root (network namespaces)" >&2; exit 1; }

ns=vsbench-$$
drive=$(mktemp -d)
cleanup() {
  for p in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$p" 2>/dev/null || true; done
  ip netns del "$ns" 2>/dev/null || true
  rm -rf "$drive"
}
trap cleanup EXIT
ip netns add "$ns"
ip -n "$ns" link set lo up
ip netns exec "$ns" python3 "$(dirname "$0")/local_service_bench.py" --service "$build/bin/VantrelService" --drive "$drive"

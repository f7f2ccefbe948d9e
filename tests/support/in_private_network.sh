#!/usr/bin/env bash
# Runs a test program in a network namespace of its own in which only the loopback interface
# is up: the program may give that interface any address and listen on any port there (the
# API's own addresses included) without touching the machine's network, and every program it
# starts shares that private network. Needs root; exits 77 (skipped) otherwise.
set -euo pipefail
[ "$(id -u)" -eq 0 ] || { echo "needs root for a network namespace of its own"; exit 77; }
exec unshare --net -- sh -c 'ip link set lo up && exec "$@"' in-private-network "$@"

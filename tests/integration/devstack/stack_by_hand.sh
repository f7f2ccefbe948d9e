# The stack's API and tunnels driven by hand from its client namespace (curl, wg), for the
# tests of the stack itself; sourced after VANTREL_STACK_DIR and the namespace names are set.
# Before sourcing: client_wg (the name of the hand-made WireGuard interface).
# shellcheck shell=bash

ca="$VANTREL_STACK_DIR/ca/ca.crt"
primary=https://10.77.0.1:8443
fallback=https://10.77.0.1:9443

fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "--- $*"; }

# api METHOD BASE PATH [BODY] [TOKEN]: prints "<status> <body>" as seen from the client namespace.
api() {
    local method=$1 url=$2$3 body=${4:-} token=${5:-} args=(-s --max-time 10 --cacert "$ca" -w '\n%{http_code}')
    [ -n "$token" ] && args+=(-H "Authorization: Bearer $token")
    [ "$method" = POST ] && args+=(-X POST -H 'Content-Type: application/json; charset=utf-8' --data "$body")
    local out
    out="$(ip netns exec "$VANTREL_CLIENT_NS" curl "${args[@]}" "$url")" || true
    echo "$(tail -n1 <<<"$out") $(sed '$d' <<<"$out")"
}
# expect STATUS "<status> <body>": prints the body when the status matches.
expect() {
    local status=${2%% *}
    [ "$status" = "$1" ] || fail "expected HTTP $1, got: $2"
    echo "${2#* }"
}
# probe ADDRESS [SECONDS]: the probe's HTTP status from the client namespace; 000 when unreachable.
probe() {
    ip netns exec "$VANTREL_CLIENT_NS" curl -s -o /dev/null -w '%{http_code}' --max-time "${2:-5}" --cacert "$ca" \
        "https://$1/generate_204" || true
}

# client_tunnel CONFIG: the issued configuration brought up by hand, as a full tunnel; the
# edge's network stays reached through the provider's router, since the edge may answer a
# handshake from another of its addresses (the tunnel roams there).
client_tunnel() {
    local config=$1
    ip -n "$VANTREL_CLIENT_NS" route replace 10.77.0.0/24 via 10.76.0.1
    ip -n "$VANTREL_CLIENT_NS" link del "$client_wg" 2>/dev/null || true
    WG_I_PREFER_BUGGY_USERSPACE_TO_POLISHED_KMOD=1 ip netns exec "$VANTREL_CLIENT_NS" wireguard-go "$client_wg" >/dev/null 2>&1
    grep -v -E '^(Address|DNS)[[:space:]]*=' <<<"$config" |
        ip netns exec "$VANTREL_CLIENT_NS" wg setconf "$client_wg" /dev/stdin
    ip -n "$VANTREL_CLIENT_NS" addr add "$(sed -n 's/^Address = //p' <<<"$config")" dev "$client_wg"
    ip -n "$VANTREL_CLIENT_NS" link set "$client_wg" up
    ip -n "$VANTREL_CLIENT_NS" route replace default dev "$client_wg"
}
# Seconds since the epoch of the hand-made tunnel's last handshake; 0 before the first.
client_handshake() { ip netns exec "$VANTREL_CLIENT_NS" wg show "$client_wg" latest-handshakes | awk '{print $2}'; }

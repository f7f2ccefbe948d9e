#!/usr/bin/env bash
# The operator's server failures against a stack of its own, seen from its client namespace
# with a hand-made WireGuard tunnel: a configuration request refused, a tunnel that comes up
# but whose probe is refused, an endpoint that never answers a handshake (also after "up"
# rebuilt the underlay); each healed again, alone and all at once.
set -euo pipefail

[ "$(id -u)" -eq 0 ] || { echo "needs root for network namespaces"; exit 77; }
[ -c /dev/net/tun ] || { echo "needs /dev/net/tun"; exit 77; }

here="$(cd "$(dirname "$0")" && pwd)"
stack="$here/../../../devstack/stack.sh"
# shellcheck source=../../../devstack/lib/throwaway.sh
source "$here/../../../devstack/lib/throwaway.sh"
throwaway_stack vx
client_wg="vxc${VANTREL_EDGE_WG_PREFIX: -4}"
cleanup() {
    ip -n "$VANTREL_CLIENT_NS" link del "$client_wg" 2>/dev/null || true
    throwaway_stack_down
}
trap cleanup EXIT
# shellcheck source=stack_by_hand.sh
source "$here/stack_by_hand.sh"

device=dev_0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f
config_of() {
    expect 200 "$(api POST $primary /api/v1/client/config '{"deviceUid":"'$device'","mode":"full","serverId":"'$1'"}' "$token")" |
        jq -r .configText
}
faults() { bash "$stack" op server-faults | jq -c .; }
# Reads ip's whole output: grep -q would end the pipe early, and pipefail count ip's SIGPIPE.
endpoint_present() { ip -n "$VANTREL_EDGE_NS" -4 addr show | grep "inet $1/" >/dev/null; }
# A handshake within a few seconds of bringing the tunnel up (wireguard-go retries every 5 s).
handshake_within() {
    local i
    for i in $(seq "$1"); do
        [ "$(client_handshake)" -gt 0 ] && return 0
        sleep 1
    done
    return 1
}

step "stack up with three ready servers"
bash "$stack" up
token="$(expect 200 "$(api POST $primary /api/v1/auth/register '{"email":"fay@example.com","password":"secret1"}')" | jq -r .accessToken)"
boot='{"deviceUid":"'$device'","deviceName":"pc","platform":"windows","appVersion":"0.2.39-windows-clean-server-ui","releaseChannel":"stable"}'
expect 200 "$(api POST $primary /api/v1/client/bootstrap "$boot" "$token")" >/dev/null
expect 200 "$(api GET $primary /api/v1/catalog/servers)" |
    jq -e '[.catalog.servers[] | select(.clientConfigReady) | .id] == ["nl-ams-1", "nl-ams-2", "de-fra-1"]' >/dev/null ||
    fail "the three ready servers are not in the catalogue"

step "config: the server's configuration request is refused, the others still served"
bash "$stack" fail-server nl-ams-1 config
expect 409 "$(api POST $fallback /api/v1/client/config '{"deviceUid":"'$device'","mode":"full","serverId":"nl-ams-1"}' "$token")" |
    grep -q "nl-ams-1" || fail "refusal does not name the server"
config_of nl-ams-2 >/dev/null
bash "$stack" heal-server nl-ams-1
config_of nl-ams-1 >/dev/null

step "probe: the tunnel comes up, the probe refuses what comes through it"
bash "$stack" fail-server nl-ams-2 probe
[ "$(faults)" = '{"nl-ams-2":"probe"}' ] || fail "faults: $(faults)"
client_tunnel "$(config_of nl-ams-2)"
[ "$(probe 10.90.0.1 10)" = 503 ] || fail "the probe answered a failing server's tunnel"
[ "$(probe 10.90.0.2)" = 503 ] || fail "the second probe address answered"
handshake_within 1 || fail "no handshake: the tunnel itself must work"
bash "$stack" heal-server nl-ams-2
[ "$(probe 10.90.0.1)" = 204 ] || fail "the healed server's probe does not answer 204"

step "silent: no handshake while the endpoint is off the edge"
bash "$stack" fail-server de-fra-1 silent
client_tunnel "$(config_of de-fra-1)"
[ "$(probe 10.90.0.1 3)" = 000 ] || fail "something answered through a silent server"
! handshake_within 6 || fail "a silent server shook hands"
bash "$stack" up  # rebuilding the underlay keeps it silent
endpoint_present 10.77.0.34 && fail "up brought the silent endpoint back"
[ "$(probe 10.90.0.1 3)" = 000 ] || fail "the silent server answered after up"

step "heal-server --all"
bash "$stack" fail-server nl-ams-1 config
bash "$stack" heal-server --all
[ "$(faults)" = '{}' ] || fail "faults left: $(faults)"
endpoint_present 10.77.0.34 || fail "the endpoint is not back"
[ "$(probe 10.90.0.1 12)" = 204 ] || fail "no 204 through the healed server"
handshake_within 1 || fail "no handshake after healing"
config_of nl-ams-1 >/dev/null
echo "PASS"

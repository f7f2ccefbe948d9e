#!/usr/bin/env bash
# Brings the development stack up in uniquely named namespaces, walks the client's road
# through its API (accounts, e-mail code, device, configuration), brings a WireGuard
# interface up in the client namespace with the issued configuration and fetches the
# tunnel-only /generate_204 through it; then checks the fallback instance, the restart of
# the edge and that "down" leaves nothing behind.
set -euo pipefail

[ "$(id -u)" -eq 0 ] || { echo "needs root for network namespaces"; exit 77; }
[ -c /dev/net/tun ] || { echo "needs /dev/net/tun"; exit 77; }

here="$(cd "$(dirname "$0")" && pwd)"
stack="$here/../../../devstack/stack.sh"
tag="$(printf '%04x' $((RANDOM ^ $$ & 0xffff)))"
export VANTREL_STACK_DIR; VANTREL_STACK_DIR="$(mktemp -d /tmp/vantrel-stack-test.XXXXXX)"
export VANTREL_EDGE_NS="vt-edge-$tag" VANTREL_CLIENT_NS="vt-client-$tag" VANTREL_ISP_NS="vt-isp-$tag" VANTREL_EDGE_WG_PREFIX="vte$tag"
export VANTREL_CODE_TTL=120
client_wg="vtc$tag"

cleanup() {
    ip -n "$VANTREL_CLIENT_NS" link del "$client_wg" 2>/dev/null || true
    bash "$stack" down --purge >/dev/null 2>&1 || true
    rm -rf "$VANTREL_STACK_DIR"
}
trap cleanup EXIT

# shellcheck source=stack_by_hand.sh
source "$here/stack_by_hand.sh"
op() { bash "$stack" op "$@"; }

step "stack up"
bash "$stack" up
bash "$stack" up  # again: nothing to repair
bash "$stack" status

step "health of both bases from the client namespace"
[ "$(expect 200 "$(api GET $primary /healthz)" | jq -r .instance)" = primary ] || fail "primary health"
[ "$(expect 200 "$(api GET $fallback /healthz)" | jq -r .instance)" = fallback ] || fail "fallback health"

step "password account"
token="$(expect 200 "$(api POST $primary /api/v1/auth/register '{"email":"ann@example.com","password":"secret1"}')" |
    jq -r .accessToken)"
expect 409 "$(api POST $primary /api/v1/auth/register '{"email":"ann@example.com","password":"secret1"}')" >/dev/null
expect 401 "$(api POST $primary /api/v1/auth/login '{"email":"ann@example.com","password":"wrong!"}')" >/dev/null
token="$(expect 200 "$(api POST $primary /api/v1/auth/login '{"email":"ann@example.com","password":"secret1"}')" |
    jq -r .accessToken)"
[ "${#token}" -ge 40 ] || fail "short token $token"

step "e-mail code through the development mailbox"
expect 200 "$(api POST $primary /api/v1/auth/challenge/start '{"method":"email_code","email":"bob@example.com"}')" |
    jq -e '.deliveryStatus == "sent" and .deliveryReady == true' >/dev/null || fail "challenge answer"
code="$(op last-code --to bob@example.com)"
[[ "$code" =~ ^[0-9]{4}$ ]] || fail "no code in the mailbox: $code"
grep -q "email to=bob@example.com code=$code " "$VANTREL_STACK_DIR/data/mailbox.txt" || fail "mailbox file"
grep -q "mailbox email to=bob@example.com code=$code" "$VANTREL_STACK_DIR/logs/devapi-primary.log" || fail "log line"
verify='{"method":"email_code","code":"'$code'","email":"bob@example.com","deviceName":"pc","platform":"windows","appVersion":"0.2.39-windows-clean-server-ui"}'
bob="$(expect 200 "$(api POST $primary /api/v1/auth/challenge/verify "$verify")" | jq -r .accessToken)"
expect 401 "$(api POST $primary /api/v1/auth/challenge/verify "$verify")" >/dev/null  # used up

step "device bootstrap and the conflict"
device=dev_00112233445566778899aabbccddeeff
boot='{"deviceUid":"'$device'","deviceName":"pc","platform":"windows","appVersion":"0.2.39-windows-clean-server-ui","releaseChannel":"stable"}'
expect 200 "$(api POST $primary /api/v1/client/bootstrap "$boot" "$token")" |
    jq -e '.subscription.planName == "Trial"' >/dev/null || fail "bootstrap answer"
expect 409 "$(api POST $primary /api/v1/client/bootstrap "$boot" "$bob")" | grep -q "device attached to another user" ||
    fail "conflict text"

step "catalogue and configuration"
expect 200 "$(api GET $primary '/api/v1/catalog/servers?channel=stable&currentVersion=0.2.39-windows-clean-server-ui')" |
    jq -e '(.catalog.servers | length) == 4 and ([.catalog.servers[] | select(.clientConfigReady == false)] | length) == 1
           and .catalog.resilience.routeDecision.selected.serverId == "nl-ams-1"' >/dev/null || fail "catalogue"
answer="$(expect 200 "$(api POST $primary /api/v1/client/config '{"deviceUid":"'$device'","mode":"full","releaseChannel":"stable"}' "$token")")"
config="$(jq -r .configText <<<"$answer")"
for key in PrivateKey Address DNS PublicKey AllowedIPs Endpoint PersistentKeepalive; do
    grep -q "^$key = " <<<"$config" || fail "configuration lacks $key"
done
grep -q '^Endpoint = 10.77.0.31:51820$' <<<"$config" || fail "endpoint of nl-ams-1"
ip netns exec "$VANTREL_EDGE_NS" wg show "${VANTREL_EDGE_WG_PREFIX}0" allowed-ips |
    grep -q "$(jq -r .publicKey <<<"$answer")" || fail "peer not on the edge"

step "the probe answers only through the tunnel"
[ "$(probe 10.90.0.1 3)" = 000 ] || fail "probe reachable without the tunnel"
# Routed there by hand (client and router), the probe refuses what does not come through the tunnel.
ip -n "$VANTREL_CLIENT_NS" route add 10.90.0.0/24 via 10.76.0.1
ip -n "$VANTREL_ISP_NS" route add 10.90.0.0/24 via 10.77.0.1
[ "$(probe 10.90.0.1)" = 403 ] || fail "probe answered the underlay"
ip -n "$VANTREL_CLIENT_NS" route del 10.90.0.0/24 via 10.76.0.1
ip -n "$VANTREL_ISP_NS" route del 10.90.0.0/24 via 10.77.0.1

step "tunnel up with the issued configuration"
client_tunnel "$config"
[ "$(probe 10.90.0.1)" = 204 ] || fail "no 204 through the tunnel"
[ "$(probe 10.90.0.2)" = 204 ] || fail "no 204 from the second probe address"
ip netns exec "$VANTREL_CLIENT_NS" wg show "$client_wg" latest-handshakes | awk '{exit !($2 > 0)}' || fail "no handshake"

step "route event and support report are kept"
event='{"deviceUid":"'$device'","serverId":"nl-ams-1","protocol":"wireguard_udp","transport":"udp","stage":"post_connect_probe","ok":true,"appVersion":"0.2.39-windows-clean-server-ui","latencyMs":12}'
expect 200 "$(api POST $primary /api/v1/client/route-events "$event" "$token")" >/dev/null
op events --device "$device" | jq -e 'length == 1 and .[0].stage == "post_connect_probe"' >/dev/null || fail "event list"
report="VNTL1.$(printf '{"schema":1,"product":"Vantrel"}' | gzip -c | base64 -w0 | tr '+/' '-_')"
expect 200 "$(api POST $primary /api/v1/support/reports '{"report":"'$report'","summary":"service=running","appVersion":"x"}' "$token")" >/dev/null
op reports | jq -e '.[0].report.product == "Vantrel"' >/dev/null || fail "report list"

step "the fallback serves the same accounts while the primary is down"
bash "$stack" stop-api primary
[ "$(api GET $primary /healthz | cut -d' ' -f1)" = 000 ] || fail "primary still answers"
expect 200 "$(api GET $fallback /api/v1/subscription/me '' "$token")" | jq -e '.isActive == true' >/dev/null ||
    fail "fallback does not know the session"
bash "$stack" start-api primary

step "an edge rebuilt by down and up gets its peers back"
ip -n "$VANTREL_CLIENT_NS" link del "$client_wg"
bash "$stack" down
bash "$stack" up
client_tunnel "$config"
[ "$(probe 10.90.0.1 10)" = 204 ] || fail "issued configuration no longer works after a restart"

step "down leaves nothing behind"
pids="$(cat "$VANTREL_STACK_DIR"/pids/*.pid | cut -d' ' -f1)"
bash "$stack" down
for ns in "$VANTREL_EDGE_NS" "$VANTREL_ISP_NS" "$VANTREL_CLIENT_NS"; do [ ! -e "/var/run/netns/$ns" ] || fail "namespace $ns left"; done
[ ! -e "/etc/netns/$VANTREL_CLIENT_NS" ] || fail "the client namespace's resolver file left"
for pid in $pids; do
    state="$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null || true)"
    [ -z "$state" ] || [ "$state" = Z ] || fail "process $pid still runs"
done
! ls /var/run/wireguard/"$VANTREL_EDGE_WG_PREFIX"* /var/run/wireguard/"$client_wg"* >/dev/null 2>&1 ||
    fail "WireGuard control sockets left"
echo "PASS"

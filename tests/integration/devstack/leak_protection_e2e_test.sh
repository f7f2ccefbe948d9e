#!/usr/bin/env bash
# Leak protection with real packets, against a stack of its own whose server issues the two
# IPv4 halves (as a configuration that avoids the tunnel service's firewall does), through
# vantrelctl as the client namespace's ordinary user and the real VantrelService. The
# provider's namespace counts every packet from the client's network that reaches its own
# listener and resolver, which lie outside every tunnel, on IPv4 and IPv6:
# - protection off, connected: the IPv6 listener answers around the tunnel (the leak);
# - protection on (the default), the running tunnel restarted: nothing reaches the provider
#   by either family, not even through host routes pushed onto the client's network; DNS
#   only to the tunnel's resolver, which the namespace now asks; the probe answers through
#   the tunnel;
# - the server made silent: still nothing reaches the provider;
# - disconnect: everything reaches it again and no rule of ours is left;
# - social-only mode: the provider's listener stays reachable;
# - own DNS servers: the managed file carries them and queries go only there; a list that
#   is not all addresses is refused and nothing is kept.
set -euo pipefail

E2E_PREFIX=vtl
export VANTREL_CLIENT_ALLOWED_IPS="0.0.0.0/1, 128.0.0.0/1"
# shellcheck source=e2e_stack.sh
source "$(dirname "$0")/e2e_stack.sh"
managed="$shared/CorlixDev1.conf"
isp_listener=10.75.0.80 isp_listener6=fd75::80 isp_resolver=10.75.0.53 isp_resolver6=fd75::53
tunnel_resolver=10.78.0.1 own_resolver=10.90.0.53

client() { bash "$stack" client "$@"; }
isp() { ip netns exec "$VANTREL_ISP_NS" "$@"; }
# Whether the provider's listener answers HTTP at an address ("[...]" for IPv6).
reaches() { user curl -s -o /dev/null --max-time 3 "http://$1/"; }
pings() { client ping -c 1 -W 2 "$1" >/dev/null 2>&1; }
# A resolver's answer (every name resolves to the resolver's own address), or the
# namespace's own resolver's without an argument; empty when none came.
lookup() {
    local answer
    answer="$(client dig +short +time=2 +tries=1 ${1:+"@$1"} anything.vantrel.test 2>/dev/null)" && echo "$answer"
    return 0
}
probe() { user curl -s -o /dev/null -w '%{http_code}' --max-time 5 --cacert "$ca" https://10.90.0.1/generate_204 || true; }
tables_of_ours() { client nft list ruleset | grep -c '^table inet vantrel_' || true; }
packets_at_provider() { isp nft -j list counter inet isp_watch from_client | jq '[.nftables[] | select(.counter) | .counter.packets] | add'; }
connect_to() { user "$ctl" connect --server "$1" >/dev/null 2>&1 || fail "connect to $1"; }
expect_reachable_outside() {
    reaches "$isp_listener" || fail "the provider's IPv4 listener is not reachable: $1"
    reaches "[$isp_listener6]" || fail "the provider's IPv6 listener is not reachable: $1"
    [ "$(lookup "$isp_resolver")" = "$isp_resolver" ] || fail "the provider's resolver does not answer: $1"
}

step "stack, client part, user; the provider counts what reaches its services from the client"
bash "$stack" up
bash "$stack" client-up
user "$ctl" register --email lee@example.com <<<"leak-secret-1" >/dev/null || fail "register"
isp nft -f - <<NFT
table inet isp_watch {
    counter from_client {}
    chain input {
        type filter hook input priority filter; policy accept;
        ip saddr 10.76.0.0/24 ip daddr { $isp_listener, $isp_resolver } counter name from_client
        ip6 saddr fd76::/64 ip6 daddr { $isp_listener6, $isp_resolver6 } counter name from_client
    }
}
NFT
expect_reachable_outside "before connecting"
[ "$(lookup)" = "$isp_resolver" ] || fail "the client's network does not hand out the provider's resolver"

step "protection off: connected, IPv6 goes around the tunnel (the leak)"
user "$ctl" protection off >/dev/null || fail "protection off"
connect_to nl-ams-1
grep -qx 'AllowedIPs = 0.0.0.0/1, 128.0.0.0/1' "$managed" || fail "normal mode changed without protection: $(grep AllowedIPs "$managed")"
reaches "[$isp_listener6]" || fail "the IPv6 leak did not show"
[ "$(tables_of_ours)" = 0 ] || fail "a firewall without protection"
user "$ctl" status | grep -q ', leakProtection=false$' || fail "status: $(user "$ctl" status)"

step "protection on: the running tunnel restarts with everything claimed"
out="$(user "$ctl" protection on)" || fail "protection on: $out"
grep -qx 'Защита от утечек включена.' <<<"$out" || fail "no toast: $out"
grep -qx 'AllowedIPs = 0.0.0.0/0, ::/0' "$managed" || fail "managed configuration: $(grep AllowedIPs "$managed")"
grep -q '"leakProtection":true' "$shared/state/prefs.json" || fail "protection not kept"
[ "$(tables_of_ours)" = 1 ] || fail "no firewall of ours in the client namespace"
user "$ctl" status | grep -q ', leakProtection=true$' || fail "status: $(user "$ctl" status)"
isp nft reset counter inet isp_watch from_client >/dev/null
[ "$(probe)" = 204 ] || fail "the probe does not answer through the tunnel"
! reaches "$isp_listener" || fail "IPv4 reached the provider"
! reaches "[$isp_listener6]" || fail "IPv6 reached the provider"
! pings "$isp_listener" || fail "ICMP reached the provider"
! pings "$isp_listener6" || fail "ICMPv6 reached the provider"
[ -z "$(lookup "$isp_resolver")" ] || fail "DNS reached the provider's resolver"
[ -z "$(lookup "$isp_resolver6")" ] || fail "DNS reached the provider's resolver over IPv6"
[ "$(lookup "$tunnel_resolver")" = "$tunnel_resolver" ] || fail "the tunnel's resolver does not answer"
[ "$(lookup)" = "$tunnel_resolver" ] || fail "the namespace does not ask the tunnel's resolver"
# A hostile network pushes routes more specific than the tunnel's.
client ip route add "$isp_listener/32" via 10.76.0.1 dev vt-client
client ip -6 route add "$isp_listener6/128" via fd76::1 dev vt-client
! reaches "$isp_listener" || fail "IPv4 went out through a host route around the tunnel"
! reaches "[$isp_listener6]" || fail "IPv6 went out through a host route around the tunnel"
client ip route del "$isp_listener/32" via 10.76.0.1 dev vt-client
client ip -6 route del "$isp_listener6/128" via fd76::1 dev vt-client
[ "$(packets_at_provider)" = 0 ] || fail "$(packets_at_provider) packets reached the provider"

step "the server made silent: still nothing leaves around the tunnel"
bash "$stack" fail-server nl-ams-1 silent
for _ in $(seq 30); do [ "$(probe)" = 000 ] && break; done
[ "$(probe)" = 000 ] || fail "the probe still answers through a silent server"
! reaches "$isp_listener" || fail "IPv4 reached the provider with the server silent"
! reaches "[$isp_listener6]" || fail "IPv6 reached the provider with the server silent"
[ -z "$(lookup "$isp_resolver")" ] || fail "DNS reached the provider with the server silent"
[ "$(packets_at_provider)" = 0 ] || fail "$(packets_at_provider) packets reached the provider with the server silent"
bash "$stack" heal-server nl-ams-1

step "disconnect: everything reaches the provider again, no rule of ours left"
user "$ctl" disconnect >/dev/null 2>&1 || fail "disconnect"
[ "$(tables_of_ours)" = 0 ] || fail "rules left behind: $(client nft list ruleset)"
expect_reachable_outside "after disconnect"
[ "$(lookup)" = "$isp_resolver" ] || fail "the namespace's resolver is not the provider's again"

step "social-only mode: the provider stays reachable"
user "$ctl" mode social --apps telegram >/dev/null || fail "social mode"
connect_to nl-ams-1
[ "$(tables_of_ours)" = 0 ] || fail "a firewall in social-only mode"
reaches "$isp_listener" || fail "IPv4 to the provider in social-only mode"
reaches "[$isp_listener6]" || fail "IPv6 to the provider in social-only mode"
user "$ctl" disconnect >/dev/null 2>&1 || fail "disconnect after social-only mode"
user "$ctl" mode full >/dev/null || fail "full mode"

step "own DNS servers: refused unless all addresses; kept ones carried and asked alone"
err="$(user "$ctl" dns "$own_resolver, dns.google" 2>&1)" && fail "a host name was accepted"
grep -qF '«dns.google» — не IP-адрес.' <<<"$err" || fail "refusal: $err"
jq -e '(.customDnsServers // []) == []' "$shared/state/prefs.json" >/dev/null || fail "a refused list was kept"
user "$ctl" dns "$own_resolver" >/dev/null || fail "own DNS"
grep -qx "DNS = $own_resolver" "$managed" || fail "managed DNS line: $(grep DNS "$managed")"
connect_to nl-ams-1
[ "$(lookup)" = "$own_resolver" ] || fail "the namespace does not ask the user's resolver"
[ -z "$(lookup "$tunnel_resolver")" ] || fail "DNS reached the server's resolver besides the user's"
grep -q "query\[A\] anything.vantrel.test" "$VANTREL_STACK_DIR/logs/dns-tunnel-extra.log" || fail "the user's resolver saw no query"
user "$ctl" disconnect >/dev/null 2>&1 || fail "last disconnect"
[ "$(tables_of_ours)" = 0 ] || fail "rules left after the last disconnect"
echo "PASS"

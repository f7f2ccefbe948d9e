#!/usr/bin/env bash
# The client against the development stack, end to end, in uniquely named namespaces:
# vantrelctl as the ordinary user of the client namespace registers, signs in, bootstraps
# the device and fetches a configuration through the client's API code (trusting the
# stack's CA through VANTREL_EXTRA_CA_FILE), writes it as the managed configuration and
# connects through the real VantrelService; /generate_204 answers through the tunnel. With
# the primary API instance stopped the same requests go through the fallback base.
set -euo pipefail

E2E_PREFIX=vte
# shellcheck source=e2e_stack.sh
source "$(dirname "$0")/e2e_stack.sh"
export VANTREL_CODE_TTL=120

primary=https://10.77.0.1:8443
fallback=https://10.77.0.1:9443
password=e2e-secret-1

health() { bash "$stack" user curl -s --max-time 5 --cacert "$ca" "$1/healthz" | jq -r .instance; }
probe() { user curl -s -o /dev/null -w '%{http_code}' --max-time "${1:-5}" --cacert "$ca" https://10.90.0.1/generate_204 || true; }
tunnel_link() { bash "$stack" client ip link show CorlixDev1 >/dev/null 2>&1; }

step "stack and the client's privileged part up"
bash "$stack" up
bash "$stack" client-up
bash "$stack" client-up  # again: nothing to repair
bash "$stack" status
token="$(tr -d '\r\n' <"$shared/service_token")"
[ "${#token}" -ge 24 ] || fail "service token of ${#token} characters"
user cat "$shared/service_token" >/dev/null || fail "the ordinary user cannot read the token"
[ "$(readlink "$drive/Program Files/WireGuard/wireguard.exe")" = "$installed/wintools/wireguard" ] ||
    fail "stand-in WireGuard not installed"
[ "$(user id -u)" = 65534 ] || fail "the ordinary user is not uid 65534"

step "health of both bases from the client namespace"
[ "$(health $primary)" = primary ] || fail "primary health"
[ "$(health $fallback)" = fallback ] || fail "fallback health"

step "without the stack's CA the client refuses the API's certificate"
if out="$(user env VANTREL_EXTRA_CA_FILE= "$ctl" register --email ann@example.com <<<"$password" 2>&1)"; then
    fail "registered without trusting the stack's CA: $out"
fi
grep -q "TLS" <<<"$out" || fail "not a TLS failure: $out"

step "register and sign in through the client's API code"
# Either base may answer first: the client races their health checks.
user "$ctl" register --email ann@example.com <<<"$password" | grep -qE "signed in as ann@example.com through ($primary|$fallback)$" ||
    fail "register"
bash "$stack" op users | grep -q ann@example.com || fail "account not on the service"
! user "$ctl" signin --email ann@example.com <<<"wrong-password" 2>/dev/null || fail "signed in with a wrong password"
user "$ctl" signin --email ann@example.com <<<"$password" | grep -q "signed in as ann@example.com" || fail "signin"

step "bootstrap and configuration written as the managed one"
user "$ctl" provision | grep -q 'CorlixDev1.conf' || fail "provision"
config="$shared/CorlixDev1.conf"
for key in PrivateKey Address DNS PublicKey AllowedIPs Endpoint PersistentKeepalive; do
    grep -q "^$key = " "$config" || fail "managed configuration lacks $key"
done
bash "$stack" op peers | grep -q 'dev_[0-9a-f]\{32\}' || fail "no peer issued for the device"
public="$(sed -n 's/^PrivateKey = //p' "$config" | tr -d '\r' | wg pubkey)"
ip netns exec "$VANTREL_EDGE_NS" wg show "${VANTREL_EDGE_WG_PREFIX}0" peers | grep -qx "$public" ||
    fail "the configuration's key is not a peer of the edge"

step "connect as the ordinary user through VantrelService"
[ "$(probe 3)" = 000 ] || fail "probe reachable before the tunnel"
user "$ctl" connect || fail "connect"
grep -q "native service connect ok=true" "$shared/backend.log" || fail "connect did not go through VantrelService"
grep -q "isAdmin=false" "$shared/backend.log" || fail "the client ran elevated"
# WireGuard installs the tunnel service to start with the machine; the task script makes it start on demand.
grep -qx 'start=demand' "$drive/Windows/System32/config/vantrel-scm/WireGuardTunnel\$CorlixDev1.service" ||
    fail "the tunnel service does not start on demand"
user "$ctl" status | grep -q "^service=running, interface=present" || fail "status after connect"
[ "$(probe 10)" = 204 ] || fail "no 204 through the tunnel"

step "support report of the running tunnel, sent from the shell and decoded by the operator"
report="$(user "$ctl" report --send)" || fail "report --send: $report"
code="$(head -n 1 <<<"$report")"
[ "$(tail -n 1 <<<"$report")" = "Отчёт отправлен в поддержку." ] || fail "report not sent: $report"
listed="$(bash "$stack" op reports --email ann@example.com | jq -c --arg code "$code" '[.[] | select(.code == $code)] | .[0]')"
[ "$listed" != null ] || fail "the sent code is not among the operator's reports"
decoded="$(printf %s "${code#VNTL1.}" | tr '_-' '/+' | base64 -d | gunzip)"
[ "$(jq -cS .report <<<"$listed")" = "$(jq -cS . <<<"$decoded")" ] || fail "the service decoded another object: $listed"
jq -e '.service == "running" and .realTunnel == true and .configExists == true and .email == "ann@example.com"' \
    <<<"$decoded" >/dev/null || fail "the report does not show the running tunnel: $decoded"
! grep -qF "$(sed -n 's/^PrivateKey = //p' "$config" | tr -d '\r')" <<<"$decoded$listed" || fail "the private key in the report"

step "primary stopped: the client's requests go through the fallback base"
bash "$stack" stop-api primary
seen="$(wc -l <"$shared/auth.log")"
[ "$(health $primary)" = "" ] || fail "primary still answers"
user "$ctl" signin --email ann@example.com <<<"$password" | grep -q "through $fallback" || fail "signin through the fallback"
user "$ctl" provision || fail "provision through the fallback"
since_stop="$(tail -n +"$((seen + 1))" "$shared/auth.log")"
grep -q "status=200 route=direct base=$fallback" <<<"$since_stop" || fail "no request answered by the fallback: $since_stop"
! grep -q "status=[0-9]* route=[a-z]* base=$primary" <<<"$since_stop" || fail "the stopped primary answered: $since_stop"
user "$ctl" connect || fail "reconnect with the configuration from the fallback"
[ "$(probe 10)" = 204 ] || fail "no 204 through the tunnel made from the fallback's configuration"
bash "$stack" start-api primary

step "disconnect"
user "$ctl" disconnect || fail "disconnect"
! tunnel_link || fail "CorlixDev1 left after disconnect"
[ "$(probe 3)" = 000 ] || fail "probe reachable after disconnect"

step "down leaves nothing behind"
bash "$stack" down
for ns in "$VANTREL_EDGE_NS" "$VANTREL_ISP_NS" "$VANTREL_CLIENT_NS"; do [ ! -e "/var/run/netns/$ns" ] || fail "namespace $ns left"; done
[ ! -e "/etc/netns/$VANTREL_CLIENT_NS" ] || fail "the client namespace's resolver file left"
[ ! -e /run/wireguard/CorlixDev1.sock ] || fail "a CorlixDev1 socket in the machine's /run/wireguard"
echo "PASS"

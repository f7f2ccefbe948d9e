#!/usr/bin/env bash
# Servers, provisioning and split tunnelling against the development stack, in uniquely
# named namespaces, through vantrelctl (the shell's own catalogue, provisioning and
# split-tunnel code) as the client namespace's ordinary user:
# - the merged catalogue lists the service's servers, the unready one marked;
# - provisioning writes the chosen server's configuration (managed, base, per-server), with
#   the legacy endpoint address the stack advertises rewritten to the current one;
# - with the service down, a developer's local file found in the search order becomes the
#   configuration and is reused;
# - social-only routing on a running tunnel restarts it with only the chosen application's
#   ranges routed: an address in Telegram's range answers through the tunnel, one outside
#   every range takes the direct path (the probe answers there too, 403 to whatever does
#   not come through the tunnel); the full tunnel comes back when it is turned off.
set -euo pipefail

E2E_PREFIX=vts
# shellcheck source=e2e_stack.sh
source "$(dirname "$0")/e2e_stack.sh"
export VANTREL_ADVERTISED_ENDPOINT0=10.77.1.31  # a legacy address of nl-ams-1
managed="$shared/CorlixDev1.conf"
password=servers-secret-1

client() { bash "$stack" client "$@"; }
# HTTP status of a probe URL from the client namespace; 000 when unreachable.
status_of() { user curl -s -o /dev/null -w '%{http_code}' --max-time 5 --cacert "$ca" "$1" || true; }
tunnel_routes() { client ip -4 route show dev CorlixDev1 2>/dev/null | awk '{print $1}' | sort | tr '\n' ' '; }
handshake_seen() { user "$ctl" status | grep -q "handshake=[0-9]* сек назад"; }

step "stack (nl-ams-1 advertised on its legacy address) and the client part up"
bash "$stack" up
bash "$stack" client-up
grep -q '"endpointHost": "10.77.1.31"' "$VANTREL_STACK_DIR/edge/edge.json" || fail "the stack does not advertise the legacy address"
user "$ctl" register --email sam@example.com <<<"$password" >/dev/null || fail "register"

step "the merged catalogue"
servers="$(user "$ctl" servers)" || fail "servers"
echo "$servers"
grep -qP '^\* auto\tАвто\tАвтовыбор\tready$' <<<"$servers" || fail "automatic entry not first and chosen"
grep -qP '^  nl-ams-1\tNetherlands #1\t44 ms\tready$' <<<"$servers" || fail "nl-ams-1"
grep -qP '^  nl-ams-2\tNetherlands #2\t58 ms\tready$' <<<"$servers" || fail "nl-ams-2 (latency 58.6 truncated)"
grep -qP '^  gb-lon-1\tLondon #1\tНедоступен\tunready$' <<<"$servers" || fail "gb-lon-1 not marked unready"

step "provisioning the chosen server writes it everywhere; the legacy endpoint is rewritten"
user "$ctl" provision --server nl-ams-1 | grep -q "configuration for nl-ams-1 written" || fail "provision nl-ams-1"
grep -qx 'Endpoint = 10.77.0.31:51820' "$managed" || fail "legacy endpoint not rewritten: $(grep Endpoint "$managed")"
cmp -s "$shared/CorlixDev1.base.conf" "$shared/server-cache/nl-ams-1.base.conf" || fail "per-server cache differs from base"
# Normal mode with leak protection (the default) claims both whole address spaces; the
# base keeps the provisioned ranges.
grep -qx 'AllowedIPs = 0.0.0.0/0, ::/0' "$managed" || fail "full tunnel ranges not claimed: $(grep AllowedIPs "$managed")"
grep -qx 'AllowedIPs = 0.0.0.0/0' "$shared/CorlixDev1.base.conf" || fail "provisioned ranges not kept in the base"
grep -q 'ensure config fetch source=interactive_config ok=true' "$shared/auth.log" || fail "no fetch log line"
user "$ctl" provision --server gb-lon-1 2>/dev/null && fail "an unready server was provisioned"
user "$ctl" provision --server nl-ams-2 | grep -q "configuration for nl-ams-2 written" || fail "provision nl-ams-2"
grep -qx 'Endpoint = 10.77.0.32:51821' "$managed" || fail "nl-ams-2 endpoint"

step "service down: a local file in the search order becomes the configuration"
user "$ctl" provision --server nl-ams-1 >/dev/null || fail "provision nl-ams-1 again"
# A working configuration of nl-ams-1 as a developer would keep it, on its legacy address.
sed 's/^Endpoint = .*/Endpoint = 10.77.0.3:51820/' "$shared/CorlixDev1.base.conf" >"$VANTREL_STACK_DIR/nl-ams-1.conf"
bash "$stack" stop-api primary
bash "$stack" stop-api fallback
rm -f "$managed" "$shared/CorlixDev1.base.conf" "$shared/server-cache/"*
user "$ctl" provision --server nl-ams-1 >/dev/null 2>&1 && fail "provisioned without the service or any stored configuration"
home="$drive/Users/nobody"
user mkdir -p "$home/Desktop" "$home/Downloads"
# In search order: an unknown endpoint first (skipped), then the one to take, then another.
sed 's/^Endpoint = .*/Endpoint = 198.51.100.7:51820/' "$VANTREL_STACK_DIR/nl-ams-1.conf" | user tee "$home/Desktop/CorlixDev1.real.conf" >/dev/null
user tee "$home/Desktop/CorlixDev1.conf" <"$VANTREL_STACK_DIR/nl-ams-1.conf" >/dev/null
sed 's/^Endpoint = .*/Endpoint = 10.77.0.31:51820\n# later in the order/' "$VANTREL_STACK_DIR/nl-ams-1.conf" | user tee "$home/Downloads/CorlixDev1.conf" >/dev/null
out="$(user "$ctl" provision --server nl-ams-1)" || fail "provision from the local file: $out"
grep -qx 'Использую сохранённый VPN-конфиг.' <<<"$out" || fail "the stored configuration was not reused: $out"
sed 's/^Endpoint = .*/Endpoint = 10.77.0.31:51820/' "$VANTREL_STACK_DIR/nl-ams-1.conf" | cmp -s - "$shared/CorlixDev1.base.conf" ||
    fail "the base is not the first acceptable local file, rewritten"
grep -q 'ensure config fetch failed; using existing local config' "$shared/auth.log" || fail "no reuse log line"

step "full tunnel up through VantrelService"
user "$ctl" connect || fail "connect"
[ "$(tunnel_routes)" = "0.0.0.0/1 128.0.0.0/1 " ] || fail "full tunnel routes: $(tunnel_routes)"
[ "$(status_of https://10.90.0.2/generate_204)" = 204 ] || fail "no 204 through the full tunnel"

step "social-only routing restarts the running tunnel with Telegram's ranges only"
out="$(user "$ctl" mode social --apps telegram)" || fail "social mode: $out"
grep -qx 'Режим соцсетей применён.' <<<"$out" || fail "no social toast: $out"
expected="149.154.160.0/20 91.108.12.0/22 91.108.16.0/22 91.108.4.0/22 91.108.56.0/22 91.108.8.0/22 "
[ "$(tunnel_routes)" = "$expected" ] || fail "social routes: $(tunnel_routes)"
grep -q '^AllowedIPs = 149.154.160.0/20, 91.108.12.0/22' "$managed" || fail "managed configuration not rewritten"
handshake_seen || fail "no handshake after the restart"
[ "$(status_of https://149.154.167.50/generate_204)" = 204 ] || fail "Telegram's address did not answer through the tunnel"
[ "$(status_of https://10.90.0.2/generate_204)" = 000 ] || fail "an address outside every range still goes into the tunnel"
# The probe answers 403 to anything that does not come through the tunnel.
client ip route get 10.77.0.1 | grep -q 'dev vt-client' || fail "the API's address is routed into the tunnel"
[ "$(status_of https://10.77.0.1/generate_204)" = 403 ] || fail "an address outside every range did not take the direct path"
grep -q '"socialOnlyEnabled":true' "$shared/state/prefs.json" || fail "mode not kept"

step "turning it off restores the full tunnel"
out="$(user "$ctl" mode full)" || fail "full mode: $out"
grep -qx 'Обычный режим восстановлен.' <<<"$out" || fail "no full-tunnel toast: $out"
[ "$(tunnel_routes)" = "0.0.0.0/1 128.0.0.0/1 " ] || fail "full tunnel routes after social: $(tunnel_routes)"
handshake_seen || fail "no handshake after the second restart"
[ "$(status_of https://10.90.0.2/generate_204)" = 204 ] || fail "the full tunnel does not carry the probe again"

step "down"
user "$ctl" disconnect || fail "disconnect"
bash "$stack" down
echo "PASS"

#!/usr/bin/env bash
# The development stack: a WireGuard edge and the reference VPN service in one network
# namespace, the client's namespace, and between them the client's internet provider (its
# router, a listener and a resolver outside every tunnel). Idempotent: "up" repairs
# whatever is missing, "down" removes the namespaces and every process in them.
#
#   stack.sh up | down [--purge] | status | env
#   stack.sh stop-api primary|fallback | start-api primary|fallback
#   stack.sh op <operator command> [options]     e.g. stack.sh op last-code --to ann@example.com
#   stack.sh fail-server ID silent|config|probe  makes one server fail (heal-server ID|--all undoes it)
#   stack.sh client-up                           the client namespace's privileged part (VantrelService)
#   stack.sh client <command> [args]             runs a command in the client namespace as root
#   stack.sh user <command> [args]               runs a command there as the ordinary user (uid 65534)
#   stack.sh second-user <command> [args]        the same as a second ordinary user (uid 65533)
#
# Settings come from the environment (see lib/common.sh): VANTREL_STACK_DIR (run directory:
# CA, data, logs), VANTREL_EDGE_NS, VANTREL_CLIENT_NS, VANTREL_ISP_NS, VANTREL_EDGE_WG_PREFIX,
# VANTREL_CLIENT_ALLOWED_IPS, VANTREL_DEVAPI, VANTREL_BUILD_DIR (the build whose installed copy
# the client part runs; lib/client.sh).
set -euo pipefail

# shellcheck source=lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
# shellcheck source=lib/ca.sh
source "$DEVSTACK_SOURCE/lib/ca.sh"
# shellcheck source=lib/network.sh
source "$DEVSTACK_SOURCE/lib/network.sh"
# shellcheck source=lib/edge.sh
source "$DEVSTACK_SOURCE/lib/edge.sh"
# shellcheck source=lib/isp.sh
source "$DEVSTACK_SOURCE/lib/isp.sh"
# shellcheck source=lib/client.sh
source "$DEVSTACK_SOURCE/lib/client.sh"
# shellcheck source=lib/faults.sh
source "$DEVSTACK_SOURCE/lib/faults.sh"

print_env() {
    cat <<ENV
VANTREL_STACK_DIR=$RUN_DIR
VANTREL_EDGE_NS=$VANTREL_EDGE_NS
VANTREL_CLIENT_NS=$VANTREL_CLIENT_NS
VANTREL_ISP_NS=$VANTREL_ISP_NS
VANTREL_ISP_LISTENERS=$(IFS=,; echo "${ISP_LISTENER_ADDRESSES[*]}")
VANTREL_ISP_RESOLVERS=$(IFS=,; echo "${ISP_RESOLVER_ADDRESSES[*]}")
VANTREL_TUNNEL_RESOLVERS=$(for slot in "${EDGE_SLOTS[@]}"; do printf '%s.0.1,' "${TUNNEL_NETS[$slot]}"; done)$TUNNEL_RESOLVER_ADDRESS
VANTREL_API_PRIMARY=https://$API_ADDRESS:$API_PRIMARY_PORT
VANTREL_API_FALLBACK=https://$API_ADDRESS:$API_FALLBACK_PORT
VANTREL_PROBE_URLS=https://${PROBE_ADDRESSES[0]}/generate_204,https://${PROBE_ADDRESSES[1]}/generate_204
VANTREL_SOCIAL_URL=https://$SOCIAL_ADDRESS/generate_204
VANTREL_WG_ENDPOINTS=$(wireguard_endpoints)
VANTREL_DEVSTACK_CA=$CA_DIR/ca.crt
VANTREL_MAILBOX=$DATA_DIR/mailbox.txt
VANTREL_ROUTE_EVENTS=$DATA_DIR/route_events.jsonl
VANTREL_SUPPORT_REPORTS=$DATA_DIR/support_reports.jsonl
VANTREL_STACK_LOGS=$LOG_DIR
VANTREL_CLIENT_DRIVE_C=$CLIENT_DRIVE
VANTREL_CLIENT_BACKEND_LOG=$CLIENT_SHARED/backend.log
VANTREL_CLIENT_AUTH_LOG=$CLIENT_SHARED/auth.log
VANTREL_INSTALL_DIR=$INSTALL_DIR
ENV
}

cmd_up() {
    [ "$(id -u)" -eq 0 ] || die "network namespaces need root"
    [ -x "$VANTREL_DEVAPI" ] || die "no $VANTREL_DEVAPI; build first"
    local tool
    for tool in ip wg wireguard-go openssl curl jq dnsmasq /usr/bin/python3; do command -v "$tool" >/dev/null || die "missing $tool"; done
    mkdir -p "$RUN_DIR" "$DATA_DIR" "$LOG_DIR" "$PID_DIR" "$EDGE_DIR"
    chmod 700 "$DATA_DIR" "$EDGE_DIR"
    ensure_certificates
    ensure_namespaces
    ensure_endpoints
    local slot
    for slot in "${EDGE_SLOTS[@]}"; do ensure_wireguard_slot "$slot"; done
    write_edge_description
    start_tunnel_resolvers
    start_isp_services
    start_probe
    start_api primary
    start_api fallback
    print_env >"$RUN_DIR/stack.env"
    log "up: API https://$API_ADDRESS:$API_PRIMARY_PORT (fallback :$API_FALLBACK_PORT), client namespace $VANTREL_CLIENT_NS"
}

cmd_down() {
    stop_edge_processes
    stop_isp_services
    remove_namespaces
    rm -f "$RUN_DIR/stack.env"
    if [ "${1:-}" = --purge ]; then
        # Only what this script creates; the directory itself may hold other things.
        rm -rf "$CA_DIR" "$DATA_DIR" "$LOG_DIR" "$PID_DIR" "$EDGE_DIR" "$CLIENT_DIR" "$ISP_DIR"
    fi
    log "down"
}

cmd_status() {
    local name state=0
    local slot wireguard=()
    for slot in "${EDGE_SLOTS[@]}"; do wireguard+=("wg-$(wg_iface "$slot")" "dns-$(wg_iface "$slot")"); done
    for name in api-primary api-fallback probe dns-tunnel-extra isp-resolver isp-listener "${wireguard[@]}"; do
        if process_alive "$name"; then echo "$name: running"; else echo "$name: stopped"; state=1; fi
    done
    # The client part counts once it has been brought up.
    if [ -d "$CLIENT_DIR" ]; then
        for name in client-anchor client-service; do
            if process_alive "$name"; then echo "$name: running"; else echo "$name: stopped"; state=1; fi
        done
    fi
    for name in "$VANTREL_EDGE_NS" "$VANTREL_ISP_NS" "$VANTREL_CLIENT_NS"; do
        if ns_exists "$name"; then echo "namespace $name: present"; else echo "namespace $name: absent"; state=1; fi
    done
    return "$state"
}

case "${1:-}" in
    up) cmd_up ;;
    down) cmd_down "${2:-}" ;;
    status) cmd_status ;;
    env) print_env ;;
    client-up) cmd_client_up ;;
    fail-server) cmd_fail_server "${2:-}" "${3:-}" ;;
    heal-server) cmd_heal_server "${2:-}" ;;
    stop-api) stop_process "api-${2:?primary or fallback}" ;;
    start-api) start_api "${2:?primary or fallback}" ;;
    op) shift; exec "$VANTREL_DEVAPI" "${1:?operator command}" --data "$DATA_DIR" "${@:2}" ;;
    client) shift; if process_alive client-anchor; then in_client "$@"; else exec ip netns exec "$VANTREL_CLIENT_NS" "$@"; fi ;;
    user) shift; as_client_user "$@" ;;
    second-user) shift; as_second_client_user "$@" ;;
    *) sed -n '2,20p' "$0" >&2; exit 2 ;;
esac

# The edge: one wireguard-go interface per slot, the two API instances, the probe, and the
# resolvers inside the tunnels: one per slot on its tunnel address (the DNS its configurations
# name), answering with that address, and one more on TUNNEL_RESOLVER_ADDRESS.
# shellcheck shell=bash

ensure_wireguard_slot() {
    local slot=$1 iface key
    iface="$(wg_iface "$slot")"
    key="$EDGE_DIR/slot$slot.key"
    mkdir -p "$EDGE_DIR"
    [ -s "$key" ] || (umask 077 && wg genkey >"$key")
    if ! link_exists "$VANTREL_EDGE_NS" "$iface"; then
        stop_process "wg-$iface"
        start_in_ns "wg-$iface" "$VANTREL_EDGE_NS" wireguard-go -f "$iface"
        wait_for 50 link_exists "$VANTREL_EDGE_NS" "$iface" || die "wireguard-go did not create $iface"
    fi
    wait_for 25 in_ns "$VANTREL_EDGE_NS" wg show "$iface" || die "no control socket for $iface"
    in_ns "$VANTREL_EDGE_NS" wg set "$iface" listen-port "${WG_PORTS[$slot]}" private-key "$key" || die "cannot configure $iface"
    ip -n "$VANTREL_EDGE_NS" addr replace "${TUNNEL_NETS[$slot]}.0.1/16" dev "$iface"
    ip -n "$VANTREL_EDGE_NS" link set "$iface" up
}

# The endpoint host configurations of a slot name: its address, unless the stack is told to
# advertise another one for slot 0 (a legacy address the client rewrites to the current one).
advertised_endpoint() {
    if [ "$1" = 0 ] && [ -n "${VANTREL_ADVERTISED_ENDPOINT0:-}" ]; then echo "$VANTREL_ADVERTISED_ENDPOINT0"; else echo "${ENDPOINTS[$1]}"; fi
}

# Every slot's endpoint as host:port, comma-separated.
wireguard_endpoints() {
    local slot list=""
    for slot in "${EDGE_SLOTS[@]}"; do list+="${list:+,}${ENDPOINTS[$slot]}:${WG_PORTS[$slot]}"; done
    echo "$list"
}

write_edge_description() {
    local slot slots=""
    for slot in "${EDGE_SLOTS[@]}"; do
        slots+="${slots:+,}
    {\"interface\": \"$(wg_iface "$slot")\", \"endpointHost\": \"$(advertised_endpoint "$slot")\", \"listenPort\": ${WG_PORTS[$slot]},
     \"address\": \"${TUNNEL_NETS[$slot]}.0.1\", \"prefix\": 16, \"publicKey\": \"$(wg pubkey <"$EDGE_DIR/slot$slot.key")\"}"
    done
    [[ "$VANTREL_CLIENT_ALLOWED_IPS" =~ ^[0-9a-fA-F.:/,\ ]+$ ]] || die "VANTREL_CLIENT_ALLOWED_IPS is not a list of ranges"
    cat >"$EDGE_DIR/edge.json" <<JSON
{
  "clientAllowedIps": "$VANTREL_CLIENT_ALLOWED_IPS",
  "persistentKeepalive": 25,
  "slots": [$slots
  ]
}
JSON
}

servers_file() { echo "${VANTREL_SERVERS_FILE:-$DEVSTACK_SOURCE/servers.json}"; }

api_port() { [ "$1" = primary ] && echo "$API_PRIMARY_PORT" || echo "$API_FALLBACK_PORT"; }

start_api() {
    local name=$1 port
    port="$(api_port "$name")"
    process_alive "api-$name" && return 0
    start_in_ns "api-$name" "$VANTREL_EDGE_NS" "$VANTREL_DEVAPI" serve --name "$name" --data "$DATA_DIR" \
        --servers "$(servers_file)" --edge "$EDGE_DIR/edge.json" \
        --listen "$API_ADDRESS:$port" --public-url "https://$API_ADDRESS:$port" \
        --tls-cert "$CA_DIR/api.crt" --tls-key "$CA_DIR/api.key" --log "$LOG_DIR/devapi-$name.log" \
        ${VANTREL_CODE_TTL:+--code-ttl "$VANTREL_CODE_TTL"}
    wait_for 50 api_healthy "$name" || die "API $name does not answer; see $LOG_DIR/devapi-$name.log"
}

api_healthy() {
    in_ns "$VANTREL_CLIENT_NS" curl -sf --max-time 2 --cacert "$CA_DIR/ca.crt" \
        "https://$API_ADDRESS:$(api_port "$1")/healthz"
}

start_probe() {
    process_alive probe && return 0
    local args=() address
    # Also on the API's own address, which the client reaches outside the tunnel.
    for address in "${PROBE_LISTEN_ADDRESSES[@]}" "$API_ADDRESS"; do args+=(--listen "$address:443"); done
    for address in "${TUNNEL_NETS[@]}"; do args+=(--allow-from "$address.0.0/16"); done
    # With the stack's data, so a server set to fail the probe (fail-server ID probe) does.
    start_in_ns probe "$VANTREL_EDGE_NS" "$VANTREL_DEVAPI" probe "${args[@]}" \
        --data "$DATA_DIR" --servers "$(servers_file)" --edge "$EDGE_DIR/edge.json" \
        --tls-cert "$CA_DIR/probe.crt" --tls-key "$CA_DIR/probe.key" --log "$LOG_DIR/probe.log"
}

start_tunnel_resolvers() {
    local slot
    for slot in "${EDGE_SLOTS[@]}"; do
        start_resolver "dns-$(wg_iface "$slot")" "$VANTREL_EDGE_NS" "${TUNNEL_NETS[$slot]}.0.1" "${TUNNEL_NETS[$slot]}.0.1"
    done
    start_resolver dns-tunnel-extra "$VANTREL_EDGE_NS" "$TUNNEL_RESOLVER_ADDRESS" "$TUNNEL_RESOLVER_ADDRESS"
}

stop_edge_processes() {
    stop_process api-primary
    stop_process api-fallback
    stop_process probe
    stop_process dns-tunnel-extra
    local slot
    for slot in "${EDGE_SLOTS[@]}"; do
        stop_process "dns-$(wg_iface "$slot")"
        if ns_exists "$VANTREL_EDGE_NS"; then ip -n "$VANTREL_EDGE_NS" link del "$(wg_iface "$slot")" 2>/dev/null || true; fi
        stop_process "wg-$(wg_iface "$slot")"
    done
    return 0
}

# The three namespaces and the wires between them: the client on its own network, the
# provider's router between it and the edge's network, the edge. Nothing here touches the
# machine's own namespace: each veth pair is created inside a stack namespace with its peer
# end placed straight into another. Only the router forwards; the edge answers what is
# addressed to it and forwards nothing, so no tunnel reaches the provider's services.
# shellcheck shell=bash

# The resolver the client's network hands out (as DHCP would); `ip netns exec` shows this
# file as /etc/resolv.conf inside, and so does the client part's anchor started that way.
client_resolv_conf() { echo "/etc/netns/$VANTREL_CLIENT_NS/resolv.conf"; }

# wire NS_A DEV_A NS_B DEV_B: a veth pair between two namespaces, made anew when either end
# is missing (a half-made pair from an interrupted run would block the new one).
wire() {
    local ns_a=$1 dev_a=$2 ns_b=$3 dev_b=$4
    link_exists "$ns_a" "$dev_a" && link_exists "$ns_b" "$dev_b" && return 0
    ip -n "$ns_a" link del "$dev_a" 2>/dev/null || true
    ip -n "$ns_b" link del "$dev_b" 2>/dev/null || true
    ip -n "$ns_a" link add "$dev_a" type veth peer name "$dev_b" netns "$ns_b" || die "cannot wire $ns_a to $ns_b"
}

# addresses NS DEV ADDRESS/PREFIX...: IPv6 ones without duplicate detection, usable at once.
addresses() {
    local ns=$1 dev=$2 address; shift 2
    for address in "$@"; do
        if [[ "$address" == *:* ]]; then
            ip -n "$ns" addr replace "$address" dev "$dev" nodad
        else
            ip -n "$ns" addr replace "$address" dev "$dev"
        fi
    done
}

ensure_namespaces() {
    local ns address
    for ns in "$VANTREL_EDGE_NS" "$VANTREL_ISP_NS" "$VANTREL_CLIENT_NS"; do
        ns_exists "$ns" || ip netns add "$ns" || die "cannot create namespace $ns"
        ip -n "$ns" link set lo up
    done
    mkdir -p "$(dirname "$(client_resolv_conf)")"
    printf 'nameserver %s\n' "${ISP_RESOLVER_ADDRESSES[@]}" >"$(client_resolv_conf)"
    wire "$VANTREL_ISP_NS" "$ISP_LAN_VETH" "$VANTREL_CLIENT_NS" "$VANTREL_CLIENT_VETH"
    wire "$VANTREL_ISP_NS" "$ISP_WAN_VETH" "$VANTREL_EDGE_NS" "$VANTREL_EDGE_VETH"

    # The endpoints follow (ensure_endpoints): a silent server's must not show even for a moment.
    addresses "$VANTREL_EDGE_NS" "$VANTREL_EDGE_VETH" "$API_ADDRESS/24"
    addresses "$VANTREL_EDGE_NS" "$VANTREL_EDGE_VETH" "$EDGE_ADDRESS6/64"
    for address in "${PROBE_LISTEN_ADDRESSES[@]}" "$TUNNEL_RESOLVER_ADDRESS"; do addresses "$VANTREL_EDGE_NS" lo "$address/32"; done
    ip -n "$VANTREL_EDGE_NS" link set "$VANTREL_EDGE_VETH" up
    ip -n "$VANTREL_EDGE_NS" route replace "$VANTREL_ACCESS_NET.0/24" via "$ROUTER_WAN_ADDRESS"
    ip -6 -n "$VANTREL_EDGE_NS" route replace "$ACCESS_NET6" via "$ROUTER_WAN_ADDRESS6"
    in_ns "$VANTREL_EDGE_NS" sysctl -qw net.ipv4.ip_forward=0 net.ipv6.conf.all.forwarding=0

    addresses "$VANTREL_ISP_NS" "$ISP_LAN_VETH" "$ROUTER_LAN_ADDRESS/24" "$ROUTER_LAN_ADDRESS6/64"
    addresses "$VANTREL_ISP_NS" "$ISP_WAN_VETH" "$ROUTER_WAN_ADDRESS/24" "$ROUTER_WAN_ADDRESS6/64"
    for address in "${ISP_LISTENER_ADDRESSES[@]}" "${ISP_RESOLVER_ADDRESSES[@]}"; do
        if [[ "$address" == *:* ]]; then addresses "$VANTREL_ISP_NS" lo "$address/128"; else addresses "$VANTREL_ISP_NS" lo "$address/32"; fi
    done
    ip -n "$VANTREL_ISP_NS" link set "$ISP_LAN_VETH" up
    ip -n "$VANTREL_ISP_NS" link set "$ISP_WAN_VETH" up
    in_ns "$VANTREL_ISP_NS" sysctl -qw net.ipv4.ip_forward=1 net.ipv6.conf.all.forwarding=1

    addresses "$VANTREL_CLIENT_NS" "$VANTREL_CLIENT_VETH" "$CLIENT_ADDRESS/24" "$CLIENT_ADDRESS6/64"
    ip -n "$VANTREL_CLIENT_NS" link set "$VANTREL_CLIENT_VETH" up
    # Only where none is left: a tunnel brought up by hand may have taken the default route.
    [ -n "$(ip -n "$VANTREL_CLIENT_NS" -4 route show default)" ] ||
        ip -n "$VANTREL_CLIENT_NS" route add default via "$ROUTER_LAN_ADDRESS"
    [ -n "$(ip -n "$VANTREL_CLIENT_NS" -6 route show default)" ] ||
        ip -6 -n "$VANTREL_CLIENT_NS" route add default via "$ROUTER_LAN_ADDRESS6"
}

# Exited children of a finished "up" wait for their reaper; only live processes count.
no_live_process_in() {
    local pid
    for pid in $(ip netns pids "$1" 2>/dev/null); do
        ! pid_running "$pid" || return 1
    done
}

remove_namespaces() {
    local ns pid
    for ns in "$VANTREL_CLIENT_NS" "$VANTREL_ISP_NS" "$VANTREL_EDGE_NS"; do
        ns_exists "$ns" || continue
        # Whatever still runs inside was started for this stack (client, service, tunnels).
        for pid in $(ip netns pids "$ns" 2>/dev/null); do kill "$pid" 2>/dev/null || true; done
        wait_for 25 no_live_process_in "$ns" ||
            for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$pid" 2>/dev/null || true; done
        ip netns del "$ns" || log "cannot delete namespace $ns"
    done
    rm -rf "$(dirname "$(client_resolv_conf)")"
}

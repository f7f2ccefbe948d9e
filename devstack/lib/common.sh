# Settings and helpers shared by the stack scripts. Every name can be overridden through
# the environment, so tests bring up stacks of their own side by side with the default one.
# shellcheck shell=bash

DEVSTACK_SOURCE="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
REPO_ROOT="$(cd "$DEVSTACK_SOURCE/.." && pwd)"

# Outside the checkout: the client namespace's ordinary user runs the installed programs and
# uses the drive from here, and a checkout may sit where that user cannot go.
: "${VANTREL_STACK_DIR:=/var/lib/vantrel/devstack}"
: "${VANTREL_DEVAPI:=$REPO_ROOT/build/bin/vantrel-devapi}"
: "${VANTREL_EDGE_NS:=vantrel-edge}"
: "${VANTREL_CLIENT_NS:=vantrel-client}"
# The client's internet provider: its router between the client and the rest, and its own
# services. Named after the client namespace, so a stack that names that one gets its own.
: "${VANTREL_ISP_NS:=$VANTREL_CLIENT_NS-isp}"
# Interface names: the veth ends live only inside the namespaces; WireGuard interface
# names must be unique on the machine, since wireguard-go keeps its control socket in
# /var/run/wireguard whatever the namespace.
: "${VANTREL_EDGE_VETH:=vt-edge}"
: "${VANTREL_CLIENT_VETH:=vt-client}"
ISP_LAN_VETH=vt-lan
ISP_WAN_VETH=vt-wan
: "${VANTREL_EDGE_WG_PREFIX:=vtedge}"

# The edge's network ("the internet": the API, the WireGuard endpoints, the probe), reached
# from the client only through the provider's router, never on the client's own network.
: "${VANTREL_UNDERLAY_NET:=10.77.0}"
API_ADDRESS="$VANTREL_UNDERLAY_NET.1"
ROUTER_WAN_ADDRESS="$VANTREL_UNDERLAY_NET.254"
EDGE_ADDRESS6=fd77::1
ROUTER_WAN_ADDRESS6=fd77::fe
# The client's own network: the client and the router, IPv4 and a unique local IPv6 prefix.
: "${VANTREL_ACCESS_NET:=10.76.0}"
CLIENT_ADDRESS="$VANTREL_ACCESS_NET.2"
ROUTER_LAN_ADDRESS="$VANTREL_ACCESS_NET.1"
ACCESS_NET6=fd76::/64
CLIENT_ADDRESS6=fd76::2
ROUTER_LAN_ADDRESS6=fd76::1
API_PRIMARY_PORT=8443
API_FALLBACK_PORT=9443
# Edge slot i: WireGuard endpoint ENDPOINTS[i]:WG_PORTS[i], tunnel network TUNNEL_NETS[i].0.0/16
# with the edge at .0.1, which also answers DNS there (the DNS its configurations name).
ENDPOINTS=("$VANTREL_UNDERLAY_NET.31" "$VANTREL_UNDERLAY_NET.32" "$VANTREL_UNDERLAY_NET.34")
WG_PORTS=(51820 51821 51822)
TUNNEL_NETS=(10.78 10.79 10.80)
EDGE_SLOTS=("${!ENDPOINTS[@]}")
# The probe answers only through the tunnel: its addresses sit on the edge's loopback and
# the client namespace has no route to them outside the tunnel.
PROBE_ADDRESSES=(10.90.0.1 10.90.0.2)
# An address inside Telegram's range (149.154.160.0/20), behind the edge like the probe's and
# answered by it: social-only routing with Telegram chosen sends it through the tunnel,
# while the probe's own addresses lie outside every application's range.
SOCIAL_ADDRESS=149.154.167.50
PROBE_LISTEN_ADDRESSES=("${PROBE_ADDRESSES[@]}" "$SOCIAL_ADDRESS")
# One more resolver inside the tunnel, on the edge's loopback, for a user's own DNS choice.
TUNNEL_RESOLVER_ADDRESS=10.90.0.53
# The provider's own services, outside every tunnel (the edge forwards nothing to them): a
# listener that answers HTTP on port 80, and the resolver the client's network hands out.
ISP_LISTENER_ADDRESSES=(10.75.0.80 fd75::80)
ISP_RESOLVER_ADDRESSES=(10.75.0.53 fd75::53)
# Issued configurations carry this AllowedIPs line (VANTREL_CLIENT_ALLOWED_IPS).
: "${VANTREL_CLIENT_ALLOWED_IPS:=0.0.0.0/0}"

RUN_DIR="$VANTREL_STACK_DIR"
CA_DIR="$RUN_DIR/ca"
DATA_DIR="$RUN_DIR/data"
LOG_DIR="$RUN_DIR/logs"
PID_DIR="$RUN_DIR/pids"
EDGE_DIR="$RUN_DIR/edge"

log() { echo "devstack: $*" >&2; }
die() { log "$*"; exit 1; }

ns_exists() { [ -e "/var/run/netns/$1" ]; }
in_ns() { local ns=$1; shift; ip netns exec "$ns" "$@"; }
link_exists() { ip -n "$1" link show "$2" >/dev/null 2>&1; }

wg_iface() { echo "$VANTREL_EDGE_WG_PREFIX$1"; }

# Process records: "<pid> <program path>" in pids/<name>.pid. A record only counts while
# that pid still runs that program, so a reused pid is never signalled.
process_alive() {
    local file="$PID_DIR/$1.pid" pid exe
    [ -s "$file" ] || return 1
    read -r pid exe <"$file"
    [ -n "$pid" ] && [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$exe" ]
}

# start_in_ns NAME NAMESPACE COMMAND...: starts a detached process with its log in logs/NAME.log.
# The inner shell writes its own pid and then becomes the program, so the record names
# the program's pid whatever setsid and ip do in between.
start_in_ns() {
    local name=$1 ns=$2; shift 2
    local program
    program="$(readlink -f "$(command -v "$1")")" || die "no program $1"
    mkdir -p "$PID_DIR" "$LOG_DIR"
    rm -f "$PID_DIR/$name.pid"
    setsid ip netns exec "$ns" bash -c 'echo "$$ $1" >"$2"; shift 2; exec "$@"' \
        start "$program" "$PID_DIR/$name.pid" "$@" >>"$LOG_DIR/$name.log" 2>&1 </dev/null &
    wait_for 50 process_alive "$name" || die "$name did not start; see $LOG_DIR/$name.log"
}

# start_resolver NAME NAMESPACE ANSWER ADDRESS...: a DNS server on the addresses (present or
# to come) that answers every A query with ANSWER, so a lookup tells which server answered;
# each query is a line in logs/NAME.log.
start_resolver() {
    local name=$1 ns=$2 answer=$3 address listen=(); shift 3
    process_alive "$name" && return 0
    for address in "$@"; do listen+=("--listen-address=$address"); done
    start_in_ns "$name" "$ns" dnsmasq --keep-in-foreground --conf-file=/dev/null --pid-file= --no-resolv --no-hosts \
        --no-poll --bind-dynamic "${listen[@]}" "--address=/#/$answer" --log-queries --log-facility=- \
        --user=nobody --group=nogroup
}

# A process that has exited but waits for its reaper counts as gone.
pid_running() {
    local state
    state="$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)"
    [ -n "$state" ] && [ "$state" != Z ]
}

stop_process() {
    local name=$1 file="$PID_DIR/$1.pid" pid exe
    if process_alive "$name"; then
        read -r pid exe <"$file"
        kill "$pid" 2>/dev/null || true
        wait_for 25 eval "! pid_running $pid" || kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$file"
}

# wait_for TRIES COMMAND...: retries every 0.2 s.
wait_for() {
    local tries=$1 i; shift
    for i in $(seq "$tries"); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.2
    done
    return 1
}

# wireguard-go refuses to start on Linux without this; the host has no kernel module.
export WG_I_PREFER_BUGGY_USERSPACE_TO_POLISHED_KMOD=1

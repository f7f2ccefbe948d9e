/*
 * Watches the kernel's routing netlink feed for network changes that are not the tunnel's own and
 * calls the given callback for each batch that holds one. start opens and binds the socket and
 * hands it to a thread running run, which owns and finally closes it. run polls in short steps so
 * stop, which only sets a flag and joins, ends it within about one step. holdsNetworkChange parses
 * each received batch through the route and address checks, which share one TunnelInterfaces so
 * the remembered tunnel indexes persist across batches.
 */
#include "service/linux/linux_network_watch.h"

#include "platform/product_constants.h"

#include <cerrno>
#include <cstring>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel::service {
namespace {

// How often a waiting watch looks at its stop flag.
constexpr int kStopCheckMs = 500;

std::string interfaceNameOf(int index) {
    // if_indextoname fails for an index with no interface any more, which gives an empty name
    // here.
    char name[IF_NAMESIZE] = {};
    return ::if_indextoname(static_cast<unsigned>(index), name) ? std::string(name) : std::string();
}

// A default route has a zero-length destination; only unicast routes of the main table count,
// except those leaving through the tunnel.
bool isDefaultRouteChange(const nlmsghdr *message, TunnelInterfaces &tunnel) {
    const auto *route = static_cast<const rtmsg *>(NLMSG_DATA(message));
    if (route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST) return false;
    // rtm_table holds only eight bits, so an RTA_TABLE attribute, when present, gives the full
    // table id and overrides it.
    unsigned table = route->rtm_table;
    int device = 0;
    int left = static_cast<int>(RTM_PAYLOAD(message));
    for (const rtattr *attribute = RTM_RTA(route); RTA_OK(attribute, left); attribute = RTA_NEXT(attribute, left)) {
        if (attribute->rta_type == RTA_TABLE) table = *static_cast<const unsigned *>(RTA_DATA(attribute));
        if (attribute->rta_type == RTA_OIF) device = *static_cast<const int *>(RTA_DATA(attribute));
    }
    // A route without an output device (no RTA_OIF, device still 0) cannot be the tunnel's and so
    // counts as a change.
    return table == RT_TABLE_MAIN && !(device != 0 && tunnel.isTunnel(device));
}

bool isAddressChange(const nlmsghdr *message, TunnelInterfaces &tunnel) {
    const auto *address = static_cast<const ifaddrmsg *>(NLMSG_DATA(message));
    std::string label;
    int left = static_cast<int>(IFA_PAYLOAD(message));
    for (const rtattr *attribute = IFA_RTA(address); RTA_OK(attribute, left); attribute = RTA_NEXT(attribute, left)) {
        if (attribute->rta_type == IFA_LABEL) label = static_cast<const char *>(RTA_DATA(attribute));
    }
    return !tunnel.isTunnel(static_cast<int>(address->ifa_index), label);
}

}  // namespace

TunnelInterfaces::TunnelInterfaces(std::string tunnelName, std::function<std::string(int)> nameOf)
    : _tunnelName(std::move(tunnelName)), _nameOf(std::move(nameOf)) {}

bool TunnelInterfaces::isTunnel(int index, const std::string &label) {
    // A non-empty label names the interface directly; otherwise the name is looked up, and is
    // empty for an index that is gone.
    const std::string name = label.empty() ? _nameOf(index) : label;
    if (name == _tunnelName) {
        _seen.insert(index);
        return true;
    }
    if (!name.empty()) {
        _seen.erase(index);  // the index now belongs to another interface
        return false;
    }
    // Neither label nor lookup gave a name: the answer rests on memory. Example: index 7 was seen
    // named as the tunnel, the tunnel is deleted and its address removal arrives after index 7
    // stops resolving, so it is still the tunnel's; had index 7 since resolved to another name, it
    // would have been forgotten.
    return _seen.count(index) > 0;
}

bool holdsNetworkChange(const char *buffer, std::size_t length, TunnelInterfaces &tunnel) {
    bool changed = false;
    auto left = static_cast<unsigned>(length);
    for (const auto *message = reinterpret_cast<const nlmsghdr *>(buffer); NLMSG_OK(message, left); message = NLMSG_NEXT(message, left)) {
        switch (message->nlmsg_type) {
        case RTM_NEWROUTE:
        case RTM_DELROUTE:
            // The check comes first so it runs for every message even after a change was found,
            // keeping the remembered indexes current.
            changed = isDefaultRouteChange(message, tunnel) || changed;
            break;
        case RTM_NEWADDR:
        case RTM_DELADDR:
            changed = isAddressChange(message, tunnel) || changed;
            break;
        default:
            break;
        }
    }
    return changed;
}

LinuxNetworkWatch::LinuxNetworkWatch(std::function<void()> changed) : _changed(std::move(changed)) {}

LinuxNetworkWatch::~LinuxNetworkWatch() {
    stop();
}

bool LinuxNetworkWatch::start() {
    const int socket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (socket < 0) return false;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (::bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(socket);
        return false;
    }
    // The thread owns the socket from here on and closes it when run returns.
    _thread = std::thread([this, socket] { run(socket); });
    return true;
}

void LinuxNetworkWatch::stop() {
    _stopping = true;
    if (_thread.joinable()) _thread.join();
}

void LinuxNetworkWatch::run(int socket) {
    TunnelInterfaces tunnel(product::kTunnelName, interfaceNameOf);
    // Aligned so the casts to netlink headers at the start of the buffer are valid.
    alignas(nlmsghdr) char buffer[16384];
    while (!_stopping) {
        pollfd ready{socket, POLLIN, 0};
        // A timeout, an interrupted poll or an error all simply go back to checking the stop flag.
        if (::poll(&ready, 1, kStopCheckMs) <= 0) continue;
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        // An overrun (ENOBUFS) lost messages: something changed.
        if (got < 0 && errno == ENOBUFS) _changed();
        // A single call per batch, however many messages in it are changes.
        if (got > 0 && holdsNetworkChange(buffer, static_cast<std::size_t>(got), tunnel)) _changed();
    }
    ::close(socket);
}

}  // namespace vantrel::service

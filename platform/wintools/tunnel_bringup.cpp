/*
 * Brings a WireGuard tunnel up with host commands and takes it down again. bringTunnelUp plans the
 * endpoint bypass routes while the interface does not yet exist, starts the service process, waits
 * for its sockets, raises the firewall when the configuration claims everything, and then
 * configures the interface; any failure after the spawn runs takeTunnelDown. RunningTunnel is the
 * shared state: it records the process id and only the bypass routes this code added, which is
 * exactly what takeTunnelDown undoes.
 */
#include "platform/wintools/tunnel_bringup.h"

#include "platform/wintools/host_command.h"
#include "platform/wintools/host_network.h"
#include "platform/wintools/ip_address.h"
#include "platform/wintools/tool.h"
#include "platform/wintools/tunnel_daemon.h"
#include "platform/wintools/tunnel_dns.h"
#include "platform/wintools/tunnel_firewall.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace vantrel::wintools {

using namespace Qt::StringLiterals;
namespace {

constexpr int kDaemonReadyMs = 5000;
constexpr int kDaemonStopMs = 3000;
constexpr int kDefaultMtu = 1420;

// Ended: gone, or a zombie that its new parent has not reaped yet.
bool processGone(long pid) {
    // Reaps it when it is our own child (a bring-up being rolled back).
    ::waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG);
    // Signal 0 only probes, and ESRCH means there is no such process. Otherwise the stat file
    // decides: its state letter follows the ')' that closes the command name and one space, so
    // 1234 (wireguard-go) Z ... counts as ended.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && text.mid(close + 2, 1) == "Z";
}

// Ready once wireguard-go listens for its configuration and the service for status requests.
std::optional<QString> waitForDaemon(const QString &interfaceName, long pid) {
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(controlSocketPath(interfaceName)) || !QFile::exists(statusSocketPath(interfaceName))) {
        // The process is checked before the time limit, so a crash gets its own message instead of
        // waiting the full 5000 ms; the loop polls every 5 ms.
        if (processGone(pid)) return u"the tunnel service process ended before %1 came up; is /dev/net/tun usable?"_s.arg(interfaceName);
        if (clock.elapsed() > kDaemonReadyMs)
            return u"wireguard-go did not open %1 within %2 ms"_s.arg(controlSocketPath(interfaceName)).arg(kDaemonReadyMs);
        QThread::msleep(5);
    }
    return std::nullopt;
}

std::optional<QString> mustRun(const QString &program, const QStringList &arguments, const QByteArray &input = {}) {
    const HostCommandResult result = runHostCommand(program, arguments, input);
    if (result.ok()) return std::nullopt;
    return u"%1 %2 failed: %3"_s.arg(program, arguments.join(u' '), result.text());
}

QString hostPrefix(const QString &address) {
    return address + (ipFamilyOf(address) == IpFamily::V6 ? u"/128"_s : u"/32"_s);
}

// How each endpoint is reached before the tunnel exists: its host route keeps that path.
QStringList bypassRoutesFor(const QString &interfaceName, const QStringList &endpoints) {
    QStringList routes;
    for (const QString &endpoint : endpoints) {
        const QString address = resolvedIpAddress(endpointHost(endpoint));
        const auto path = address.isEmpty() ? std::nullopt : currentPathTo(address);
        // An unresolved endpoint, or one whose current path already leaves through the tunnel's
        // interface, gets no bypass route; this is a note, not a failure.
        if (!path || path->device == interfaceName) {
            writeErr(u"note: no route to endpoint %1 outside the tunnel; none kept\r\n"_s.arg(endpoint));
            continue;
        }
        QString route = hostPrefix(address);
        if (!path->gateway.isEmpty()) route += u" via "_s + path->gateway;
        routes << route + u" dev "_s + path->device;
    }
    routes.removeDuplicates();
    return routes;
}

bool routeExistsOn(const QString &destination, const QString &interfaceName) {
    return !runHostCommand(u"ip"_s, {u"route"_s, u"show"_s, u"exact"_s, destination, u"dev"_s, interfaceName})
                .standardOutput.trimmed()
                .isEmpty();
}

std::optional<QString> addTunnelRoutes(const QString &interfaceName, const QStringList &allowedIps) {
    for (const QString &destination : tunnelRoutesFor(allowedIps)) {
        const auto failed = mustRun(u"ip"_s, {u"route"_s, u"add"_s, destination, u"dev"_s, interfaceName});
        // The interface's own address already brought the prefix route of its network.
        if (failed && !routeExistsOn(destination, interfaceName)) return failed;
    }
    return std::nullopt;
}

// A host route someone else already keeps is left to them and not recorded as ours.
std::optional<QString> addBypassRoutes(const QStringList &routes, RunningTunnel *running) {
    for (const QString &route : routes) {
        const HostCommandResult result = runHostCommand(u"ip"_s, QStringList{u"route"_s, u"add"_s} + route.split(u' '));
        if (result.ok()) {
            // Each route is recorded as soon as it is added, so a failure midway still leaves the
            // earlier routes in running for the rollback to delete.
            running->bypassRoutes.push_back(route.toStdString());
        } else if (!result.text().contains(u"File exists"_s)) {
            return u"ip route add %1 failed: %2"_s.arg(route, result.text());
        }
    }
    return std::nullopt;
}

std::optional<QString> configure(const QString &interfaceName, const TunnelConfig &config, const QStringList &bypass,
                                 RunningTunnel *running) {
    // The wg-only text is passed on standard input as /dev/stdin, so no file is written.
    if (auto failed = mustRun(u"wg"_s, {u"setconf"_s, interfaceName, u"/dev/stdin"_s}, config.wgSetconfText.toUtf8())) return failed;
    for (const QString &address : config.addresses) {
        if (auto failed = mustRun(u"ip"_s, {u"address"_s, u"add"_s, address, u"dev"_s, interfaceName})) return failed;
    }
    // Without an MTU in the configuration the link gets 1420.
    const QString mtu = QString::number(config.mtu.value_or(kDefaultMtu));
    if (auto failed = mustRun(u"ip"_s, {u"link"_s, u"set"_s, u"dev"_s, interfaceName, u"mtu"_s, mtu, u"up"_s})) return failed;
    // Bypass routes go in before the tunnel routes, so traffic to an endpoint never follows the
    // new routes into the tunnel.
    if (auto failed = addBypassRoutes(bypass, running)) return failed;
    if (auto failed = addTunnelRoutes(interfaceName, config.allowedIps)) return failed;
    return applyTunnelDns(interfaceName, config);
}

// Before the interface gets addresses and routes, so nothing passes outside in between.
std::optional<QString> raiseFirewallIfClaimed(const QString &interfaceName, const TunnelConfig &config) {
    if (!tunnelClaimsEverything(config)) return std::nullopt;
    TunnelFirewall firewall{interfaceName, {}, config.dnsServers};
    for (const QString &endpoint : config.endpoints) {
        const QString address = resolvedIpAddress(endpointHost(endpoint));
        if (address.isEmpty()) return u"cannot resolve the endpoint %1 for the tunnel's firewall"_s.arg(endpoint);
        // IPv6 hosts are bracketed so the port can follow, as in [2001:db8::1]:51820.
        const QString host = ipFamilyOf(address) == IpFamily::V6 ? u"[%1]"_s.arg(address) : address;
        firewall.endpoints << host + u':' + endpointPort(endpoint);
    }
    return raiseTunnelFirewall(firewall);
}

bool interfaceExists(const QString &interfaceName) {
    return QFile::exists(u"/sys/class/net/"_s + interfaceName);
}

}  // namespace

std::optional<QString> bringTunnelUp(const QString &interfaceName, const TunnelConfig &config, RunningTunnel *running) {
    *running = RunningTunnel{};
    // Refused before any change, so the rollback can never delete an interface that this call did
    // not create.
    if (interfaceExists(interfaceName)) return u"an interface named %1 already exists"_s.arg(interfaceName);
    // Refused before anything is started: a tunnel that claims everything comes up with its
    // firewall or not at all.
    if (tunnelClaimsEverything(config)) {
        if (auto unavailable = tunnelFirewallUnavailable()) return unavailable;
    }
    removeTunnelFirewallAndDns(interfaceName);
    // Computed before the daemon creates the interface, so currentPathTo sees the routes as they
    // are without the tunnel.
    const QStringList bypass = bypassRoutesFor(interfaceName, config.endpoints);
    if (auto failed = spawnTunnelDaemon(interfaceName, &running->processId)) return failed;
    // Each later step runs only if the earlier ones succeeded; the first failure is the one
    // returned.
    auto failed = waitForDaemon(interfaceName, running->processId);
    if (!failed) failed = raiseFirewallIfClaimed(interfaceName, config);
    if (!failed) failed = configure(interfaceName, config, bypass, running);
    if (failed) {
        // takeTunnelDown undoes whatever got done, using the process id and the bypass routes
        // recorded so far; running is then cleared so the caller holds nothing of a tunnel that is
        // not up.
        takeTunnelDown(interfaceName, *running);
        *running = RunningTunnel{};
    }
    return failed;
}

void takeTunnelDown(const QString &interfaceName, const RunningTunnel &running) {
    // The process is signalled only while isTunnelDaemon still accepts its id: SIGTERM first, then
    // up to 3000 ms polled every 10 ms, then SIGKILL.
    if (isTunnelDaemon(running.processId)) {
        ::kill(static_cast<pid_t>(running.processId), SIGTERM);
        QElapsedTimer clock;
        clock.start();
        while (!processGone(running.processId) && clock.elapsed() < kDaemonStopMs) QThread::msleep(10);
        if (!processGone(running.processId)) ::kill(static_cast<pid_t>(running.processId), SIGKILL);
    }
    // Deleting the link also drops its addresses and the routes through it, so only the bypass
    // routes, which use other devices, are deleted one by one.
    if (interfaceExists(interfaceName)) runHostCommand(u"ip"_s, {u"link"_s, u"delete"_s, u"dev"_s, interfaceName});
    for (const std::string &route : running.bypassRoutes) {
        runHostCommand(u"ip"_s, QStringList{u"route"_s, u"delete"_s} + QString::fromStdString(route).split(u' '));
    }
    removeTunnelFirewallAndDns(interfaceName);
}

void removeTunnelFirewallAndDns(const QString &interfaceName) {
    dropTunnelFirewall(interfaceName);
    removeTunnelDns(interfaceName);
}

}  // namespace vantrel::wintools

#include "platform/wintools/tunnel_bringup.h"

#include "platform/wintools/host_command.h"
#include "platform/wintools/host_network.h"
#include "platform/wintools/tool.h"
#include "platform/wintools/tunnel_daemon.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QThread>

#include <cerrno>
#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace vantrel::wintools {
namespace {

constexpr int kDaemonReadyMs = 5000;
constexpr int kDaemonStopMs = 3000;
constexpr int kDefaultMtu = 1420;

// Ended: gone, or a zombie that its new parent has not reaped yet.
bool processGone(long pid) {
    // Reaps it when it is our own child (a bring-up being rolled back).
    ::waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG);
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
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
        if (processGone(pid))
            return QStringLiteral("the tunnel service process ended before %1 came up; is /dev/net/tun usable?").arg(interfaceName);
        if (clock.elapsed() > kDaemonReadyMs)
            return QStringLiteral("wireguard-go did not open %1 within %2 ms").arg(controlSocketPath(interfaceName)).arg(kDaemonReadyMs);
        QThread::msleep(5);
    }
    return std::nullopt;
}

std::optional<QString> mustRun(const QString &program, const QStringList &arguments, const QByteArray &input = {}) {
    const HostCommandResult result = runHostCommand(program, arguments, input);
    if (result.ok()) return std::nullopt;
    return QStringLiteral("%1 %2 failed: %3").arg(program, arguments.join(QLatin1Char(' ')), result.text());
}

QString resolvedAddress(const QString &host) {
    if (!QHostAddress(host).isNull()) return host;
    const QList<QHostAddress> found = QHostInfo::fromName(host).addresses();
    return found.isEmpty() ? QString() : found.first().toString();
}

QString hostPrefix(const QString &address) {
    return address + (QHostAddress(address).protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("/128") : QStringLiteral("/32"));
}

// How each endpoint is reached before the tunnel exists: its host route keeps that path.
QStringList bypassRoutesFor(const QString &interfaceName, const QStringList &endpoints) {
    QStringList routes;
    for (const QString &endpoint : endpoints) {
        const QString address = resolvedAddress(endpointHost(endpoint));
        const auto path = address.isEmpty() ? std::nullopt : currentPathTo(address);
        if (!path || path->device == interfaceName) {
            writeErr(QStringLiteral("note: no route to endpoint %1 outside the tunnel; none kept\r\n").arg(endpoint));
            continue;
        }
        QString route = hostPrefix(address);
        if (!path->gateway.isEmpty()) route += QStringLiteral(" via ") + path->gateway;
        routes << route + QStringLiteral(" dev ") + path->device;
    }
    routes.removeDuplicates();
    return routes;
}

bool routeExistsOn(const QString &destination, const QString &interfaceName) {
    return !runHostCommand(QStringLiteral("ip"), {QStringLiteral("route"), QStringLiteral("show"), QStringLiteral("exact"), destination,
                                                  QStringLiteral("dev"), interfaceName})
                .standardOutput.trimmed()
                .isEmpty();
}

std::optional<QString> addTunnelRoutes(const QString &interfaceName, const QStringList &allowedIps) {
    for (const QString &destination : tunnelRoutesFor(allowedIps)) {
        const auto failed = mustRun(QStringLiteral("ip"),
                                    {QStringLiteral("route"), QStringLiteral("add"), destination, QStringLiteral("dev"), interfaceName});
        // The interface's own address already brought the prefix route of its network.
        if (failed && !routeExistsOn(destination, interfaceName)) return failed;
    }
    return std::nullopt;
}

// A host route someone else already keeps is left to them and not recorded as ours.
std::optional<QString> addBypassRoutes(const QStringList &routes, RunningTunnel *running) {
    for (const QString &route : routes) {
        const HostCommandResult result = runHostCommand(
            QStringLiteral("ip"), QStringList{QStringLiteral("route"), QStringLiteral("add")} + route.split(QLatin1Char(' ')));
        if (result.ok()) {
            running->bypassRoutes.push_back(route.toStdString());
        } else if (!result.text().contains(QStringLiteral("File exists"))) {
            return QStringLiteral("ip route add %1 failed: %2").arg(route, result.text());
        }
    }
    return std::nullopt;
}

QByteArray resolvconfInput(const TunnelConfig &config) {
    QByteArray text;
    for (const QString &server : config.dnsServers) text += "nameserver " + server.toUtf8() + '\n';
    if (!config.dnsSearch.isEmpty()) text += "search " + config.dnsSearch.join(QLatin1Char(' ')).toUtf8() + '\n';
    return text;
}

std::optional<QString> applyDns(const QString &interfaceName, const TunnelConfig &config) {
    if (config.dnsServers.isEmpty() && config.dnsSearch.isEmpty()) return std::nullopt;
    if (!findHostProgram(QStringLiteral("resolvectl")).isEmpty()) {
        if (auto failed = mustRun(QStringLiteral("resolvectl"), QStringList{QStringLiteral("dns"), interfaceName} + config.dnsServers))
            return failed;
        return mustRun(QStringLiteral("resolvectl"),
                       QStringList{QStringLiteral("domain"), interfaceName, QStringLiteral("~.")} + config.dnsSearch);
    }
    if (!findHostProgram(QStringLiteral("resolvconf")).isEmpty()) {
        return mustRun(
            QStringLiteral("resolvconf"),
            {QStringLiteral("-a"), QStringLiteral("tun.") + interfaceName, QStringLiteral("-m"), QStringLiteral("0"), QStringLiteral("-x")},
            resolvconfInput(config));
    }
    writeErr(QStringLiteral("note: DNS %1 not applied: this host has neither resolvectl nor resolvconf\r\n")
                 .arg((config.dnsServers + config.dnsSearch).join(QStringLiteral(", "))));
    return std::nullopt;
}

std::optional<QString> configure(const QString &interfaceName, const TunnelConfig &config, const QStringList &bypass,
                                 RunningTunnel *running) {
    if (auto failed = mustRun(QStringLiteral("wg"), {QStringLiteral("setconf"), interfaceName, QStringLiteral("/dev/stdin")},
                              config.wgSetconfText.toUtf8()))
        return failed;
    for (const QString &address : config.addresses) {
        if (auto failed = mustRun(QStringLiteral("ip"),
                                  {QStringLiteral("address"), QStringLiteral("add"), address, QStringLiteral("dev"), interfaceName}))
            return failed;
    }
    const QString mtu = QString::number(config.mtu.value_or(kDefaultMtu));
    if (auto failed = mustRun(QStringLiteral("ip"), {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("dev"), interfaceName,
                                                     QStringLiteral("mtu"), mtu, QStringLiteral("up")}))
        return failed;
    if (auto failed = addBypassRoutes(bypass, running)) return failed;
    if (auto failed = addTunnelRoutes(interfaceName, config.allowedIps)) return failed;
    return applyDns(interfaceName, config);
}

bool interfaceExists(const QString &interfaceName) {
    return QFile::exists(QStringLiteral("/sys/class/net/") + interfaceName);
}

}  // namespace

std::optional<QString> bringTunnelUp(const QString &interfaceName, const TunnelConfig &config, RunningTunnel *running) {
    *running = RunningTunnel{};
    if (interfaceExists(interfaceName)) return QStringLiteral("an interface named %1 already exists").arg(interfaceName);
    const QStringList bypass = bypassRoutesFor(interfaceName, config.endpoints);
    if (auto failed = spawnTunnelDaemon(interfaceName, &running->processId)) return failed;
    auto failed = waitForDaemon(interfaceName, running->processId);
    if (!failed) failed = configure(interfaceName, config, bypass, running);
    if (failed) {
        takeTunnelDown(interfaceName, *running);
        *running = RunningTunnel{};
    }
    return failed;
}

void takeTunnelDown(const QString &interfaceName, const RunningTunnel &running) {
    if (isTunnelDaemon(running.processId)) {
        ::kill(static_cast<pid_t>(running.processId), SIGTERM);
        QElapsedTimer clock;
        clock.start();
        while (!processGone(running.processId) && clock.elapsed() < kDaemonStopMs) QThread::msleep(10);
        if (!processGone(running.processId)) ::kill(static_cast<pid_t>(running.processId), SIGKILL);
    }
    if (interfaceExists(interfaceName))
        runHostCommand(QStringLiteral("ip"), {QStringLiteral("link"), QStringLiteral("delete"), QStringLiteral("dev"), interfaceName});
    for (const std::string &route : running.bypassRoutes) {
        runHostCommand(QStringLiteral("ip"), QStringList{QStringLiteral("route"), QStringLiteral("delete")} +
                                                 QString::fromStdString(route).split(QLatin1Char(' ')));
    }
    if (!findHostProgram(QStringLiteral("resolvconf")).isEmpty()) {
        runHostCommand(QStringLiteral("resolvconf"), {QStringLiteral("-d"), QStringLiteral("tun.") + interfaceName, QStringLiteral("-f")});
    }
}

}  // namespace vantrel::wintools

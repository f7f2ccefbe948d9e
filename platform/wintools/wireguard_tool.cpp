// wireguard.exe: the two commands of WireGuard for Windows that install and remove a tunnel
// service. /installtunnelservice <path>\<name>.conf creates WireGuardTunnel$<name> (start
// type auto) and starts it, replacing a service of the same name; /uninstalltunnelservice
// <name> stops and removes it, and clears what a killed service process left behind. The
// interface carries the tunnel's name.

#include "platform/host/drive_map.h"
#include "platform/host/service_record.h"
#include "platform/wintools/tool.h"
#include "platform/wintools/tunnel_bringup.h"
#include "platform/wintools/tunnel_daemon.h"
#include "platform/wintools/tunnel_service.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <net/if.h>

namespace vantrel::wintools {

using namespace Qt::StringLiterals;
namespace {

const QString kInstalledExe = u"C:\\Program Files\\WireGuard\\wireguard.exe"_s;

int failWith(const QString &message) {
    writeErr(u"Error: %1\r\n"_s.arg(message));
    return 1;
}

// What WireGuard for Windows accepts as a tunnel name, within what Linux allows an interface.
bool validTunnelName(const QString &name) {
    static const QRegularExpression allowed(u"^[a-zA-Z0-9_=+.-]+$"_s);
    return allowed.match(name).hasMatch() && name.size() < IFNAMSIZ;
}

QString tunnelNameOf(const QString &configPath) {
    QString file = configPath.section(u'\\', -1).section(u'/', -1);
    return file.endsWith(u".conf"_s, Qt::CaseInsensitive) ? file.chopped(5) : QString();
}

host::ServiceRecord recordFor(const QString &tunnel, const QString &configPath) {
    host::ServiceRecord record;
    record.name = tunnelServiceName(tunnel).toStdString();
    record.displayName = ("WireGuard Tunnel: " + tunnel).toStdString();
    record.binaryPath = u"\"%1\" /tunnelservice \"%2\""_s.arg(kInstalledExe, configPath).toStdString();
    record.configPath = configPath.toStdString();
    record.interfaceName = tunnel.toStdString();
    record.startType = "auto";
    return record;
}

int installTunnelService(const QString &configPath) {
    const QString tunnel = tunnelNameOf(configPath);
    if (!validTunnelName(tunnel)) return failWith(u"Invalid tunnel configuration file name: %1"_s.arg(configPath));
    if (!QFileInfo(QString::fromStdString(host::nativePathOf(configPath.toStdString()))).isFile()) {
        return failWith(u"Unable to open configuration file %1: The system cannot find the file specified."_s.arg(configPath));
    }
    const std::string service = tunnelServiceName(tunnel).toStdString();
    if (auto existing = host::readServiceRecord(service)) {
        stopTunnelService(*existing);
        host::removeServiceRecord(service);
    }
    host::ServiceRecord record = recordFor(tunnel, configPath);
    if (auto failed = startTunnelService(record)) return failWith(*failed);
    return 0;
}

int uninstallTunnelService(const QString &tunnel) {
    const std::string service = tunnelServiceName(tunnel).toStdString();
    auto record = host::readServiceRecord(service);
    if (!record) {
        // A service process killed outright may have left its firewall and DNS.
        if (validTunnelName(tunnel)) removeTunnelFirewallAndDns(tunnel);
        return failWith(u"The specified service does not exist as an installed service."_s);
    }
    stopTunnelService(*record);
    host::removeServiceRecord(service);
    return 0;
}

}  // namespace

int wireguardMain(const QStringList &arguments) {
    const QString command = arguments.value(0).toLower();
    if (arguments.size() == 2 && command == u"/installtunnelservice"_s) return installTunnelService(arguments[1]);
    if (arguments.size() == 2 && command == u"/uninstalltunnelservice"_s) return uninstallTunnelService(arguments[1]);
    if (arguments.size() == 2 && command == u"/tunnelservice"_s && validTunnelName(arguments[1])) return tunnelDaemonMain(arguments[1]);
    return failWith(u"vantrel-wintools: wireguard supports /installtunnelservice <config> and /uninstalltunnelservice <name>"_s);
}

}  // namespace vantrel::wintools

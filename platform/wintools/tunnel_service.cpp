/*
 * Starts and stops a tunnel service from its record. startTunnelService reads the configuration
 * from the record's path, mapped to a native path, then brings the tunnel up and writes a copy of
 * the record carrying the daemon's process id and bypass routes. The caller's record changes only
 * after that write succeeds. stopTunnelService takes the tunnel down using what the record kept,
 * then clears those values.
 */
#include "platform/wintools/tunnel_service.h"

#include "platform/host/drive_map.h"
#include "platform/wintools/tunnel_bringup.h"
#include "platform/wintools/tunnel_config.h"

#include <QFile>

namespace vantrel::wintools {

using namespace Qt::StringLiterals;
namespace {

std::optional<QString> readConfig(const host::ServiceRecord &record, TunnelConfig *config) {
    QFile file(QString::fromStdString(host::nativePathOf(record.configPath)));
    if (!file.open(QIODevice::ReadOnly)) {
        return u"cannot read the configuration %1: %2"_s.arg(QString::fromStdString(record.configPath), file.errorString());
    }
    QString error;
    const auto parsed = parseTunnelConfig(QString::fromUtf8(file.readAll()), &error);
    if (!parsed) return u"configuration %1: %2"_s.arg(QString::fromStdString(record.configPath), error);
    *config = *parsed;
    return std::nullopt;
}

}  // namespace

QString tunnelServiceName(const QString &tunnelName) {
    return u"WireGuardTunnel$"_s + tunnelName;
}

std::optional<QString> startTunnelService(host::ServiceRecord &record) {
    TunnelConfig config;
    if (auto failed = readConfig(record, &config)) return failed;
    RunningTunnel running;
    const QString interfaceName = QString::fromStdString(record.interfaceName);
    if (auto failed = bringTunnelUp(interfaceName, config, &running)) return failed;
    // The copy keeps the caller's record untouched until the write has succeeded.
    host::ServiceRecord updated = record;
    updated.processId = running.processId;
    updated.bypassRoutes = running.bypassRoutes;
    if (!host::writeServiceRecord(updated)) {
        // The tunnel is taken down when the record cannot be written, since nothing would be left
        // to stop it later.
        takeTunnelDown(interfaceName, running);
        return u"cannot write the service record of %1"_s.arg(QString::fromStdString(record.name));
    }
    record = updated;
    return std::nullopt;
}

void stopTunnelService(host::ServiceRecord &record) {
    takeTunnelDown(QString::fromStdString(record.interfaceName), RunningTunnel{record.processId, record.bypassRoutes});
    record.processId = 0;
    record.bypassRoutes.clear();
    // The write's result is not checked; the tunnel is already down either way.
    host::writeServiceRecord(record);
}

}  // namespace vantrel::wintools

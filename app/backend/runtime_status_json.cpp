#include "app/backend/runtime_status_json.h"

#include <QJsonArray>

namespace vantrel {
namespace {

QJsonValue optionalText(const std::optional<QString> &value) {
    return value ? QJsonValue(*value) : QJsonValue();
}

}  // namespace

QJsonObject vantrelRuntimeStatusJson(const WireGuardRuntimeStatus &status) {
    QJsonObject json;
    json.insert(QStringLiteral("tunnelName"), status.tunnelName);
    json.insert(QStringLiteral("serviceState"), status.serviceState);
    json.insert(QStringLiteral("interfacePresent"), status.interfacePresent);
    json.insert(QStringLiteral("configEndpoint"), optionalText(status.configEndpoint));
    json.insert(QStringLiteral("runtimeEndpoint"), optionalText(status.runtimeEndpoint));
    json.insert(QStringLiteral("mode"), status.mode);
    json.insert(QStringLiteral("latestHandshake"), status.latestHandshake ? QJsonValue(*status.latestHandshake) : QJsonValue());
    json.insert(QStringLiteral("rxBytes"), status.rxBytes);
    json.insert(QStringLiteral("txBytes"), status.txBytes);
    json.insert(QStringLiteral("otherInterfaces"), QJsonArray::fromStringList(status.otherInterfaces));
    json.insert(QStringLiteral("otherServices"), QJsonArray::fromStringList(status.otherServices));
    json.insert(QStringLiteral("primaryRouteAlias"), optionalText(status.primaryRouteAlias));
    json.insert(QStringLiteral("hasRecentHandshake"), status.hasRecentHandshake());
    json.insert(QStringLiteral("isReallyConnected"), status.isReallyConnected());
    json.insert(QStringLiteral("hasCompetingTunnel"), status.hasCompetingTunnel());
    json.insert(QStringLiteral("competingTunnelsLabel"), status.competingTunnelsLabel());
    json.insert(QStringLiteral("handshakeLabel"), status.handshakeLabel());
    json.insert(QStringLiteral("trafficLabel"), status.trafficLabel());
    json.insert(QStringLiteral("routeConflictHint"), status.routeConflictHint());
    json.insert(QStringLiteral("describe"), status.describe());
    return json;
}

}  // namespace vantrel

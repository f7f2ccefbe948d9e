/*
 * Turns a WireGuardRuntimeStatus into one QJsonObject. The raw fields go in under their own names,
 * and the values the status derives from them (the handshake, connection, competing-tunnel and
 * leak checks, the labels and describe) are added beside them, so a reader of the JSON never has
 * to recompute them.
 */
#include "app/backend/runtime_status_json.h"

#include <QJsonArray>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

// An absent value becomes JSON null rather than an empty string, so a reader can tell missing from
// empty.
QJsonValue optionalText(const std::optional<QString> &value) {
    return value ? QJsonValue(*value) : QJsonValue();
}

}  // namespace

QJsonObject vantrelRuntimeStatusJson(const WireGuardRuntimeStatus &status) {
    QJsonObject json;
    json.insert(u"tunnelName"_s, status.tunnelName);
    json.insert(u"serviceState"_s, status.serviceState);
    json.insert(u"interfacePresent"_s, status.interfacePresent);
    json.insert(u"configEndpoint"_s, optionalText(status.configEndpoint));
    json.insert(u"runtimeEndpoint"_s, optionalText(status.runtimeEndpoint));
    json.insert(u"mode"_s, status.mode);
    json.insert(u"configBlocksUntunnelled"_s, status.configBlocksUntunnelled);
    // The handshake is null when the status has none, the same as the optional text fields.
    json.insert(u"latestHandshake"_s, status.latestHandshake ? QJsonValue(*status.latestHandshake) : QJsonValue());
    json.insert(u"rxBytes"_s, status.rxBytes);
    json.insert(u"txBytes"_s, status.txBytes);
    // Both lists become JSON arrays of strings, and an empty array when the list is empty.
    json.insert(u"otherInterfaces"_s, QJsonArray::fromStringList(status.otherInterfaces));
    json.insert(u"otherServices"_s, QJsonArray::fromStringList(status.otherServices));
    json.insert(u"primaryRouteAlias"_s, optionalText(status.primaryRouteAlias));
    json.insert(u"hasRecentHandshake"_s, status.hasRecentHandshake());
    json.insert(u"isReallyConnected"_s, status.isReallyConnected());
    json.insert(u"hasCompetingTunnel"_s, status.hasCompetingTunnel());
    json.insert(u"leakProtectionActive"_s, status.leakProtectionActive());
    json.insert(u"competingTunnelsLabel"_s, status.competingTunnelsLabel());
    json.insert(u"handshakeLabel"_s, status.handshakeLabel());
    json.insert(u"trafficLabel"_s, status.trafficLabel());
    json.insert(u"routeConflictHint"_s, status.routeConflictHint());
    json.insert(u"describe"_s, status.describe());
    return json;
}

}  // namespace vantrel

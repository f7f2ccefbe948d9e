// Runs WireGuardRuntimeStatus::query where it is started (the tests start it inside a
// network namespace) and prints the record with its derived values as one JSON object.
// Arguments: the configuration path and, optionally, the path of wireguard.exe.

#include "app/backend/wireguard_runtime_status.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

QJsonValue optionalText(const std::optional<QString> &value) {
    return value ? QJsonValue(*value) : QJsonValue();
}

QJsonObject describeAsJson(const vantrel::WireGuardRuntimeStatus &status) {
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
    json.insert(QStringLiteral("routeConflictHint"), status.routeConflictHint());
    json.insert(QStringLiteral("describe"), status.describe());
    return json;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty()) {
        std::fprintf(stderr, "usage: runtime-status-probe <config path> [wireguard.exe path]\n");
        return 2;
    }
    const auto status = QCoro::waitFor(vantrel::WireGuardRuntimeStatus::query(arguments.value(0), arguments.value(1)));
    const QByteArray json = QJsonDocument(describeAsJson(status)).toJson(QJsonDocument::Compact);
    std::fwrite(json.constData(), 1, json.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}

#include "platform/wintools/host_network.h"

#include "platform/wintools/host_command.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace vantrel::wintools {
namespace {

// `ip -j <arguments>` as a JSON array; empty when ip is missing or fails.
QJsonArray ipJson(const QStringList &arguments) {
    const HostCommandResult result = runHostCommand(QStringLiteral("ip"), QStringList{QStringLiteral("-j")} + arguments, {}, 10000);
    if (!result.ok()) return {};
    return QJsonDocument::fromJson(result.standardOutput.toUtf8()).array();
}

QStringList stringsOf(const QJsonValue &value) {
    QStringList strings;
    for (const QJsonValue &item : value.toArray()) strings << item.toString();
    return strings;
}

QString routeDevice(const QJsonObject &route) {
    if (route.contains(QStringLiteral("dev"))) return route.value(QStringLiteral("dev")).toString();
    // A multipath route names its devices per next hop.
    return route.value(QStringLiteral("nexthops")).toArray().at(0).toObject().value(QStringLiteral("dev")).toString();
}

}  // namespace

QString HostLink::description() const {
    if (kind == QStringLiteral("wireguard")) return QStringLiteral("WireGuard Tunnel");
    if (kind == QStringLiteral("tun")) return QStringLiteral("Wintun Userspace Tunnel");
    return kind;
}

bool HostLink::isUp() const {
    return flags.contains(QStringLiteral("UP")) && flags.contains(QStringLiteral("LOWER_UP"));
}

QList<HostLink> hostLinks() {
    QList<HostLink> links;
    for (const QJsonValue &value : ipJson({QStringLiteral("-d"), QStringLiteral("link"), QStringLiteral("show")})) {
        const QJsonObject link = value.toObject();
        links << HostLink{link.value(QStringLiteral("ifname")).toString(),
                          link.value(QStringLiteral("linkinfo")).toObject().value(QStringLiteral("info_kind")).toString(),
                          stringsOf(link.value(QStringLiteral("flags")))};
    }
    return links;
}

std::optional<QString> bestDefaultRouteInterface() {
    QList<QJsonObject> routes;
    for (const QJsonValue &value :
         ipJson({QStringLiteral("-4"), QStringLiteral("route"), QStringLiteral("show"), QStringLiteral("default")})) {
        if (!routeDevice(value.toObject()).isEmpty()) routes << value.toObject();
    }
    if (routes.isEmpty()) return std::nullopt;
    const auto metric = [](const QJsonObject &route) { return route.value(QStringLiteral("metric")).toInteger(0); };
    std::stable_sort(routes.begin(), routes.end(), [&](const QJsonObject &a, const QJsonObject &b) { return metric(a) < metric(b); });
    return routeDevice(routes.first());
}

std::optional<HostPath> currentPathTo(const QString &address) {
    const QJsonObject route = ipJson({QStringLiteral("route"), QStringLiteral("get"), address}).at(0).toObject();
    const QString device = route.value(QStringLiteral("dev")).toString();
    if (device.isEmpty()) return std::nullopt;
    return HostPath{route.value(QStringLiteral("gateway")).toString(), device};
}

bool linkHasAddress(const QString &device) {
    const QJsonArray links = ipJson({QStringLiteral("address"), QStringLiteral("show"), QStringLiteral("dev"), device});
    return !links.at(0).toObject().value(QStringLiteral("addr_info")).toArray().isEmpty();
}

bool linkHasDefaultRoute(const QString &device) {
    for (const char *family : {"-4", "-6"}) {
        const QStringList arguments{QString::fromLatin1(family), QStringLiteral("route"), QStringLiteral("show"),
                                    QStringLiteral("default"),   QStringLiteral("dev"),   device};
        if (!ipJson(arguments).isEmpty()) return true;
    }
    return false;
}

}  // namespace vantrel::wintools

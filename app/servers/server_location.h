#pragma once
// A VPN server as the client shows and connects to it, and the automatic entry that leaves
// the choice to the service.

#include "app/foundation/json_values.h"

#include <QList>
#include <QString>

#include <optional>

namespace vantrel {

using namespace Qt::StringLiterals;

struct ServerLocation {
    QString id;
    QString title;
    QString subtitle;
    std::optional<QString> host;
    std::optional<qint64> latencyMs;
    bool autoMode = false;
    QString country;
    QString city;
    QString status = u"unknown"_s;
    bool available = true;
    std::optional<qint64> healthScore;
    QString protocolTitle = u"WireGuard"_s;
    QString protocolCode = u"wireguard_udp"_s;
    bool clientConfigReady = true;

    // Only such servers (and the automatic entry) can be chosen and connected.
    bool isCurrentClientReady() const;

    // A server object of the catalogue; every value read as text where text is expected.
    static ServerLocation fromCatalogJson(const Json &object);

    // The automatic entry ("auto", "Авто") in its three variants.
    static ServerLocation automaticFromCatalog();
    static ServerLocation automaticFromLocalList();
    static ServerLocation automaticInitialSelection();

    bool operator==(const ServerLocation &) const = default;
};

// The local automatic entry and the three built-in servers (ids and hosts from the build).
QList<ServerLocation> vantrelFallbackServerCatalog();

// The title without hosting, protocol and test words; "Сервер" when nothing useful is left.
QString vantrelPublicServerTitle(const ServerLocation &server);
// "Автовыбор", "Недоступен" (only when asked) or the latency in ms; empty without latency.
QString vantrelPublicServerSubtitle(const ServerLocation &server, bool includeUnavailable = false);

}  // namespace vantrel

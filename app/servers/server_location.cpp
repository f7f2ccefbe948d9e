#include "app/servers/server_location.h"

#include "app/servers/servers_deployment.h"

#include <QStringList>

#include <array>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

ServerLocation automaticEntry(const QString &subtitle, const QString &status) {
    ServerLocation entry;
    entry.id = u"auto"_s;
    entry.title = u"Авто"_s;
    entry.subtitle = subtitle;
    entry.autoMode = true;
    entry.status = status;
    return entry;
}

struct FallbackServer {
    QStringView title;
    QStringView subtitle;
    QStringView country;
    QStringView city;
    qint64 latencyMs;
};

constexpr std::array<FallbackServer, 3> kFallbackServers{{
    {u"Netherlands #1", u"Netherlands", u"NL", u"Amsterdam", 44},
    {u"Netherlands #2", u"Netherlands", u"NL", u"Amsterdam", 58},
    {u"London #1", u"United Kingdom", u"GB", u"London", 72},
}};

}  // namespace

bool ServerLocation::isCurrentClientReady() const {
    return available && clientConfigReady && protocolCode == u"wireguard_udp"_s;
}

ServerLocation ServerLocation::automaticFromCatalog() {
    return automaticEntry(u"Самый здоровый VPN-узел из каталога"_s, u"healthy"_s);
}

ServerLocation ServerLocation::automaticFromLocalList() {
    return automaticEntry(u"Самый здоровый VPN-узел из локального списка"_s, u"healthy"_s);
}

ServerLocation ServerLocation::automaticInitialSelection() {
    return automaticEntry(u"Самый здоровый VPN-узел из локального списка"_s, u"unknown"_s);
}

QList<ServerLocation> vantrelFallbackServerCatalog() {
    const QStringList deployed = QString::fromUtf8(VANTREL_FALLBACK_SERVERS).split(u',');
    QList<ServerLocation> catalog{ServerLocation::automaticFromLocalList()};
    for (std::size_t index = 0; index < kFallbackServers.size(); ++index) {
        const FallbackServer &row = kFallbackServers[index];
        const QString pair = index < std::size_t(deployed.size()) ? deployed[qsizetype(index)] : QString();
        ServerLocation server;
        server.id = pair.section(u'=', 0, 0).trimmed();
        server.host = pair.section(u'=', 1).trimmed();
        server.title = row.title.toString();
        server.subtitle = row.subtitle.toString();
        server.country = row.country.toString();
        server.city = row.city.toString();
        server.latencyMs = row.latencyMs;
        server.status = u"healthy"_s;
        server.healthScore = 100;
        catalog.append(server);
    }
    return catalog;
}

}  // namespace vantrel

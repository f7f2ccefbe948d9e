#include "platform/wintools/tunnel_config.h"

#include <QHostAddress>
#include <QSet>

namespace vantrel::wintools {
namespace {

enum class Section { None, Interface, Peer };

const QSet<QString> &wgInterfaceKeys() {
    static const QSet<QString> keys{QStringLiteral("privatekey"), QStringLiteral("listenport"), QStringLiteral("fwmark")};
    return keys;
}

const QSet<QString> &wgPeerKeys() {
    static const QSet<QString> keys{QStringLiteral("publickey"), QStringLiteral("presharedkey"), QStringLiteral("allowedips"),
                                    QStringLiteral("endpoint"), QStringLiteral("persistentkeepalive")};
    return keys;
}

QStringList listOf(const QString &value) {
    QStringList items;
    for (const QString &item : value.split(QLatin1Char(','))) {
        if (!item.trimmed().isEmpty()) items << item.trimmed();
    }
    return items;
}

QString withoutComment(const QString &line) {
    const qsizetype hash = line.indexOf(QLatin1Char('#'));
    return (hash < 0 ? line : line.left(hash)).trimmed();
}

struct Reader {
    TunnelConfig config;
    Section section = Section::None;
    bool sawInterface = false;
    QString error;

    void header(const QString &name) {
        const QString lower = name.toLower();
        section = lower == QStringLiteral("[interface]") ? Section::Interface
                  : lower == QStringLiteral("[peer]")    ? Section::Peer
                                                         : Section::None;
        if (section == Section::Interface) sawInterface = true;
        if (section != Section::None)
            config.wgSetconfText += (section == Section::Interface ? QStringLiteral("[Interface]\n") : QStringLiteral("\n[Peer]\n"));
    }

    void interfaceKey(const QString &key, const QString &value) {
        if (key == QStringLiteral("address")) config.addresses << listOf(value);
        if (key == QStringLiteral("dns")) {
            for (const QString &entry : listOf(value)) (QHostAddress(entry).isNull() ? config.dnsSearch : config.dnsServers) << entry;
        }
        if (key == QStringLiteral("mtu")) {
            bool ok = false;
            const int mtu = value.toInt(&ok);
            if (!ok || mtu < 576 || mtu > 65535) error = QStringLiteral("invalid MTU '%1'").arg(value);
            config.mtu = mtu;
        }
    }

    void peerKey(const QString &key, const QString &value) {
        if (key == QStringLiteral("allowedips")) config.allowedIps << listOf(value);
        if (key == QStringLiteral("endpoint")) config.endpoints << value;
    }

    void line(const QString &raw) {
        const QString text = withoutComment(raw);
        if (text.isEmpty()) return;
        if (text.startsWith(QLatin1Char('['))) return header(text);
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        if (eq < 0) {
            error = QStringLiteral("line without '=': %1").arg(text);
            return;
        }
        const QString key = text.left(eq).trimmed().toLower();
        const QString value = text.mid(eq + 1).trimmed();
        const bool known =
            section == Section::Interface ? wgInterfaceKeys().contains(key) : section == Section::Peer && wgPeerKeys().contains(key);
        if (known) config.wgSetconfText += text.left(eq).trimmed() + QStringLiteral(" = ") + value + QLatin1Char('\n');
        if (section == Section::Interface) interfaceKey(key, value);
        if (section == Section::Peer) peerKey(key, value);
    }
};

}  // namespace

std::optional<TunnelConfig> parseTunnelConfig(const QString &text, QString *error) {
    Reader reader;
    for (const QString &line : text.split(QLatin1Char('\n'))) reader.line(line);
    if (reader.error.isEmpty() && !reader.sawInterface) reader.error = QStringLiteral("no [Interface] section");
    if (!reader.error.isEmpty()) {
        if (error) *error = reader.error;
        return std::nullopt;
    }
    return reader.config;
}

QStringList tunnelRoutesFor(const QStringList &allowedIps) {
    QStringList routes;
    for (const QString &range : allowedIps) {
        const auto subnet = QHostAddress::parseSubnet(range);
        const bool everything = subnet.second == 0 && !subnet.first.isNull();
        if (everything && subnet.first.protocol() == QAbstractSocket::IPv4Protocol) {
            routes << QStringLiteral("0.0.0.0/1") << QStringLiteral("128.0.0.0/1");
        } else if (everything) {
            routes << QStringLiteral("::/1") << QStringLiteral("8000::/1");
        } else {
            routes << range;
        }
    }
    routes.removeDuplicates();
    return routes;
}

QString endpointHost(const QString &endpoint) {
    if (endpoint.startsWith(QLatin1Char('['))) return endpoint.mid(1, endpoint.indexOf(QLatin1Char(']')) - 1);
    const qsizetype colon = endpoint.lastIndexOf(QLatin1Char(':'));
    return colon < 0 ? endpoint : endpoint.left(colon);
}

}  // namespace vantrel::wintools

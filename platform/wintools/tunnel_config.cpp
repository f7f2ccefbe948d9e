/*
 * Parses a WireGuard configuration into a TunnelConfig and derives routes and endpoint parts from
 * it. Reader takes the text one line at a time and keeps track of the current section. It collects
 * the fields the bring-up applies itself and also rebuilds a text holding only the keys wg setconf
 * accepts. The remaining functions are helpers over the parsed values.
 */
#include "platform/wintools/tunnel_config.h"

#include "platform/wintools/ip_address.h"

#include <QSet>

#include <algorithm>

namespace vantrel::wintools {

using namespace Qt::StringLiterals;
namespace {

enum class Section { None, Interface, Peer };

const QSet<QString> &wgInterfaceKeys() {
    // These are the keys copied into the wg setconf text; Address, DNS and MTU are kept out and
    // applied by other means.
    static const QSet<QString> keys{u"privatekey"_s, u"listenport"_s, u"fwmark"_s};
    return keys;
}

const QSet<QString> &wgPeerKeys() {
    static const QSet<QString> keys{u"publickey"_s, u"presharedkey"_s, u"allowedips"_s, u"endpoint"_s, u"persistentkeepalive"_s};
    return keys;
}

QStringList listOf(const QString &value) {
    QStringList items;
    for (const QString &item : value.split(u',')) {
        if (!item.trimmed().isEmpty()) items << item.trimmed();
    }
    return items;
}

QString withoutComment(const QString &line) {
    // Everything after the first '#' is a comment, wherever it stands on the line.
    const qsizetype hash = line.indexOf(u'#');
    return (hash < 0 ? line : line.left(hash)).trimmed();
}

struct Reader {
    TunnelConfig config;
    Section section = Section::None;
    bool sawInterface = false;
    QString error;

    void header(const QString &name) {
        const QString lower = name.toLower();
        // An unknown header switches to Section::None, and its keys are then neither copied nor
        // read.
        section = lower == u"[interface]"_s ? Section::Interface : lower == u"[peer]"_s ? Section::Peer : Section::None;
        if (section == Section::Interface) sawInterface = true;
        if (section == Section::Peer) ++config.peerCount;
        if (section != Section::None) config.wgSetconfText += (section == Section::Interface ? u"[Interface]\n"_s : u"\n[Peer]\n"_s);
    }

    void interfaceKey(const QString &key, const QString &value) {
        if (key == u"address"_s) config.addresses << listOf(value);
        if (key == u"dns"_s) {
            for (const QString &entry : listOf(value)) (ipFamilyOf(entry) ? config.dnsServers : config.dnsSearch) << entry;
        }
        if (key == u"mtu"_s) {
            bool ok = false;
            const int mtu = value.toInt(&ok);
            if (!ok || mtu < 576 || mtu > 65535) error = u"invalid MTU '%1'"_s.arg(value);
            config.mtu = mtu;
        }
    }

    void peerKey(const QString &key, const QString &value) {
        if (key == u"allowedips"_s) config.allowedIps << listOf(value);
        if (key == u"endpoint"_s) config.endpoints << value;
    }

    void line(const QString &raw) {
        const QString text = withoutComment(raw);
        // Blank and comment-only lines are skipped; the text is split on LF only, and the trimming
        // removes a trailing CR.
        if (text.isEmpty()) return;
        if (text.startsWith(u'[')) return header(text);
        const qsizetype eq = text.indexOf(u'=');
        if (eq < 0) {
            error = u"line without '=': %1"_s.arg(text);
            return;
        }
        const QString key = text.left(eq).trimmed().toLower();
        const QString value = text.mid(eq + 1).trimmed();
        const bool known =
            section == Section::Interface ? wgInterfaceKeys().contains(key) : section == Section::Peer && wgPeerKeys().contains(key);
        // Matching uses the lower-cased key, but the copy keeps the key as written and normalises
        // the spacing around '='.
        if (known) config.wgSetconfText += text.left(eq).trimmed() + u" = "_s + value + u'\n';
        if (section == Section::Interface) interfaceKey(key, value);
        if (section == Section::Peer) peerKey(key, value);
    }
};

}  // namespace

std::optional<TunnelConfig> parseTunnelConfig(const QString &text, QString *error) {
    Reader reader;
    for (const QString &line : text.split(u'\n')) reader.line(line);
    // A line error takes precedence over the missing [Interface] section.
    if (reader.error.isEmpty() && !reader.sawInterface) reader.error = u"no [Interface] section"_s;
    if (!reader.error.isEmpty()) {
        if (error) *error = reader.error;
        return std::nullopt;
    }
    return reader.config;
}

QStringList tunnelRoutesFor(const QStringList &allowedIps) {
    QStringList routes;
    for (const QString &range : allowedIps) {
        const std::optional<IpRange> parsed = parseIpRange(range);
        const bool everything = parsed && parsed->prefixLength == 0;
        if (everything && parsed->family == IpFamily::V4) {
            routes << u"0.0.0.0/1"_s << u"128.0.0.0/1"_s;
        } else if (everything) {
            routes << u"::/1"_s << u"8000::/1"_s;
        } else {
            routes << range;
        }
    }
    routes.removeDuplicates();
    return routes;
}

QString endpointHost(const QString &endpoint) {
    if (endpoint.startsWith(u'[')) return endpoint.mid(1, endpoint.indexOf(u']') - 1);
    const qsizetype colon = endpoint.lastIndexOf(u':');
    return colon < 0 ? endpoint : endpoint.left(colon);
}

QString endpointPort(const QString &endpoint) {
    const qsizetype colon = endpoint.lastIndexOf(u':');
    // A bracketed address without a port ends in ']' and gets no port, so its inner colons are not
    // mistaken for one.
    return colon < 0 || endpoint.endsWith(u']') ? QString() : endpoint.mid(colon + 1);
}

bool tunnelClaimsEverything(const TunnelConfig &config) {
    // Only a configuration with a single peer can claim everything.
    return config.peerCount == 1 && std::any_of(config.allowedIps.cbegin(), config.allowedIps.cend(), isWholeAddressSpace);
}

}  // namespace vantrel::wintools

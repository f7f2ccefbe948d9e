/*
 * Rewrites the DNS line of a configuration text and reads the DNS list the user types. The text is
 * split on "\n" only, so a CRLF line keeps its "\r" inside the line, and withLineEnd carries that
 * "\r" over to the line that replaces it.
 */
#include "app/servers/tunnel_protection.h"

#include "app/foundation/ip_literal.h"

#include <QRegularExpression>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

QString keyOf(const QString &line) {
    return line.section(u'=', 0, 0).trimmed();
}

// The replacement keeps the line end of the line it stands for.
QString withLineEnd(const QString &line, const QString &like) {
    return like.endsWith(u'\r') ? line + u'\r' : line;
}

}  // namespace

QStringList vantrelProtectedAllowedIps() {
    return {u"0.0.0.0/0"_s, u"::/0"_s};
}

QString replaceDnsInConfig(const QString &text, const QStringList &servers) {
    const QString dns = u"DNS = "_s + servers.join(u", "_s);
    QStringList lines;
    bool replaced = false;
    for (const QString &line : text.split(u'\n')) {
        if (line.contains(u'=') && keyOf(line).compare(u"DNS"_s, Qt::CaseInsensitive) == 0) {
            // Only the first DNS line's place gets the new line; later DNS lines are dropped, so
            // the text ends up with exactly one DNS line.
            if (!replaced) lines << withLineEnd(dns, line);
            replaced = true;
            continue;
        }
        lines << line;
    }
    if (replaced) return lines.join(u'\n');
    // No DNS line was found: the new line goes right after the first line that, once trimmed, is
    // "[Interface]" in any letter case, with that line's ending.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed().compare(u"[interface]"_s, Qt::CaseInsensitive) != 0) continue;
        lines.insert(i + 1, withLineEnd(dns, lines[i]));
        return lines.join(u'\n');
    }
    return text;
}

DnsServerListReading vantrelReadDnsServerList(const QString &typed) {
    static const QRegularExpression separators(u"[,;\\s]+"_s);
    DnsServerListReading reading;
    for (const QString &entry : typed.split(separators, Qt::SkipEmptyParts)) {
        const std::optional<QString> address = vantrelIpLiteral(entry);
        if (!address) {
            reading.badEntry = entry;
            return reading;
        }
        if (!reading.servers.contains(*address)) reading.servers << *address;
    }
    return reading;
}

}  // namespace vantrel

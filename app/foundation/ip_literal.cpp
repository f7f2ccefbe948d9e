/*
 * Checks a literal in three steps: its shape, then QHostAddress parsing, then the address family;
 * only a text that passes all three comes back, in QHostAddress's canonical text.
 */
#include "app/foundation/ip_literal.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace vantrel {

using namespace Qt::StringLiterals;

std::optional<QString> vantrelIpLiteral(const QString &text) {
    static const QRegularExpression dotted(u"^(0|[1-9][0-9]{0,2})(\\.(0|[1-9][0-9]{0,2})){3}$"_s);
    const bool v6 = text.contains(u':');
    if (!v6 && !dotted.match(text).hasMatch()) return std::nullopt;
    // A zone suffix such as "fe80::1%eth0" is refused.
    if (v6 && text.contains(u'%')) return std::nullopt;
    QHostAddress address;
    if (!address.setAddress(text)) return std::nullopt;
    const bool family = address.protocol() == (v6 ? QAbstractSocket::IPv6Protocol : QAbstractSocket::IPv4Protocol);
    return family ? std::optional(address.toString()) : std::nullopt;
}

}  // namespace vantrel

/*
 * Rewrites WireGuard configuration text for the chosen routing mode, working on the text line by
 * line with regular expressions. vantrelManagedConfigFromBase is the entry point. In social-only
 * mode it replaces AllowedIPs with the combined ranges of the chosen applications. In full-tunnel
 * mode it either forces the protected ranges or keeps the provisioned ones, and it removes the
 * application filter lines. Custom DNS servers are applied last, over either result.
 */
#include "app/servers/split_routing.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

// The multiline option makes ^ and $ anchor at every line rather than at the ends of the text, and
// case-insensitivity lets "allowedips" match as well.
constexpr auto kKeyOptions = QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption;

struct SocialRanges {
    SocialApp app;
    std::initializer_list<QStringView> ranges;
};

// Each application has one row. Applications listed together in a set can share ranges, so
// _resolveSocialAllowedIps removes duplicates.
const std::array<SocialRanges, 5> kSocialRanges{{
    {SocialApp::telegram,
     {u"149.154.160.0/20", u"91.108.4.0/22", u"91.108.8.0/22", u"91.108.12.0/22", u"91.108.16.0/22", u"91.108.56.0/22"}},
    {SocialApp::instagram, {u"31.13.24.0/21", u"31.13.64.0/18", u"66.220.144.0/20", u"69.63.176.0/20", u"157.240.0.0/16"}},
    {SocialApp::youtube, {u"74.125.0.0/16", u"142.250.0.0/15", u"142.251.0.0/16", u"172.217.0.0/16"}},
    {SocialApp::discord, {u"162.159.128.0/17", u"66.22.192.0/18"}},
    {SocialApp::tiktok, {u"23.192.0.0/11", u"23.32.0.0/11"}},
}};

}  // namespace

QStringList vantrelFullTunnelAllowedIps() {
    return {u"0.0.0.0/1"_s, u"128.0.0.0/1"_s};
}

// Returns an empty list for an application that has no row in the table.
QStringList vantrelSocialAppRanges(SocialApp app) {
    QStringList ranges;
    for (const SocialRanges &row : kSocialRanges) {
        if (row.app != app) continue;
        for (QStringView range : row.ranges) ranges << range.toString();
    }
    return ranges;
}

QStringList readAllowedIpsFromConfig(const QString &text) {
    // Only the first matching line is read. The lazy capture followed by \s*$ drops trailing
    // spaces and a CRLF's \r. For example, "AllowedIPs = a, , b " gives ["a", "b"].
    static const QRegularExpression line(u"^\\s*AllowedIPs\\s*=\\s*(.+?)\\s*$"_s, kKeyOptions);
    const QString value = line.match(text).captured(1).trimmed();
    QStringList ranges;
    for (const QString &part : value.split(u',')) {
        if (!part.trimmed().isEmpty()) ranges << part.trimmed();
    }
    return ranges;
}

QString replaceAllowedIpsInConfig(const QString &text, const QStringList &ranges) {
    static const QRegularExpression line(u"(^\\s*AllowedIPs\\s*=\\s*.*$)"_s, kKeyOptions);
    const QString replacement = u"AllowedIPs = "_s + ranges.join(u", "_s);
    const QRegularExpressionMatch found = line.match(text);
    // Only the first AllowedIPs line is replaced, and every other character of the text is kept.
    if (found.hasMatch()) return QString(text).replace(found.capturedStart(1), found.capturedLength(1), replacement);
    QStringList lines = text.split(u'\n');
    // The text is split on LF, and trimming removes a trailing \r, so "[Peer]" is found in CRLF
    // files and in any case.
    const auto peer = std::find_if(lines.cbegin(), lines.cend(), [](const QString &l) { return l.trimmed().toLower() == u"[peer]"_s; });
    if (peer == lines.cend()) return text;
    lines.insert(std::distance(lines.cbegin(), peer) + 1, replacement);
    return lines.join(u'\n');
}

QString preserveFullTunnelAllowedIps(const QString &text) {
    const QStringList ranges = readAllowedIpsFromConfig(text);
    return replaceAllowedIpsInConfig(text, ranges.isEmpty() ? vantrelFullTunnelAllowedIps() : ranges);
}

QString _removeWireGuardInterfaceField(const QString &text, const QString &key) {
    // The key is escaped and the pattern is built on every call because it depends on the key. The
    // optional line break is removed too, so no blank line is left behind.
    const QRegularExpression line(u"^\\s*"_s + QRegularExpression::escape(key) + u"\\s*=.*(?:\\r?\\n)?"_s, kKeyOptions);
    return QString(text).remove(line);
}

QStringList _resolveSocialAllowedIps(const SocialAppSet &apps) {
    QSet<QString> ranges;
    for (SocialApp app : apps) {
        for (const QString &range : vantrelSocialAppRanges(app)) ranges.insert(range);
    }
    // An empty choice falls back to Telegram's ranges, so social-only mode never ends up with an
    // empty AllowedIPs line.
    if (ranges.isEmpty()) {
        for (const QString &range : vantrelSocialAppRanges(SocialApp::telegram)) ranges.insert(range);
    }
    QStringList sorted(ranges.cbegin(), ranges.cend());
    // The ranges are sorted as strings, so the same set of applications gives the same line
    // whatever order they were chosen in.
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

QString vantrelManagedConfigFromBase(const QString &base, bool socialOnly, const SocialAppSet &apps, const TunnelProtection &protection) {
    QString managed;
    if (socialOnly) {
        // Social-only mode leaves any application filter lines of the base configuration in place.
        managed = replaceAllowedIpsInConfig(base, _resolveSocialAllowedIps(apps));
    } else {
        const QString full =
            protection.leakProtection ? replaceAllowedIpsInConfig(base, vantrelProtectedAllowedIps()) : preserveFullTunnelAllowedIps(base);
        managed =
            _removeWireGuardInterfaceField(_removeWireGuardInterfaceField(full, u"IncludedApplications"_s), u"ExcludedApplications"_s);
    }
    return protection.customDnsServers.isEmpty() ? managed : replaceDnsInConfig(managed, protection.customDnsServers);
}

}  // namespace vantrel

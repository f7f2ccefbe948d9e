/*
 * Derives labels and verdicts from a WireGuardRuntimeStatus snapshot and reads values out of
 * configuration text. Each method looks only at the fields and the given `now`. Handshake ages are
 * worked out in microseconds against the system clock, and describe joins the labels into one log
 * line.
 */
#include "app/backend/wireguard_runtime_status.h"

#include <QHash>
#include <QRegularExpression>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

// Ages are cut to whole seconds before the strict comparison, so 180.9 s counts as recent and 181
// s does not.
constexpr qint64 kRecentHandshakeLimitSeconds = 181;  // 180 s old still counts

constexpr qint64 kMicrosPerSecond = 1'000'000;

// Microseconds from the handshake to `now`; negative for a handshake in the future.
qint64 microsSinceHandshake(qint64 handshake, WireGuardRuntimeStatus::Clock::time_point now) {
    const qint64 nowMicros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    return nowMicros - handshake * kMicrosPerSecond;
}

bool positiveHandshake(const std::optional<qint64> &handshake) {
    return handshake && *handshake > 0;
}

}  // namespace

QString vantrelFormatByteCount(qint64 bytes) {
    // 1536 bytes gives kib 1.5, printed as 1.5 KiB; anything under 1024, negatives included,
    // prints as bytes.
    if (bytes < 1024) return QString::number(bytes) + u" B"_s;
    const double kib = bytes / 1024.0;
    if (kib < 1024) return QString::number(kib, 'f', 1) + u" KiB"_s;
    const double mib = kib / 1024;
    if (mib < 1024) return QString::number(mib, 'f', 1) + u" MiB"_s;
    return QString::number(mib / 1024, 'f', 2) + u" GiB"_s;
}

std::optional<QString> vantrelConfigFieldValue(const QString &configText, const QString &key) {
    // The pattern is anchored at each line, and the lazy group followed by \s*$ leaves trailing
    // blanks out. Only the first matching line counts.
    const QRegularExpression field(u"^\\s*"_s + key + u"\\s*=\\s*(.+?)\\s*$"_s,
                                   QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
    const auto match = field.match(configText);
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1).trimmed();
}

QString vantrelTunnelModeOf(const QString &configText) {
    // Without an AllowedIPs line the text is empty and the mode is social_only; only the first
    // AllowedIPs line is read.
    const QString allowed = vantrelConfigFieldValue(configText, u"AllowedIPs"_s).value_or(QString()).toLower();
    const bool everything = allowed.contains(u"0.0.0.0/0"_s) || allowed.contains(u"::/0"_s) ||
                            (allowed.contains(u"0.0.0.0/1"_s) && allowed.contains(u"128.0.0.0/1"_s));
    return everything ? u"full_tunnel"_s : u"social_only"_s;
}

bool WireGuardRuntimeStatus::hasRecentHandshake(Clock::time_point now) const {
    if (!positiveHandshake(latestHandshake)) return false;
    // A handshake in the future gives a negative age and so counts as recent.
    return microsSinceHandshake(*latestHandshake, now) / kMicrosPerSecond < kRecentHandshakeLimitSeconds;
}

bool WireGuardRuntimeStatus::isReallyConnected(Clock::time_point now) const {
    // Traffic in either direction is enough, but all four conditions must hold.
    return serviceState == u"running"_s && interfacePresent && hasRecentHandshake(now) && (rxBytes > 0 || txBytes > 0);
}

bool WireGuardRuntimeStatus::hasCompetingTunnel() const {
    return !otherInterfaces.isEmpty() || !otherServices.isEmpty();
}

QString WireGuardRuntimeStatus::competingTunnelsLabel() const {
    QStringList labels = otherInterfaces + otherServices;
    // Duplicates are dropped and the rest sorted, so the label does not depend on the order of
    // discovery.
    labels.removeDuplicates();
    if (labels.isEmpty()) return u"none"_s;
    labels.sort();
    return labels.join(u", "_s);
}

QString WireGuardRuntimeStatus::routeOwnerLabel() const {
    const QString alias = primaryRouteAlias.value_or(QString()).trimmed();
    // routeConflictHint looks for this "unknown" text to tell that no owner was found.
    return alias.isEmpty() ? u"unknown"_s : alias;
}

QString WireGuardRuntimeStatus::bestEndpoint() const {
    // A runtime endpoint, when present, wins over the configuration's; the label falls back only
    // when the chosen one is blank.
    const QString endpoint = runtimeEndpoint ? *runtimeEndpoint : configEndpoint.value_or(QString());
    return endpoint.trimmed().isEmpty() ? u"не найден"_s : endpoint;
}

QString WireGuardRuntimeStatus::trafficLabel() const {
    return u"rx "_s + vantrelFormatByteCount(rxBytes) + u" / tx "_s + vantrelFormatByteCount(txBytes);
}

QString WireGuardRuntimeStatus::handshakeLabel(Clock::time_point now) const {
    if (!positiveHandshake(latestHandshake)) return u"нет"_s;
    const qint64 micros = microsSinceHandshake(*latestHandshake, now);
    const qint64 seconds = micros / kMicrosPerSecond;
    if (seconds < 60) return QString::number(seconds) + u" сек назад"_s;
    // Minutes and hours are taken from the microseconds, not from the truncated seconds: 125 s
    // gives 2 min, 3599 s gives 59 min and 3600 s gives 1 h.
    const qint64 minutes = micros / (60 * kMicrosPerSecond);
    if (minutes <= 59) return QString::number(minutes) + u" мин назад"_s;
    return QString::number(micros / (3600 * kMicrosPerSecond)) + u" ч назад"_s;
}

QString WireGuardRuntimeStatus::routeConflictHint() const {
    // Competing tunnels take precedence; the route owner is looked at only when there are none.
    if (hasCompetingTunnel()) return u"Есть другой активный VPN-интерфейс или сервис. Он может мешать подключению Vantrel."_s;
    const QString owner = routeOwnerLabel();
    if (owner == u"unknown"_s) return u"Владелец основного IPv4-маршрута определить не удалось."_s;
    if (owner == QLatin1String(product::kTunnelName)) return u"Основной IPv4-маршрут уже у CorlixDev1."_s;
    return u"Основной IPv4-маршрут сейчас принадлежит не CorlixDev1, а "_s + owner + u"."_s;
}

QString WireGuardRuntimeStatus::modeLabel() const {
    static const QHash<QString, QString> modeWords{{u"full_tunnel"_s, u"full tunnel"_s}, {u"social_only"_s, u"social only"_s}};
    // Any mode besides the two known names maps to "unknown".
    return modeWords.value(mode, u"unknown"_s);
}

QString WireGuardRuntimeStatus::describe(Clock::time_point now) const {
    return u"service="_s + serviceState + u", interface="_s + (interfacePresent ? u"present"_s : u"missing"_s) + u", handshake="_s +
           handshakeLabel(now) + u", traffic="_s + trafficLabel() + u", endpoint="_s + bestEndpoint() + u", mode="_s + modeLabel() +
           u", competing="_s + competingTunnelsLabel() + u", primaryRoute="_s + routeOwnerLabel();
}

}  // namespace vantrel

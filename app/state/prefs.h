#pragma once
// The user's preferences that survive a restart. fromJson turns whatever a file holds into
// a complete, valid record, so a damaged or foreign file never stops the client.

#include "app/state/json_values.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

struct Prefs {
    QString themeMode = QStringLiteral("light");
    QString language = QStringLiteral("Русский");
    QString serverId = QStringLiteral("auto");
    bool socialOnlyEnabled = false;
    QStringList socialOnlyApps{QStringLiteral("telegram"), QStringLiteral("instagram")};
    QStringList selectedApps;
    QString trafficPack = QStringLiteral("gb20");
    double trafficGb = 20.0;
    qint64 devices = 1;
    bool optNoAds = true;
    bool optSmartRouting = true;
    bool optDedicatedIp = false;
    bool optAutoRenew = true;

    // The fields to replace in copyWith, by name: prefs.copyWith({.serverId = u"nl-1"_s}).
    struct Changes {
        std::optional<QString> themeMode{};
        std::optional<QString> language{};
        std::optional<QString> serverId{};
        std::optional<bool> socialOnlyEnabled{};
        std::optional<QStringList> socialOnlyApps{};
        std::optional<QStringList> selectedApps{};
        std::optional<QString> trafficPack{};
        std::optional<double> trafficGb{};
        std::optional<qint64> devices{};
        std::optional<bool> optNoAds{};
        std::optional<bool> optSmartRouting{};
        std::optional<bool> optDedicatedIp{};
        std::optional<bool> optAutoRenew{};
    };

    static Prefs fromJson(const Json &object);
    // The thirteen keys in the order above; trafficGb as a floating-point number.
    Json toJson() const;
    Prefs copyWith(const Changes &changes) const;

    bool operator==(const Prefs &) const = default;
};

}  // namespace vantrel

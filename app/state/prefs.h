#pragma once
// The user's preferences that survive a restart. fromJson turns whatever a file holds into
// a complete, valid record, so a damaged or foreign file never stops the client.
//
// One row per preference drives everything: the record's fields and defaults, reading
// (fromJson applies the row's rule), writing (toJson; its key order is the row order, and so
// the order of every patch built from it), copyWith, and the properties of the screens that
// show the preferences (VANTREL_PREFS_PROPERTIES).

#include "app/foundation/json_values.h"
#include "app/foundation/qt_property.h"

#include <QString>
#include <QStringList>

#include <optional>

// X(type, name = JSON key, setter of the screen property, default, reading rule). The rules
// live in prefs.cpp.
#define VANTREL_PREFS_FIELDS(X)                                                                               \
    X(QString, themeMode, setThemeMode, u"light"_s, themeRule)                                                \
    X(QString, language, setLanguage, u"Русский"_s, textRule)                                                 \
    X(QString, serverId, setServerId, u"auto"_s, textRule)                                                    \
    X(bool, socialOnlyEnabled, setSocialOnlyEnabled, false, boolRule)                                         \
    X(QStringList, socialOnlyApps, setSocialOnlyApps, (QStringList{u"telegram"_s, u"instagram"_s}), listRule) \
    X(QStringList, selectedApps, setSelectedApps, QStringList(), listRule)                                    \
    X(QString, trafficPack, setTrafficPack, u"gb20"_s, textRule)                                              \
    X(double, trafficGb, setTrafficGb, 20.0, trafficGbRule)                                                   \
    X(qint64, devices, setDevices, 1, devicesRule)                                                            \
    X(bool, optNoAds, setOptNoAds, true, boolRule)                                                            \
    X(bool, optSmartRouting, setOptSmartRouting, true, boolRule)                                              \
    X(bool, optDedicatedIp, setOptDedicatedIp, false, boolRule)                                               \
    X(bool, optAutoRenew, setOptAutoRenew, true, boolRule)                                                    \
    X(bool, leakProtection, setLeakProtection, true, boolRule)                                                \
    X(QStringList, customDnsServers, setCustomDnsServers, QStringList(), dnsServersRule)                      \
    X(bool, connectOnStart, setConnectOnStart, false, boolRule)                                               \
    X(bool, keepVpnOnAcrossRestarts, setKeepVpnOnAcrossRestarts, false, boolRule)

#define VANTREL_PREFS_FIELD(Type, name, setter, fallback, rule) Type name = fallback;
#define VANTREL_PREFS_CHANGE(Type, name, setter, fallback, rule) std::optional<Type> name{};

namespace vantrel {

using namespace Qt::StringLiterals;

struct Prefs {
    VANTREL_PREFS_FIELDS(VANTREL_PREFS_FIELD)

    // The fields to replace in copyWith, by name: prefs.copyWith({.serverId = u"nl-1"_s}).
    struct Changes {
        VANTREL_PREFS_FIELDS(VANTREL_PREFS_CHANGE)
    };

    static Prefs fromJson(const Json &object);
    // Every key in row order; trafficGb as a floating-point number.
    Json toJson() const;
    Prefs copyWith(const Changes &changes) const;

    bool operator==(const Prefs &) const = default;
};

}  // namespace vantrel

#undef VANTREL_PREFS_FIELD
#undef VANTREL_PREFS_CHANGE

// Inside a QObject: a property per preference (VANTREL_PROPERTY with the row's setter and
// default), plus prefs() and setPrefs() to take or hand over all of them at once. Leaves
// the class in its private section.
#define VANTREL_PREFS_PROPERTY(Type, name, setter, fallback, rule) VANTREL_PROPERTY(Type, name, setter, fallback)
#define VANTREL_PREFS_TAKE(Type, name, setter, fallback, rule) taken.name = _##name;
#define VANTREL_PREFS_HAND_OVER(Type, name, setter, fallback, rule) setter(given.name);
#define VANTREL_PREFS_PROPERTIES                      \
    VANTREL_PREFS_FIELDS(VANTREL_PREFS_PROPERTY)      \
                                                      \
public:                                               \
    ::vantrel::Prefs prefs() const {                  \
        ::vantrel::Prefs taken;                       \
        VANTREL_PREFS_FIELDS(VANTREL_PREFS_TAKE)      \
        return taken;                                 \
    }                                                 \
    void setPrefs(const ::vantrel::Prefs &given) {    \
        VANTREL_PREFS_FIELDS(VANTREL_PREFS_HAND_OVER) \
    }                                                 \
                                                      \
private:

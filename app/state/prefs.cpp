#include "app/state/prefs.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

// Missing keys and nulls read as absent: every rule then gives its default.
std::optional<Json> valueOf(const Json &object, const char *key) {
    return jsonMember(object, key);
}

QString textRule(const std::optional<Json> &value, const QString &fallback) {
    const QString text = value ? jsonText(*value).trimmed() : QString();
    return text.isEmpty() ? fallback : text;
}

QString themeRule(const std::optional<Json> &value) {
    const QString text = value ? jsonText(*value).trimmed() : QString();
    return text == u"dark"_s ? text : u"light"_s;
}

bool boolRule(const std::optional<Json> &value, bool fallback) {
    if (!value) return fallback;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number()) return value->get<double>() != 0;
    if (!value->is_string()) return fallback;
    const QString text = jsonText(*value).toLower();
    if (text == u"true"_s || text == u"1"_s || text == u"yes"_s) return true;
    if (text == u"false"_s || text == u"0"_s || text == u"no"_s) return false;
    return fallback;
}

QStringList listRule(const std::optional<Json> &value, const QStringList &fallback) {
    if (!value || !value->is_array()) return fallback;
    QStringList items;
    for (const Json &element : *value) {
        if (element.is_null()) continue;
        const QString text = jsonText(element).trimmed();
        if (!text.isEmpty()) items << text;
    }
    return items;
}

double numberRule(const std::optional<Json> &value, double fallback) {
    if (!value) return fallback;
    if (value->is_number()) return value->get<double>();
    if (!value->is_string()) return fallback;
    bool ok = false;
    const double parsed = jsonText(*value).replace(u',', u'.').trimmed().toDouble(&ok);
    return ok && !std::isnan(parsed) ? parsed : fallback;
}

qint64 integerRule(const std::optional<Json> &value, qint64 fallback) {
    if (!value) return fallback;
    if (value->is_number_unsigned()) return static_cast<qint64>(std::min<quint64>(value->get<quint64>(), INT64_MAX));
    if (value->is_number_integer()) return value->get<qint64>();
    if (value->is_number()) return static_cast<qint64>(std::llround(value->get<double>()));
    if (!value->is_string()) return fallback;
    bool ok = false;
    const qint64 parsed = jsonText(*value).trimmed().toLongLong(&ok, 10);
    return ok ? parsed : fallback;
}

Json textList(const QStringList &items) {
    Json list = Json::array();
    for (const QString &item : items) list.push_back(utf8(item));
    return list;
}

template <typename T>
void replace(T &field, const std::optional<T> &change) {
    if (change) field = *change;
}

}  // namespace

Prefs Prefs::fromJson(const Json &object) {
    const Prefs defaults;
    Prefs prefs;
    prefs.themeMode = themeRule(valueOf(object, "themeMode"));
    prefs.language = textRule(valueOf(object, "language"), defaults.language);
    prefs.serverId = textRule(valueOf(object, "serverId"), defaults.serverId);
    prefs.socialOnlyEnabled = boolRule(valueOf(object, "socialOnlyEnabled"), defaults.socialOnlyEnabled);
    prefs.socialOnlyApps = listRule(valueOf(object, "socialOnlyApps"), defaults.socialOnlyApps);
    prefs.selectedApps = listRule(valueOf(object, "selectedApps"), defaults.selectedApps);
    prefs.trafficPack = textRule(valueOf(object, "trafficPack"), defaults.trafficPack);
    prefs.trafficGb = std::clamp(numberRule(valueOf(object, "trafficGb"), defaults.trafficGb), 1.0, 800.0);
    prefs.devices = std::clamp<qint64>(integerRule(valueOf(object, "devices"), defaults.devices), 1, 5);
    prefs.optNoAds = boolRule(valueOf(object, "optNoAds"), defaults.optNoAds);
    prefs.optSmartRouting = boolRule(valueOf(object, "optSmartRouting"), defaults.optSmartRouting);
    prefs.optDedicatedIp = boolRule(valueOf(object, "optDedicatedIp"), defaults.optDedicatedIp);
    prefs.optAutoRenew = boolRule(valueOf(object, "optAutoRenew"), defaults.optAutoRenew);
    return prefs;
}

Json Prefs::toJson() const {
    Json object = Json::object();
    object["themeMode"] = utf8(themeMode);
    object["language"] = utf8(language);
    object["serverId"] = utf8(serverId);
    object["socialOnlyEnabled"] = socialOnlyEnabled;
    object["socialOnlyApps"] = textList(socialOnlyApps);
    object["selectedApps"] = textList(selectedApps);
    object["trafficPack"] = utf8(trafficPack);
    object["trafficGb"] = trafficGb;
    object["devices"] = devices;
    object["optNoAds"] = optNoAds;
    object["optSmartRouting"] = optSmartRouting;
    object["optDedicatedIp"] = optDedicatedIp;
    object["optAutoRenew"] = optAutoRenew;
    return object;
}

Prefs Prefs::copyWith(const Changes &changes) const {
    Prefs next = *this;
    replace(next.themeMode, changes.themeMode);
    replace(next.language, changes.language);
    replace(next.serverId, changes.serverId);
    replace(next.socialOnlyEnabled, changes.socialOnlyEnabled);
    replace(next.socialOnlyApps, changes.socialOnlyApps);
    replace(next.selectedApps, changes.selectedApps);
    replace(next.trafficPack, changes.trafficPack);
    replace(next.trafficGb, changes.trafficGb);
    replace(next.devices, changes.devices);
    replace(next.optNoAds, changes.optNoAds);
    replace(next.optSmartRouting, changes.optSmartRouting);
    replace(next.optDedicatedIp, changes.optDedicatedIp);
    replace(next.optAutoRenew, changes.optAutoRenew);
    return next;
}

}  // namespace vantrel

#include "app/state/prefs.h"

#include "app/foundation/ip_literal.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

// Every rule gets the value under its key (none when missing or null) and the row's default.

QString textRule(const std::optional<Json> &value, const QString &fallback) {
    const QString text = value ? jsonText(*value).trimmed() : QString();
    return text.isEmpty() ? fallback : text;
}

QString themeRule(const std::optional<Json> &value, const QString &fallback) {
    const QString text = value ? jsonText(*value).trimmed() : QString();
    return text == u"dark"_s ? text : fallback;
}

bool boolRule(const std::optional<Json> &value, bool fallback) {
    if (!value) return fallback;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number()) return value->get<double>() != 0;
    if (!value->is_string()) return fallback;
    return boolFromWord(jsonText(*value).toLower()).value_or(fallback);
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

// NaN is no number: it would pass every limit unchanged.
double numberRule(const std::optional<Json> &value, double fallback, double low, double high) {
    double number = fallback;
    if (value && value->is_number()) {
        number = value->get<double>();
    } else if (value && value->is_string()) {
        bool ok = false;
        number = jsonText(*value).replace(u',', u'.').trimmed().toDouble(&ok);
        if (!ok) number = fallback;
    }
    return std::clamp(std::isnan(number) ? fallback : number, low, high);
}

// A fractional number is limited before it is rounded: beyond the 64-bit range (1e19, inf)
// there is no integer to round to, and the result would wrap to the wrong end.
qint64 integerRule(const std::optional<Json> &value, qint64 fallback, qint64 low, qint64 high) {
    qint64 number = fallback;
    if (value && value->is_number_unsigned()) {
        number = static_cast<qint64>(std::min<quint64>(value->get<quint64>(), INT64_MAX));
    } else if (value && value->is_number_integer()) {
        number = value->get<qint64>();
    } else if (value && value->is_number()) {
        const double fraction = value->get<double>();
        if (!std::isnan(fraction)) number = std::llround(std::clamp(fraction, double(low), double(high)));
    } else if (value && value->is_string()) {
        bool ok = false;
        number = jsonText(*value).trimmed().toLongLong(&ok, 10);
        if (!ok) number = fallback;
    }
    return std::clamp(number, low, high);
}

// Only addresses reach the DNS line of a configuration: anything else a file holds is
// dropped, each address kept once, in canonical form.
QStringList dnsServersRule(const std::optional<Json> &value, const QStringList &fallback) {
    QStringList servers;
    for (const QString &entry : listRule(value, fallback)) {
        const std::optional<QString> address = vantrelIpLiteral(entry);
        if (address && !servers.contains(*address)) servers << *address;
    }
    return servers;
}

double trafficGbRule(const std::optional<Json> &value, double fallback) {
    return numberRule(value, fallback, 1.0, 800.0);
}

qint64 devicesRule(const std::optional<Json> &value, qint64 fallback) {
    return integerRule(value, fallback, 1, 5);
}

Json jsonValue(const QString &text) {
    return utf8(text);
}

Json jsonValue(const QStringList &items) {
    Json list = Json::array();
    for (const QString &item : items) list.push_back(utf8(item));
    return list;
}

template <typename T>
Json jsonValue(T value) {
    return value;
}

template <typename T>
void replace(T &field, const std::optional<T> &change) {
    if (change) field = *change;
}

}  // namespace

// Missing keys and nulls read as absent: every rule then gives its default.
#define VANTREL_PREFS_READ(Type, name, setter, fallback, rule) prefs.name = rule(jsonMember(object, #name), defaults.name);
#define VANTREL_PREFS_WRITE(Type, name, setter, fallback, rule) object[#name] = jsonValue(name);
#define VANTREL_PREFS_REPLACE(Type, name, setter, fallback, rule) replace(next.name, changes.name);

Prefs Prefs::fromJson(const Json &object) {
    const Prefs defaults;
    Prefs prefs;
    VANTREL_PREFS_FIELDS(VANTREL_PREFS_READ)
    return prefs;
}

Json Prefs::toJson() const {
    Json object = Json::object();
    VANTREL_PREFS_FIELDS(VANTREL_PREFS_WRITE)
    return object;
}

Prefs Prefs::copyWith(const Changes &changes) const {
    Prefs next = *this;
    VANTREL_PREFS_FIELDS(VANTREL_PREFS_REPLACE)
    return next;
}

}  // namespace vantrel

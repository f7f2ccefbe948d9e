#include "app/plans/plan_answers.h"

#include <array>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

struct OrderStatusRow {
    QStringView status;
    BillingOrderState::Outcome outcome;
};

constexpr std::array<OrderStatusRow, 4> kFinalOrderStatuses{{
    {u"activated", BillingOrderState::Outcome::confirmed},
    {u"paid", BillingOrderState::Outcome::confirmed},
    {u"canceled", BillingOrderState::Outcome::ended},
    {u"expired", BillingOrderState::Outcome::ended},
}};

struct UnitRow {
    QStringView code;
    QStringView shown;
};

constexpr std::array<UnitRow, 2> kCurrencies{{{u"RUB", u"₽"}, {u"USD", u"$"}}};
constexpr std::array<UnitRow, 2> kPeriods{{{u"month", u" в месяц"}, {u"year", u" в год"}}};

template <size_t N>
QString shownUnit(const std::array<UnitRow, N> &table, const QString &code, const QString &otherwise) {
    for (const UnitRow &row : table) {
        if (row.code == code) return row.shown.toString();
    }
    return otherwise;
}

QString trimmedText(const Json &object, const char *key) {
    return jsonTextOf(object, key).value_or(QString()).trimmed();
}

Json objectMember(const Json &object, const char *key) {
    const auto value = jsonMember(object, key);
    return value && value->is_object() ? *value : Json::object();
}

std::optional<ServerTariffSelection> serverSelectionOf(const Json &selection) {
    ServerTariffSelection read;
    read.trafficPack = trimmedText(selection, "trafficPack");
    if (const auto gb = jsonMember(selection, "trafficGb")) {
        if (!gb->is_number()) return std::nullopt;
        read.trafficGb = gb->get<double>();
    }
    if (const auto devices = jsonMember(selection, "devices")) {
        if (!devices->is_number_integer()) return std::nullopt;
        read.devices = devices->get<qint64>();
    }
    read.dedicatedIp = jsonIsTrue(selection, "dedicatedIp");
    read.autoRenew = jsonIsTrue(selection, "autoRenew");
    const auto apps = jsonMember(selection, "unlimitedApps");
    if (apps && apps->is_array()) {
        for (const Json &app : *apps) read.unlimitedApps << jsonText(app);
    }
    return read;
}

}  // namespace

std::optional<SubscriptionProfile> SubscriptionProfile::fromJson(const Json &profile) {
    SubscriptionProfile read;
    read.planName = trimmedText(profile, "planName");
    const auto selection = jsonMember(profile, "selection");
    if (selection && selection->is_object()) {
        read.selection = serverSelectionOf(*selection);
        if (!read.selection) return std::nullopt;
    }
    // Each first at the top level, else inside "subscription".
    const Json subscription = objectMember(profile, "subscription");
    read.subscription.active = jsonIsTrue(profile, "isActive") || jsonIsTrue(subscription, "isActive");
    QString expiresAt = trimmedText(profile, "expiresAt");
    if (expiresAt.isEmpty()) expiresAt = trimmedText(subscription, "expiresAt");
    if (!expiresAt.isEmpty()) read.subscription.expiresAt = expiresAt;
    return read;
}

BillingOrderState BillingOrderState::fromJson(const Json &answer) {
    BillingOrderState state;
    state.order = objectMember(answer, "order");
    const QString status = trimmedText(state.order, "status");
    for (const OrderStatusRow &row : kFinalOrderStatuses) {
        if (row.status == status) state.outcome = row.outcome;
    }
    return state;
}

QString billingOrderId(const Json &order) {
    return trimmedText(order, "orderId");
}

QString tariffQuotePriceLine(const Json &quote) {
    const auto total = jsonMember(quote, "total");
    if (!total || !total->is_number()) return {};
    const QString currency = trimmedText(quote, "currency");
    const QString period = trimmedText(quote, "period");
    const QString amount = jsonText(*total);
    const QString money = shownUnit(kCurrencies, currency, currency);
    const QString every = shownUnit(kPeriods, period, period.isEmpty() ? QString() : u" / "_s + period);
    return u"Стоимость: "_s + amount + (money.isEmpty() ? QString() : u" "_s + money) + every;
}

}  // namespace vantrel

/*
 * Reads the service's JSON answers into records: a subscription profile with its optional server
 * selection and subscription state, a billing order's outcome taken from its status, and an
 * order's identifier. Text fields are trimmed, and missing ones become empty. Only a malformed
 * number inside the selection rejects a whole profile.
 */
#include "app/plans/plan_answers.h"

#include <array>

namespace vantrel {

namespace {

struct OrderStatusRow {
    QStringView status;
    BillingOrderState::Outcome outcome;
};

// Statuses are compared exactly after trimming, so "paid" is confirmed but "Paid" stays pending.
// Any other status, an empty one included, leaves the outcome pending.
constexpr std::array<OrderStatusRow, 4> kFinalOrderStatuses{{
    {u"activated", BillingOrderState::Outcome::confirmed},
    {u"paid", BillingOrderState::Outcome::confirmed},
    {u"canceled", BillingOrderState::Outcome::ended},
    {u"expired", BillingOrderState::Outcome::ended},
}};

QString trimmedText(const Json &object, const char *key) {
    return jsonTextOf(object, key).value_or(QString()).trimmed();
}

// An absent or non-object member becomes an empty object, so later lookups on it simply find
// nothing.
Json objectMember(const Json &object, const char *key) {
    const auto value = jsonMember(object, key);
    return value && value->is_object() ? *value : Json::object();
}

std::optional<ServerTariffSelection> serverSelectionOf(const Json &selection) {
    ServerTariffSelection read;
    read.trafficPack = trimmedText(selection, "trafficPack");
    // An absent value stays none, which keeps the client's value. A present value that is not a
    // number rejects the selection.
    if (const auto gb = jsonMember(selection, "trafficGb")) {
        if (!gb->is_number()) return std::nullopt;
        read.trafficGb = gb->get<double>();
    }
    if (const auto devices = jsonMember(selection, "devices")) {
        // A count stored as a fraction, such as 2.5, rejects the selection.
        if (!devices->is_number_integer()) return std::nullopt;
        read.devices = devices->get<qint64>();
    }
    read.dedicatedIp = jsonIsTrue(selection, "dedicatedIp");
    read.autoRenew = jsonIsTrue(selection, "autoRenew");
    const auto apps = jsonMember(selection, "unlimitedApps");
    // A value that is not an array is ignored. Each element is converted with jsonText, whatever
    // its type.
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
    // A "selection" that is not an object counts as absent, and the profile is kept.
    if (selection && selection->is_object()) {
        read.selection = serverSelectionOf(*selection);
        if (!read.selection) return std::nullopt;
    }
    // Each first at the top level, else inside "subscription".
    const Json subscription = objectMember(profile, "subscription");
    // The plan is active when either level says true.
    read.subscription.active = jsonIsTrue(profile, "isActive") || jsonIsTrue(subscription, "isActive");
    QString expiresAt = trimmedText(profile, "expiresAt");
    // A non-blank top-level value wins; the nested one is read only when the top one is blank.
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

}  // namespace vantrel

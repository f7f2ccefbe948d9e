#pragma once
// The service's plan and billing answers, read into records at the edge: the subscription
// profile (plan name, the server's tariff selection, whether the plan is active and until
// when) and a billing order's state.

#include "app/foundation/json_values.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

// The selection as the server keeps it; absent numbers keep the client's current values.
struct ServerTariffSelection {
    QString trafficPack;  // trimmed; empty when absent
    std::optional<double> trafficGb;
    std::optional<qint64> devices;
    bool dedicatedIp = false;
    bool autoRenew = false;
    QStringList unlimitedApps;

    bool operator==(const ServerTariffSelection &) const = default;
};

struct SubscriptionUiState {
    bool active = false;
    std::optional<QString> expiresAt;  // trimmed, none when blank

    bool operator==(const SubscriptionUiState &) const = default;
};

struct SubscriptionProfile {
    QString planName;  // trimmed, empty when absent
    std::optional<ServerTariffSelection> selection;
    SubscriptionUiState subscription;

    // None when "selection" holds a "trafficGb" that is not a number or "devices" that is
    // not an integer: such a profile is not applied at all.
    static std::optional<SubscriptionProfile> fromJson(const Json &profile);
};

// Where a pending order stands after the service's answer.
struct BillingOrderState {
    enum class Outcome { confirmed, ended, pending };
    Outcome outcome = Outcome::pending;
    Json order = Json::object();  // the answer's "order", an empty object when it is not one

    static BillingOrderState fromJson(const Json &answer);
};

// The trimmed "orderId" of an order object, empty when there is none.
QString billingOrderId(const Json &order);

}  // namespace vantrel

#pragma once
// Subscriptions and billing orders. Every account starts on the trial plan; orders are
// created and moved through their statuses by the operator, and a paid order extends the
// owner's subscription once.
//
// State: users[id]["subscription"] = {planCode, planName, active, startedAt, expiresAt},
// users[id]["selection"] = tariff selection, "orders" (order id -> order).

#include "service_context.h"

#include <string>

namespace vantrel::devstack {

Json trialSubscription(TimePoint now);
Json defaultSelection();

// {planCode, planName, isActive, expiresAt, startedAt} as the client reads it.
Json subscriptionView(const Json &user, TimePoint now);
Reply subscriptionProfile(const Json &user, TimePoint now);

// Order statuses: pending -> paid -> activated, or pending -> canceled / expired.
class Billing {
public:
    Billing(Json &state, const ServiceContext &context) : _state(state), _context(context) {}

    Reply orderForUser(const std::string &userId, const std::string &orderId) const;
    Reply createOrder(const std::string &userId, const std::string &planCode);
    Reply setOrderStatus(const std::string &orderId, const std::string &status);
    Reply setSubscription(const std::string &userId, const Json &changes);

private:
    void applyPaidOrder(Json &order);

    Json &_state;
    const ServiceContext &_context;
};

}  // namespace vantrel::devstack

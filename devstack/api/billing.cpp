/*
 * Holds the development service's subscription and order logic over the shared JSON state. New
 * users get a trial subscription and a default selection; subscriptionView decides whether a
 * subscription is active from its flag and its expiry at a given time. Orders move through a small
 * status machine in setOrderStatus, and the first move to paid or activated extends the user's
 * subscription once through applyPaidOrder, guarded by the stored applied flag. setSubscription
 * writes requested fields directly.
 */
#include "billing.h"

#include "accounts.h"
#include "secrets.h"
#include "tariffs.h"

#include <algorithm>
#include <set>

namespace vantrel::devstack {
namespace {

// userId and applied stay in state but are removed from every order sent in an answer.
Json publicOrder(const Json &order) {
    Json view = order;
    view.erase("userId");
    view.erase("applied");
    return view;
}

bool isFinal(const std::string &status) {
    return status == "activated" || status == "canceled" || status == "expired";
}

// pending may go to any known status, even pending again; paid may only become activated;
// activated, canceled and expired accept nothing, so paid to canceled answers 409.
bool allowedTransition(const std::string &from, const std::string &to) {
    static const std::set<std::string> known{"pending", "paid", "activated", "canceled", "expired"};
    if (!known.count(to) || isFinal(from)) return false;
    if (from == "paid") return to == "activated";
    return true;  // from pending to anything known
}

}  // namespace

// The length comes from the trial plan's days: with days 3, a start at noon expires three days
// later at noon.
Json trialSubscription(TimePoint now) {
    const PlanDefinition &plan = trialPlan();
    return Json{{"planCode", plan.code},
                {"planName", plan.name},
                {"active", true},
                {"startedAt", isoUtc(now)},
                {"expiresAt", isoUtc(now + std::chrono::hours(24 * plan.days))}};
}

Json defaultSelection() {
    return Json{{"trafficPack", "gb20"}, {"trafficGb", 20},   {"devices", 1},
                {"dedicatedIp", false},  {"autoRenew", true}, {"unlimitedApps", Json::array()}};
}

// Active needs the stored flag, a parsable expiresAt and now before it; a user without a
// subscription gets empty texts and isActive false.
Json subscriptionView(const Json &user, TimePoint now) {
    const Json subscription = user.value("subscription", Json::object());
    const auto expiresAt = parseIsoUtc(textOf(subscription, "expiresAt"));
    const bool active = subscription.value("active", false) && expiresAt && now < *expiresAt;
    return Json{{"planCode", textOf(subscription, "planCode")},
                {"planName", textOf(subscription, "planName")},
                {"isActive", active},
                {"expiresAt", textOf(subscription, "expiresAt")},
                {"startedAt", textOf(subscription, "startedAt")}};
}

Reply subscriptionProfile(const Json &user, TimePoint now) {
    const Json view = subscriptionView(user, now);
    return okReply(Json{{"planCode", view["planCode"]},
                        {"planName", view["planName"]},
                        {"isActive", view["isActive"]},
                        {"expiresAt", view["expiresAt"]},
                        {"selection", user.value("selection", defaultSelection())},
                        {"subscription", view}});
}

// An order belonging to another user gets the same 404 as a missing one.
Reply Billing::orderForUser(const std::string &userId, const std::string &orderId) const {
    if (!_state.contains("orders") || !_state["orders"].contains(orderId) || textOf(_state["orders"][orderId], "userId") != userId)
        return errorReply(404, "order not found");
    return okReply(Json{{"order", publicOrder(_state["orders"][orderId])}});
}

Reply Billing::createOrder(const std::string &userId, const std::string &planCode) {
    const PlanDefinition *plan = findPlan(planCode);
    if (!plan) return errorReply(400, "unknown plan " + planCode);
    if (!findUser(_state, userId)) return errorReply(404, "user not found");
    // Days and amount are copied into the order, and applyPaidOrder reads the days from the order,
    // not from the plan.
    const std::string id = "ord_" + randomHex(6);
    const std::string now = isoUtc(_context.now());
    if (!_state.contains("orders")) _state["orders"] = Json::object();
    _state["orders"][id] = Json{{"orderId", id},          {"userId", userId},   {"status", "pending"},   {"planCode", plan->code},
                                {"planName", plan->name}, {"days", plan->days}, {"amount", plan->price}, {"currency", "RUB"},
                                {"createdAt", now},       {"updatedAt", now},   {"applied", false}};
    return okReply(Json{{"order", publicOrder(_state["orders"][id])}});
}

Reply Billing::setOrderStatus(const std::string &orderId, const std::string &status) {
    if (!_state.contains("orders") || !_state["orders"].contains(orderId)) return errorReply(404, "order not found");
    Json &order = _state["orders"][orderId];
    const std::string from = textOf(order, "status");
    if (!allowedTransition(from, status)) return errorReply(409, "order status cannot change from " + from + " to " + status);
    order["status"] = status;
    order["updatedAt"] = isoUtc(_context.now());
    // The first of paid or activated applies the payment; the applied flag stops pending, paid,
    // activated from extending twice.
    if ((status == "paid" || status == "activated") && !order.value("applied", false)) applyPaidOrder(order);
    _context.note("order " + orderId + " status " + from + " -> " + status);
    return okReply(Json{{"order", publicOrder(order)}});
}

void Billing::applyPaidOrder(Json &order) {
    Json *user = findUser(_state, textOf(order, "userId"));
    // Set before the user lookup, so an order whose user is gone is never retried.
    order["applied"] = true;
    if (!user) return;
    const TimePoint now = _context.now();
    Json &subscription = (*user)["subscription"];
    const bool active = subscriptionView(*user, now)["isActive"].get<bool>();
    // An active subscription is extended from its current expiry, otherwise from now with a new
    // start: 10 days left plus a 30-day order gives 40 days from now.
    const TimePoint from = active ? parseIsoUtc(textOf(subscription, "expiresAt")).value_or(now) : now;
    if (!active) subscription["startedAt"] = isoUtc(now);
    subscription["planCode"] = order["planCode"];
    subscription["planName"] = order["planName"];
    subscription["active"] = true;
    subscription["expiresAt"] = isoUtc(from + std::chrono::hours(24 * order.value("days", 30)));
}

// Changes are written in the order active, expiresAt, planCode, so a 400 for a bad expiresAt or
// planCode leaves the earlier changes of the same call in place; active must be a JSON boolean.
Reply Billing::setSubscription(const std::string &userId, const Json &changes) {
    Json *user = findUser(_state, userId);
    if (!user) return errorReply(404, "user not found");
    Json &subscription = (*user)["subscription"];
    if (changes.contains("active")) subscription["active"] = changes["active"].get<bool>();
    if (changes.contains("expiresAt")) {
        if (!parseIsoUtc(textOf(changes, "expiresAt"))) return errorReply(400, "expiresAt must be like 2026-03-05T21:00:00Z");
        subscription["expiresAt"] = changes["expiresAt"];
    }
    if (changes.contains("planCode")) {
        const PlanDefinition *plan = findPlan(textOf(changes, "planCode"));
        if (!plan) return errorReply(400, "unknown plan " + textOf(changes, "planCode"));
        subscription["planCode"] = plan->code;
        subscription["planName"] = plan->name;
    }
    return okReply(subscriptionView(*user, _context.now()));
}

}  // namespace vantrel::devstack

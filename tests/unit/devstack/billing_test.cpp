// Plans and billing of the development service: the quote's validation and sums, the
// subscription profile, and orders moved by the operator.

#include "billing.h"
#include "accounts.h"
#include "devstack_fixture.h"
#include "tariffs.h"

using namespace vantrel::devstack;
using namespace vantrel::devstack::test;

namespace {

// Builds a quote request from a default selection (20 GB pack, no apps, one device, no dedicated
// IP) and overwrites only the keys given in changes.
Json selection(Json changes) {
    Json body{{"trafficPack", "gb20"}, {"trafficGb", 20}, {"unlimitedApps", Json::array()}, {"devices", 1}, {"dedicatedIp", false}};
    for (auto &[key, value] : changes.items()) body[key] = value;
    return body;
}

// Each expected total is written as its parts, so a failure shows which price went wrong.
TEST(TariffQuote, SumsTheSelection) {
    struct Case {
        Json changes;
        int total;
    };
    // 35 GB on the 20 GB pack costs 15 extra GB at 9 each: 199 + 135 = 334. Asking for less than
    // the pack still pays the pack. A duplicated app is charged once: 199 + 49 + 29 = 277. Five
    // devices pay four extra at 79 plus 149 for the dedicated IP: 199 + 316 + 149 = 664.
    const Case cases[] = {
        {Json::object(), 199},
        {{{"trafficGb", 35}}, 199 + 15 * 9},                        // over the pack
        {{{"trafficGb", 5}}, 199},                                  // under the pack costs the pack
        {{{"trafficPack", "unlimited"}, {"trafficGb", 800}}, 899},  // no extra traffic on unlimited
        {{{"unlimitedApps", {"youtube", "discord", "youtube"}}}, 199 + 49 + 29},
        {{{"devices", 5}, {"dedicatedIp", true}}, 199 + 4 * 79 + 149},
    };
    // Calls the quote directly, without the fixture or a store, so pricing depends only on the
    // request body.
    for (const auto &c : cases) {
        const Reply reply = quoteTariff(selection(c.changes));
        ASSERT_EQ(reply.status, 200) << c.changes.dump() << reply.body.dump();
        EXPECT_EQ(reply.body["total"], c.total) << c.changes.dump();
    }
    // The returned app list is sorted, so the order the client sent does not matter.
    EXPECT_EQ(quoteTariff(selection({{"unlimitedApps", {"youtube", "discord"}}})).body["unlimitedApps"], Json({"discord", "youtube"}));
}

TEST(TariffQuote, RefusesSelectionsOutsideTheCatalogue) {
    // Refused: an unknown pack, traffic of 0 or 801 GB, traffic that is fractional or a string, 0
    // or 6 devices, a non-boolean dedicated IP, an unknown app, and an app list that is a string
    // or holds a number.
    const Json refused[] = {
        {{"trafficPack", "gb7"}},
        {{"trafficGb", 0}},
        {{"trafficGb", 801}},
        {{"trafficGb", 20.5}},
        {{"trafficGb", "20"}},
        {{"devices", 0}},
        {{"devices", 6}},
        {{"dedicatedIp", "yes"}},
        {{"unlimitedApps", {"myspace"}}},
        {{"unlimitedApps", "youtube"}},
        {{"unlimitedApps", {1}}},
    };
    for (const auto &changes : refused) EXPECT_EQ(quoteTariff(selection(changes)).status, 400) << changes.dump();
}

// The catalogue must list six traffic packs and seven unlimited apps, with the trial first among
// the plans.
TEST(TariffCatalog, ListsPacksAppsAndPlans) {
    const Json catalog = tariffCatalog().body["catalog"];
    ASSERT_TRUE(catalog.is_object());
    EXPECT_EQ(catalog["trafficPacks"].size(), 6u);
    EXPECT_EQ(catalog["unlimitedApps"].size(), 7u);
    EXPECT_EQ(textOf(catalog["plans"][0], "code"), "trial");
}

// Each test starts with one registered account whose token reads its own subscription and orders.
class BillingTest : public DevstackTest {
protected:
    void SetUp() override { token = signUp("ann@example.com"); }
    // The user id is read inside a store transaction, since the state is only reached through the
    // store.
    std::string userId() {
        std::string id;
        store.transact([&](Json &s) { id = textOf(*findUserByEmail(s, "ann@example.com"), "id"); });
        return id;
    }
    // Orders are created for the standard plan directly through Billing, bypassing HTTP, and the
    // order id is returned from the transaction.
    std::string createOrder() {
        const std::string id = userId();
        return store.transactFor<std::string>(
            [&](Json &s) { return textOf(Billing(s, context).createOrder(id, "standard").body["order"], "orderId"); });
    }
    // Moves an order as the operator would, through Billing, and returns its reply so tests can
    // check the status code.
    Reply setStatus(const std::string &order, const std::string &status) {
        return store.transactFor<Reply>([&](Json &s) { return Billing(s, context).setOrderStatus(order, status); });
    }
    Json profile() { return call("GET", "/api/v1/subscription/me", {}, token).body; }
    std::string token;
};

// A fresh account runs the trial with the default selection; fourteen days later the profile is no
// longer active.
TEST_F(BillingTest, NewAccountsRunTheTrial) {
    const Json me = profile();
    EXPECT_EQ(textOf(me, "planName"), "Trial");
    EXPECT_EQ(me["isActive"], true);
    EXPECT_EQ(textOf(me, "expiresAt"), "2026-03-19T12:00:00.000Z");
    EXPECT_EQ(me["subscription"]["isActive"], true);
    EXPECT_EQ(textOf(me["selection"], "trafficPack"), "gb20");

    now += std::chrono::hours(24 * 14);
    EXPECT_EQ(profile()["isActive"], false);
}

// The order's owner sees it without the owning user id; another account and an unknown id both get
// 404, so a stranger cannot tell the two apart.
TEST_F(BillingTest, OrderIsVisibleOnlyToItsOwner) {
    const std::string order = createOrder();
    const Reply mine = call("GET", "/api/v1/billing/orders/" + order, {}, token);
    ASSERT_EQ(mine.status, 200);
    EXPECT_EQ(textOf(mine.body["order"], "status"), "pending");
    EXPECT_FALSE(mine.body["order"].contains("userId"));

    const std::string other = signUp("bob@example.com");
    EXPECT_EQ(call("GET", "/api/v1/billing/orders/" + order, {}, other).status, 404);
    EXPECT_EQ(call("GET", "/api/v1/billing/orders/ord_missing", {}, token).status, 404);
}

// Payment extends the subscription by 30 days from the end of the running trial, not from now.
TEST_F(BillingTest, PaidOrderExtendsTheSubscriptionOnce) {
    const std::string order = createOrder();
    ASSERT_EQ(setStatus(order, "paid").status, 200);
    Json me = profile();
    EXPECT_EQ(textOf(me, "planName"), "Standard");
    EXPECT_EQ(textOf(me, "expiresAt"), "2026-04-18T12:00:00.000Z") << "30 days after the trial's end";

    // Activating an already paid order keeps the same expiry, so the extension is applied once per
    // order.
    ASSERT_EQ(setStatus(order, "activated").status, 200);
    EXPECT_EQ(textOf(profile(), "expiresAt"), "2026-04-18T12:00:00.000Z");
    EXPECT_EQ(textOf(call("GET", "/api/v1/billing/orders/" + order, {}, token).body["order"], "status"), "activated");
}

// After 20 days the trial has lapsed, so activation starts a new 30-day term from the current
// time.
TEST_F(BillingTest, LapsedSubscriptionRestartsFromPayment) {
    now += std::chrono::hours(24 * 20);
    const std::string order = createOrder();
    setStatus(order, "activated");
    const Json me = profile();
    EXPECT_EQ(me["isActive"], true);
    EXPECT_EQ(textOf(me["subscription"], "startedAt"), isoUtc(now));
    EXPECT_EQ(textOf(me, "expiresAt"), isoUtc(now + std::chrono::hours(24 * 30)));
}

// Each case runs on a fresh pending order and checks only the status code of its last step.
TEST_F(BillingTest, StatusTransitions) {
    struct Case {
        std::vector<std::string> steps;
        int lastStatus;
    };
    // From pending, cancel, expire and pay are allowed; a paid or canceled order cannot be
    // canceled or paid again, an activated order cannot go back to pending, and pending cannot be
    // refunded. Setting pending on a pending order still lets it be paid.
    const Case cases[] = {
        {{"canceled"}, 200},
        {{"expired"}, 200},
        {{"paid", "canceled"}, 409},
        {{"canceled", "paid"}, 409},
        {{"activated", "pending"}, 409},
        {{"refunded"}, 409},
        {{"pending", "paid"}, 200},
    };
    for (const auto &c : cases) {
        const std::string order = createOrder();
        int status = 0;
        for (const auto &step : c.steps) status = setStatus(order, step).status;
        EXPECT_EQ(status, c.lastStatus) << c.steps.back();
    }
    // An unknown order id is refused with 404 before any transition check.
    EXPECT_EQ(setStatus("ord_missing", "paid").status, 404);
}

}  // namespace

// The plan's sync and the pending-order poll against a scripted service on loopback, with
// the real order store on a throwaway drive and a clock the test moves: what each order
// status does to the store, the poll and the plan, the tariff refresh keeping what it had,
// invalid sessions only noted, and nothing polled once the shell is gone.

#include "app/plans/billing_state.h"
#include "app/api/api_settings.h"
#include "tests/support/screen_test_bed.h"
#include "tests/support/scripted_http_server.h"

#include <QTest>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::ScreenTestBed;
using test::ScriptedAnswer;

// The pending order as stored on the throwaway drive.
const QString kOrderFile = u"C:\\ProgramData\\Corlix\\state\\pending_billing_order.json"_s;
// The order endpoint's prefix; requests for a specific order append the escaped id.
const QByteArray kOrders = "/api/v1/billing/orders/";
// The profile served for subscription/me; the plan name "Standard" and the two devices are what a
// payment is expected to apply.
const QByteArray kProfile = R"({"planName":"Standard","isActive":true,"expiresAt":"2026-04-04T10:00:00Z",)"
                            R"("selection":{"trafficPack":"gb50","trafficGb":50,"devices":2,"autoRenew":true}})";

// The billing concern with everything it is wired to in the shell.
struct BillingRig {
    // Members are built in declaration order, so context, tariff and invalidation exist before
    // billing takes them. The lambdas write into the rig: the logout callback counts logouts, and
    // billing's callbacks set planName and count device-identifier checks, always giving the same
    // id.
    BillingRig(const ScreenTestBed &bed, Session session)
        : context(std::move(session), bed.environment())
        , invalidation(context,
                       [this]() -> QCoro::Task<> {
                           ++logouts;
                           co_return;
                       })
        , billing(context, tariff, invalidation,
                  {[this](const QString &name) { planName = name; },
                   [this]() -> QCoro::Task<std::optional<QString>> {
                       ++deviceIdChecks;
                       co_return u"device-of-ann"_s;
                   }}) {}

    ShellContext context;
    TariffState tariff;
    SessionInvalidation invalidation;
    QString planName = u"Base"_s;
    int logouts = 0;
    int deviceIdChecks = 0;
    BillingState billing;
};

// Failures are statuses the transport does not retry: a retried failure of a plain-HTTP
// primary would start the development relay, which outlives the test.
class BillingTest : public ::testing::Test {
protected:
    void storeOrder(const QByteArray &order) const { bed.drive.writeFile(kOrderFile, order); }
    // nullopt when no order file exists; otherwise the stored file parsed as JSON.
    std::optional<Json> storedOrder() const {
        if (!bed.exists(kOrderFile)) return std::nullopt;
        return Json::parse(bed.drive.readFile(kOrderFile).toStdString());
    }
    // Lets the event loop carry the requests a step started.
    void settle() const { QTest::qWait(150); }
    // Waits for count requests, lets the loop settle, then demands exactly count, so a surplus
    // request fails.
    bool waitForRequests(const QByteArray &path, int count) const {
        return QTest::qWaitFor([&] { return server.count(path) >= count; }) && (settle(), server.count(path) == count);
    }

    ScreenTestBed bed;
    test::ScriptedHttpServer server;
    // Points the API at the fixture's scripted server for the test's lifetime; tests that need a
    // fresh server per case override it with their own ApiTestScope.
    ApiTestScope api{ApiDeploymentSettings{server.baseUrl(), {}, {}, test::unusedLoopbackPort(), {}}};
};

// In every case no order request goes out, no poll is running and no timer is pending, even 20 s
// later.
TEST_F(BillingTest, NoOrderOrOneWithoutAnIdIsNeverAskedFor) {
    struct Case {
        const char *name;
        std::optional<QByteArray> stored;
        QString token;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt, u"token-of-ann"_s},
        {"blank id", R"({"orderId":"  ","status":"pending"})", u"token-of-ann"_s},
        {"no id", R"({"status":"pending"})", u"token-of-ann"_s},
        {"local test session", R"({"orderId":"ord_1","status":"pending"})", u"qa-sample"_s},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        if (row.stored) storeOrder(*row.stored);
        Session session = bed.session();
        // "qa-sample" is the local test session, which never asks the service.
        session.accessToken = row.token;
        BillingRig rig(bed, session);

        // Load and check are both run directly, so a missing request is not just a matter of
        // timing.
        test::await(rig.billing._loadPendingBillingOrder());
        test::await(rig.billing._checkPendingBillingOrder());
        bed.clock->advance(20s);
        settle();

        EXPECT_FALSE(rig.billing.billingPolling());
        EXPECT_EQ(server.count(kOrders), 0);
        EXPECT_EQ(bed.clock->pendingCount(), 0);
    }
}

TEST_F(BillingTest, AnOrderStillOpenIsRewrittenAndAskedForEveryEightSeconds) {
    struct Case {
        const char *name;
        ScriptedAnswer answer;
        Json storedAfter;
    };
    // The stored id holds a slash and an extra "from" field. Pending and unknown statuses replace
    // the record with the server's order, dropping "from"; a failing service leaves the stored
    // record as it was.
    const Json stored = Json::parse(R"({"orderId":"ord/1","status":"pending","from":"earlier run"})");
    const Case cases[] = {
        {"pending", ScriptedAnswer::json(200, R"({"order":{"orderId":"ord/1","status":"pending","amount":299}})"),
         Json::parse(R"({"orderId":"ord/1","status":"pending","amount":299})")},
        {"unknown status", ScriptedAnswer::json(200, R"({"order":{"orderId":"ord/1","status":"waiting_bank"}})"),
         Json::parse(R"({"orderId":"ord/1","status":"waiting_bank"})")},
        {"service failing", ScriptedAnswer::json(404, R"({"detail":"order not found"})"), stored},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // A fresh server per case, so request counts start at zero.
        test::ScriptedHttpServer service;
        ApiTestScope scope{ApiDeploymentSettings{service.baseUrl(), {}, {}, test::unusedLoopbackPort(), {}}};
        service.answer(kOrders, row.answer);
        storeOrder(QByteArray::fromStdString(stored.dump()));
        BillingRig rig(bed, bed.session());

        // A check has come back once the order was asked for (a failure may be retried).
        const auto checked = [&](int requests) {
            // A check counts as done once enough requests were made and no check is still running.
            return QTest::qWaitFor([&] { return service.count(kOrders) >= requests && !rig.billing.billingCheckRunning(); });
        };

        test::await(rig.billing._loadPendingBillingOrder());
        ASSERT_TRUE(checked(1));
        // The slash in the id is percent-encoded into the path.
        EXPECT_EQ(service.exchanges().first().path, "/api/v1/billing/orders/ord%2F1");
        EXPECT_EQ(storedOrder(), row.storedAfter);
        EXPECT_EQ(rig.billing.pendingOrder(), row.storedAfter);
        EXPECT_TRUE(rig.billing.billingPolling());

        const int first = service.count(kOrders);
        // At 7999 ms nothing is asked; one more millisecond brings the next request, so the
        // interval is exactly 8000 ms.
        bed.clock->advance(7999ms);
        QTest::qWait(100);
        EXPECT_EQ(service.count(kOrders), first);
        bed.clock->advance(1ms);
        EXPECT_TRUE(checked(first + 1));
        const int second = service.count(kOrders);
        bed.clock->advance(8s);
        EXPECT_TRUE(checked(second + 1));
        EXPECT_TRUE(rig.billing.billingPolling());
        // Disposing the context stops the poll before the next case builds its rig.
        rig.context.dispose();
    }
}

TEST_F(BillingTest, AFinalStatusClearsTheOrderAndOnlyAPaymentRereadsThePlan) {
    struct Case {
        const char *status;
        QList<QByteArray> requestsAfterTheOrder;
        QString planName;
    };
    const Case cases[] = {
        {"paid",
         {"/api/v1/subscription/me", "/api/v1/subscription/me", "/api/v1/catalog/tariffs", "/api/v1/subscription/quote"},
         u"Standard"_s},
        {"activated",
         {"/api/v1/subscription/me", "/api/v1/subscription/me", "/api/v1/catalog/tariffs", "/api/v1/subscription/quote"},
         u"Standard"_s},
        {"canceled", {}, u"Base"_s},
        {"expired", {}, u"Base"_s},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.status);
        test::ScriptedHttpServer service;
        ApiTestScope scope{ApiDeploymentSettings{service.baseUrl(), {}, {}, test::unusedLoopbackPort(), {}}};
        // The case's status is spliced into the order answer.
        service.answer(kOrders, ScriptedAnswer::json(200, R"({"order":{"orderId":"ord_1","status":")" + QByteArray(row.status) + R"("}})"));
        service.answer("/api/v1/subscription/me", ScriptedAnswer::json(200, kProfile));
        service.answer("/api/v1/catalog/tariffs", ScriptedAnswer::json(200, R"({"catalog":{"currency":"RUB"}})"));
        service.answer("/api/v1/subscription/quote", ScriptedAnswer::json(200, R"({"currency":"RUB","period":"month","total":428})"));
        storeOrder(R"({"orderId":"ord_1","status":"pending"})");
        BillingRig rig(bed, bed.session());

        test::await(rig.billing._loadPendingBillingOrder());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.billing.pendingOrder() && !rig.billing.billingCheckRunning(); }));
        // One order request plus whatever the status triggers; a payment rereads the profile
        // twice, then the catalogue and the quote.
        ASSERT_TRUE(QTest::qWaitFor([&] { return service.exchanges().size() == 1 + row.requestsAfterTheOrder.size(); }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.tariff.tariffBusy(); }));

        QList<QByteArray> after;
        // Skips the first exchange, the order request.
        for (const auto &exchange : service.exchanges().mid(1)) after << exchange.path;
        EXPECT_EQ(after, row.requestsAfterTheOrder);
        if (!after.isEmpty()) {
            EXPECT_TRUE(service.exchanges()[1].hasHeader("X-Vantrel-Platform")) << "the profile first";
            EXPECT_FALSE(service.exchanges()[2].hasHeader("X-Vantrel-Platform")) << "then the plan name";
            EXPECT_EQ(rig.tariff.selection().devices, 2);
            EXPECT_TRUE(rig.tariff.subscriptionActive());
            EXPECT_EQ(rig.tariff.tariffQuote(), Json::parse(R"({"currency":"RUB","period":"month","total":428})"));
        }
        // Only paid or activated sets the plan name from the profile; canceled and expired leave
        // the initial "Base".
        EXPECT_EQ(rig.planName, row.planName);
        EXPECT_FALSE(bed.exists(kOrderFile));
        EXPECT_EQ(rig.billing.pendingOrder(), std::nullopt);
        EXPECT_FALSE(rig.billing.billingPolling());
        // Twenty seconds covers more than two 8 s intervals, yet the single order request stays
        // the only one.
        bed.clock->advance(20s);
        settle();
        EXPECT_EQ(service.count(kOrders), 1) << "no poll after a final status";
    }
}

TEST_F(BillingTest, TheShellsEndStopsThePoll) {
    server.answer(kOrders, ScriptedAnswer::json(200, R"({"order":{"orderId":"ord_1","status":"pending"}})"));
    storeOrder(R"({"orderId":"ord_1","status":"pending"})");
    BillingRig rig(bed, bed.session());
    test::await(rig.billing._loadPendingBillingOrder());
    ASSERT_TRUE(waitForRequests(kOrders, 1));
    ASSERT_TRUE(rig.billing.billingPolling());

    // Disposal stops the poll at once and leaves no timer pending, yet keeps the stored order.
    rig.context.dispose();

    EXPECT_FALSE(rig.billing.billingPolling());
    EXPECT_EQ(bed.clock->pendingCount(), 0);
    bed.clock->advance(24s);
    settle();
    EXPECT_EQ(server.count(kOrders), 1);
    EXPECT_TRUE(storedOrder().has_value()) << "the order waits for the next run";
}

TEST_F(BillingTest, AnInvalidSessionInTheBackgroundIsOnlyNoted) {
    // Every subscription/me request answers 401 "Invalid token".
    server.answer("/api/v1/subscription/me", ScriptedAnswer::json(401, R"({"detail":"Invalid token"})"));
    BillingRig rig(bed, bed.session());

    // Both silent syncs meet the 401 and neither logs out; each writes one "invalid session
    // ignored" line naming its source.
    test::await(rig.billing._syncPlanSilently());
    test::await(rig.billing._syncTariffFromServerSilently());

    EXPECT_EQ(rig.deviceIdChecks, 1) << "the device has its identifier before the plan is asked for";
    EXPECT_EQ(rig.planName, u"Base"_s);
    EXPECT_EQ(rig.logouts, 0);
    const QStringList log = bed.clientLog();
    // The logged reason wraps the server error, with its status and body, inside the network error
    // text.
    const QString reason = u" reason=Ошибка сети: Ошибка сервера (401): {\"detail\":\"Invalid token\"}"_s;
    EXPECT_EQ(log.filter(u"invalid session ignored source=plan"_s + reason).size(), 1) << log.join(u'\n').toStdString();
    EXPECT_EQ(log.filter(u"invalid session ignored source=subscription_profile"_s + reason).size(), 1);
}

TEST_F(BillingTest, ATariffRefreshAsksForTheSelectionsPriceAndKeepsWhatFailed) {
    struct Case {
        const char *name;
        int catalogStatus;
        int quoteStatus;
        Json catalog;
        Json quote;
    };
    // The old answers are kept wherever the matching request fails; the catalogue failing does not
    // stop the quote request.
    const Json oldCatalog = Json::parse(R"({"old":true})");
    const Json oldQuote = Json::parse(R"({"total":100})");
    const Json newCatalog = Json::parse(R"({"new":true})");
    const Json newQuote = Json::parse(R"({"total":250,"items":[{"code":"pack_gb50"}]})");
    const Case cases[] = {
        {"both answer", 200, 200, newCatalog, newQuote},
        {"quote fails", 200, 404, newCatalog, oldQuote},
        {"catalogue fails", 404, 200, oldCatalog, oldQuote},
        {"both fail", 404, 404, oldCatalog, oldQuote},
    };
    // A selection restored from the preferences: the volume rounded half away from zero,
    // the applications sorted.
    Prefs prefs;
    prefs.trafficPack = u"gb50"_s;
    // 20.5 GB is sent as 21, and the app list is sent sorted, as the request body check below
    // shows.
    prefs.trafficGb = 20.5;
    prefs.devices = 3;
    prefs.optDedicatedIp = true;
    prefs.selectedApps = QStringList{u"youtube"_s, u"steam"_s, u"discord"_s};
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        test::ScriptedHttpServer service;
        ApiTestScope scope{ApiDeploymentSettings{service.baseUrl(), {}, {}, test::unusedLoopbackPort(), {}}};
        service.answer("/api/v1/catalog/tariffs", ScriptedAnswer::json(row.catalogStatus, R"({"catalog":{"new":true}})"));
        service.answer("/api/v1/subscription/quote", ScriptedAnswer::json(row.quoteStatus, QByteArray::fromStdString(newQuote.dump())));
        BillingRig rig(bed, bed.session());
        rig.tariff.applyPrefs(prefs);
        // Seeds the previous answers that a failed request must leave in place.
        rig.tariff.storeTariffAnswers(oldCatalog, oldQuote);

        test::await(rig.billing._refreshTariffServerState());

        EXPECT_EQ(rig.tariff.tariffCatalog(), row.catalog);
        EXPECT_EQ(rig.tariff.tariffQuote(), row.quote);
        EXPECT_FALSE(rig.tariff.tariffBusy());
        ASSERT_EQ(service.count("/api/v1/subscription/quote"), 1) << "also when the catalogue failed";
        // The quote body carries the restored selection: pack, rounded volume, sorted apps,
        // devices and dedicated IP.
        EXPECT_EQ(
            QString::fromUtf8(service.exchanges().last().body),
            uR"({"trafficPack":"gb50","trafficGb":21,"unlimitedApps":["discord","steam","youtube"],"devices":3,"dedicatedIp":true})"_s);
    }
}

// With the local test session no request is made and no device identifier is checked, and the
// tariff answers stored beforehand are cleared to nullopt.
TEST_F(BillingTest, TheLocalTestSessionAsksTheServiceNothing) {
    Session session = bed.session();
    session.accessToken = u"qa-sample"_s;
    BillingRig rig(bed, session);
    // Answers seeded so that clearing them is visible afterwards.
    rig.tariff.storeTariffAnswers(Json::object(), Json::parse(R"({"total":1})"));

    test::await(rig.billing._syncPlanSilently());
    test::await(rig.billing._syncTariffFromServerSilently());
    test::await(rig.billing._refreshTariffServerState());
    settle();

    EXPECT_EQ(server.exchanges().size(), 0);
    EXPECT_EQ(rig.tariff.tariffCatalog(), std::nullopt);
    EXPECT_EQ(rig.tariff.tariffQuote(), std::nullopt);
    EXPECT_EQ(rig.deviceIdChecks, 0);
}

}  // namespace
}  // namespace vantrel

// The plan against the real development service: the trial as the operator sets it, on the
// plan tab; the catalogue and the quote the shell keeps; an order left pending by an earlier
// run, moved by the operator, is picked up by the 8-second poll (the clock moved by the
// test) and changes the plan name without a restart; a cancelled order just ends; a
// disposed shell polls no more.

#include "app/core/root_shell_state.h"
#include "tests/integration/plans/dev_service.h"
#include "tests/support/gui_harness.h"
#include "tests/support/screen_test_bed.h"
#include "tests/support/scripted_process_runner.h"

#include <QDateTime>
#include <QTest>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::ScreenTestBed;

const QString kOrders = u"/api/v1/billing/orders/"_s;

class PlanSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.started()) << "vantrel-devapi did not start";
        const ApiResult<Session> signedUp = test::await(CorlixApi().registerAccount(email, u"secret-1"_s));
        ASSERT_TRUE(signedUp.ok) << signedUp.error.value_or(QString()).toStdString();
        session = *signedUp.data;
    }

    std::unique_ptr<RootShellState> startShell() {
        ShellInputs inputs;
        inputs.session = session;
        return std::make_unique<RootShellState>(std::move(inputs), bed.environment());
    }
    // An order made by the operator and stored as an earlier run would have left it.
    QString storePendingOrder() const {
        const Json created = service.op({u"order-create"_s, u"--email"_s, email, u"--plan"_s, u"standard"_s});
        EXPECT_TRUE(created.contains("order")) << created.dump();
        test::await(PendingBillingOrderStore().write(created.value("order", Json::object())));
        return jsonTextOf(created.value("order", Json::object()), "orderId").value_or(QString());
    }
    void moveOrder(const QString &orderId, const QString &status) const {
        const Json moved = service.op({u"order-status"_s, u"--order"_s, orderId, u"--status"_s, status});
        ASSERT_EQ(jsonTextOf(moved.value("order", Json::object()), "status"), status) << moved.dump();
    }
    // The shell's first look at the order has come back and the poll is waiting.
    bool firstCheckDone(RootShellState &shell) const {
        return QTest::qWaitFor(
            [&] { return service.served(kOrders) == 1 && !shell.billing().billingCheckRunning() && shell.billing().billingPolling(); });
    }

    ScreenTestBed bed;
    test::DevService service;
    test::ScriptedProcessRunner runner;  // the Windows tools of the start-up answer; no tunnel is touched
    QString email = u"plan-%1@example.com"_s.arg(QCoreApplication::applicationPid());
    Session session;
};

TEST_F(PlanSyncTest, TheTabShowsTheTrialAsTheServiceReportsIt) {
    struct Case {
        const char *name;
        QStringList operatorChange;  // arguments of the operator's "subscription" command
        QString status;
        QString expiry;
    };
    const QString trialEnd = QDateTime::currentDateTimeUtc().addDays(14).date().toString(u"dd.MM.yyyy"_s);
    const Case cases[] = {
        {"a new account's trial", {}, u"Trial активен"_s, u"Доступ до "_s + trialEnd},
        {"switched off by the operator", {u"--active"_s, u"false"_s}, u"Trial не активен"_s, u"Доступ до "_s + trialEnd},
        {"on again with a later end",
         {u"--active"_s, u"true"_s, u"--expires"_s, u"2031-01-02T03:04:05Z"_s},
         u"Trial активен"_s,
         u"Доступ до 02.01.2031"_s},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        if (!row.operatorChange.isEmpty()) {
            const Json changed = service.op(QStringList{u"subscription"_s, u"--email"_s, email} + row.operatorChange);
            ASSERT_TRUE(changed.is_object()) << changed.dump();
        }
        auto shell = startShell();
        test::GuiHarness gui;
        gui.show(u"TariffPage"_s, {{u"shell"_s, QVariant::fromValue(shell.get())}});

        EXPECT_TRUE(gui.waitFor([&] { return gui.text(u"tariffExpiry"_s) == row.expiry; }, 15000))
            << gui.text(u"tariffExpiry"_s).toStdString();
        EXPECT_EQ(gui.text(u"tariffStatus"_s), row.status);
        EXPECT_TRUE(gui.isShown(u"tariffExpiry"_s));
    }
}

TEST_F(PlanSyncTest, TheServicesCatalogueAndItsQuoteForTheSelectionAreKept) {
    auto shell = startShell();
    const TariffState &tariff = *shell->tariff();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tariff.tariffQuote().has_value() && !tariff.tariffBusy(); }, 15000));

    ASSERT_TRUE(tariff.tariffCatalog().has_value());
    EXPECT_EQ(tariff.tariffCatalog()->value("currency", ""), "RUB");
    EXPECT_EQ(tariff.tariffCatalog()->value("trafficPacks", Json::array()).size(), 6U);
    // The new account's selection, priced by the service: the 20 GB pack for one device.
    const Json &quote = *tariff.tariffQuote();
    EXPECT_EQ(quote.value("trafficPack", ""), "gb20");
    EXPECT_EQ(quote.value("trafficGb", 0), 20);
    EXPECT_EQ(quote.value("devices", 0), 1);
    EXPECT_EQ(quote.value("dedicatedIp", true), false);
    EXPECT_EQ(quote.value("total", 0), 199);
    EXPECT_EQ(service.served(u"/api/v1/subscription/quote"_s), 1) << "one quote at start, none for the selection's restoring";
}

TEST_F(PlanSyncTest, APaidOrderIsPickedUpByThePollAndChangesThePlanName) {
    const QString orderId = storePendingOrder();
    auto shell = startShell();
    ASSERT_TRUE(firstCheckDone(*shell));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell->planName() == u"Trial"_s; }));
    EXPECT_EQ(jsonTextOf(*shell->billing().pendingOrder(), "status"), u"pending"_s);

    moveOrder(orderId, u"paid"_s);
    bed.clock->advance(7s);
    QTest::qWait(200);
    EXPECT_EQ(service.served(kOrders), 1) << "not before 8 seconds";
    bed.clock->advance(1s);

    // Provisioning's bootstrap may name the new plan first: wait for the poll's own outcome.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shell->billing().pendingOrder(); }, 15000));
    EXPECT_EQ(shell->planName(), u"Standard"_s);
    EXPECT_FALSE(shell->billing().billingPolling());
    EXPECT_EQ(test::await(PendingBillingOrderStore().read()), std::nullopt);
    EXPECT_TRUE(shell->tariff()->subscriptionActive());
    bed.clock->advance(30s);
    QTest::qWait(200);
    EXPECT_EQ(service.served(kOrders), 2);
}

TEST_F(PlanSyncTest, ACancelledOrderEndsWithoutChangingThePlan) {
    const QString orderId = storePendingOrder();
    auto shell = startShell();
    ASSERT_TRUE(firstCheckDone(*shell));

    moveOrder(orderId, u"canceled"_s);
    bed.clock->advance(8s);

    EXPECT_TRUE(QTest::qWaitFor([&] { return !shell->billing().pendingOrder().has_value(); }, 15000));
    EXPECT_FALSE(shell->billing().billingPolling());
    EXPECT_EQ(test::await(PendingBillingOrderStore().read()), std::nullopt);
    EXPECT_EQ(shell->planName(), u"Trial"_s);
    EXPECT_EQ(service.served(u"/api/v1/subscription/me"_s), 2) << "only the two requests of the start";
}

TEST_F(PlanSyncTest, NeitherADisposedShellNorASignedOutOnePollsAgain) {
    struct Case {
        const char *name;
        std::function<void(RootShellState &)> end;
    };
    const Case cases[] = {
        {"disposed", [](RootShellState &shell) { shell.dispose(); }},
        {"signed out for an invalid session",
         [](RootShellState &shell) { test::await(shell.sessionInvalidation()._handleInvalidSession(u"401 invalid token"_s, u"test"_s)); }},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        storePendingOrder();
        const int before = service.served(kOrders);
        auto shell = startShell();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return service.served(kOrders) == before + 1 && !shell->billing().billingCheckRunning() && shell->billing().billingPolling();
        }));

        row.end(*shell);
        EXPECT_FALSE(shell->billing().billingPolling());
        bed.clock->advance(40s);
        QTest::qWait(300);

        EXPECT_EQ(service.served(kOrders), before + 1);
        EXPECT_TRUE(test::await(PendingBillingOrderStore().read()).has_value()) << "the order waits for the next run";
    }
}

}  // namespace
}  // namespace vantrel

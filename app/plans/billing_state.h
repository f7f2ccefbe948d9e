#pragma once
// Keeps the user's plan in step with the service: the plan name and the subscription
// profile at start, the tariff catalogue and a quote for the current selection, and a
// payment order left pending by an earlier run, polled every 8 seconds until the service
// calls it paid, activated, cancelled or expired. Everything here is silent: failures keep
// the previous values, an invalid session is only noted ("plan", "subscription_profile").
// Nothing is asked of the service in the local test session.

#include "app/account/session_invalidation.h"
#include "app/plans/tariff_state.h"
#include "app/shell/shell_context.h"
#include "app/shell/shell_timer.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

namespace vantrel {

class BillingState : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kBillingPollInterval{8};

    struct Links {
        std::function<void(const QString &)> setPlanName;
        // Makes sure the device has its identifier before the plan is asked for.
        std::function<QCoro::Task<std::optional<QString>>()> ensureDeviceId;
    };

    BillingState(ShellContext &context, TariffState &tariff, SessionInvalidation &invalidation, Links links, QObject *parent = nullptr);

    const std::optional<Json> &pendingOrder() const { return _pendingOrder; }
    bool billingPolling() const { return _billingPollTimer.active(); }
    bool billingCheckRunning() const { return _billingCheckRunning; }

    QCoro::Task<> _syncPlanSilently();
    QCoro::Task<> _syncTariffFromServerSilently();
    QCoro::Task<> _loadPendingBillingOrder();
    // Passes on what the requests throw, after clearing the busy flag.
    QCoro::Task<> _refreshTariffServerState();

    void _startPendingBillingPolling();
    void _stopPendingBillingPolling();
    QCoro::Task<> _checkPendingBillingOrder();

private:
    // The data of a successful answer; none after a failure, which is only noted in the log
    // when it shows an invalid session (under `source`).
    template <typename T>
    QCoro::Task<std::optional<T>> _askSilently(QCoro::Task<ApiResult<T>> request, QString source);
    void _armBillingPoll();
    void _onBillingPollTick();
    QCoro::Task<> _settleOrder(BillingOrderState state);
    bool _offline() const { return _context.session.isQaSample(); }

    ShellContext &_context;
    TariffState &_tariff;
    SessionInvalidation &_invalidation;
    Links _links;
    std::optional<Json> _pendingOrder;
    ShellTimer _billingPollTimer;
    bool _billingCheckRunning = false;
};

}  // namespace vantrel

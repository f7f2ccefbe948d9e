// A payment order left pending by an earlier run: restored from its store, polled every
// 8 seconds, and settled once the service gives it a final status.

#include "app/plans/billing_state.h"

#include <QPointer>

namespace vantrel {

using namespace Qt::StringLiterals;

// The store and a QPointer are taken before the await. After it the object may be gone, so `self`
// is checked before `this` is touched. Once an order is found, one check runs at once instead of
// waiting for the first tick.
QCoro::Task<> BillingState::_loadPendingBillingOrder() {
    QPointer<BillingState> self(this);
    const PendingBillingOrderStore store = _context.billingOrderStore;
    const std::optional<Json> order = co_await store.read();
    if (!self || !_context.alive() || !order) co_return;
    _pendingOrder = order;
    _startPendingBillingPolling();
    startDetached(u"_checkPendingBillingOrder"_s, _checkPendingBillingOrder());
}

void BillingState::_startPendingBillingPolling() {
    // The test session never polls. A running timer means polling is already on, so a second start
    // does not restart the interval.
    if (_offline() || _billingPollTimer.active()) return;
    _armBillingPoll();
}

void BillingState::_stopPendingBillingPolling() {
    _billingPollTimer.cancel();
    // Clearing the flag keeps a later check from being blocked by a request abandoned mid-way.
    _billingCheckRunning = false;
}

void BillingState::_armBillingPoll() {
    _billingPollTimer.start(kBillingPollInterval, [this] { _onBillingPollTick(); });
}

void BillingState::_onBillingPollTick() {
    // Polling ends once the context is gone or the order has been settled and dropped.
    if (!_context.alive() || !_pendingOrder) {
        _stopPendingBillingPolling();
        return;
    }
    // Re-armed before the check starts, so the next tick does not wait for a slow request.
    _armBillingPoll();
    startDetached(u"_checkPendingBillingOrder"_s, _checkPendingBillingOrder());
}

QCoro::Task<> BillingState::_checkPendingBillingOrder() {
    // The flag keeps checks from overlapping: a tick that comes while a request is in flight does
    // nothing.
    if (_offline() || _billingCheckRunning) co_return;
    QPointer<BillingState> self(this);
    std::optional<Json> order = _pendingOrder;
    if (!order) {
        const PendingBillingOrderStore store = _context.billingOrderStore;
        order = co_await store.read();
        if (!self) co_return;
    }
    const QString orderId = order ? billingOrderId(*order) : QString();
    // An order without an identifier cannot be asked about, so polling stops.
    if (orderId.isEmpty()) {
        _stopPendingBillingPolling();
        co_return;
    }
    _billingCheckRunning = true;
    const CorlixApi api = _context.api;
    const ApiResult<Json> answer = co_await api.fetchBillingOrder(_context.session.accessToken, orderId);
    if (!self) co_return;
    // A failed request leaves the order pending for the next tick.
    Caught<void> settled;
    if (_context.alive() && answer.ok) {
        settled = co_await catching(_settleOrder(BillingOrderState::fromJson(*answer.data)));
        if (!self) co_return;
    }
    // The flag is cleared before any error thrown by settling is passed on.
    _billingCheckRunning = false;
    if (!settled) std::rethrow_exception(settled.error);
}

QCoro::Task<> BillingState::_settleOrder(BillingOrderState state) {
    QPointer<BillingState> self(this);
    const PendingBillingOrderStore store = _context.billingOrderStore;
    // Still pending: the answer's order replaces the one in memory and in the store, and polling
    // goes on.
    if (state.outcome == BillingOrderState::Outcome::pending) {
        _pendingOrder = state.order;
        co_await store.write(state.order);
        co_return;
    }
    // Confirmed or ended: the store is cleared first, then polling stops and the order is dropped.
    co_await store.clear();
    if (!self) co_return;
    _stopPendingBillingPolling();
    _pendingOrder.reset();
    if (state.outcome != BillingOrderState::Outcome::confirmed) co_return;
    // The payment changed the plan: read it again, in this order.
    co_await catching(_syncTariffFromServerSilently());
    if (!self) co_return;
    co_await catching(_syncPlanSilently());
    if (!self) co_return;
    co_await catching(_refreshTariffServerState());
}

}  // namespace vantrel

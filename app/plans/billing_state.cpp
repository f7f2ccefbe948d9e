// The plan's sync with the service: plan name, subscription profile, tariff catalogue and
// quote. The pending-order polling is in billing_orders.cpp.

#include "app/plans/billing_state.h"

#include <QPointer>

namespace vantrel {

using namespace Qt::StringLiterals;

// The context, tariff and invalidation objects are held by reference and must outlive this object.
BillingState::BillingState(ShellContext &context, TariffState &tariff, SessionInvalidation &invalidation, Links links, QObject *parent)
    : QObject(parent)
    , _context(context)
    , _tariff(tariff)
    , _invalidation(invalidation)
    , _links(std::move(links))
    , _billingPollTimer(context) {}

template <typename T>
QCoro::Task<std::optional<T>> BillingState::_askSilently(QCoro::Task<ApiResult<T>> request, QString source) {
    QPointer<BillingState> self(this);
    // If the object was destroyed while waiting, none is returned without reporting. An error
    // answer goes to the invalidation handler under `source`, which is awaited before none is
    // returned.
    const ApiResult<T> answer = co_await std::move(request);
    if (!self) co_return std::nullopt;
    if (!answer.ok) {
        co_await _invalidation.reactToApiError(answer.error, source, false);
        co_return std::nullopt;
    }
    co_return answer.data;
}

QCoro::Task<> BillingState::_syncPlanSilently() {
    if (_offline()) co_return;
    QPointer<BillingState> self(this);
    const auto ensureDeviceId = _links.ensureDeviceId;
    // The function is copied before the await. Only a thrown error stops the sync; an empty
    // identifier still lets the plan be asked for.
    const Caught<std::optional<QString>> ensured = co_await catching(ensureDeviceId());
    if (!self || !ensured) co_return;
    const CorlixApi api = _context.api;
    const std::optional<QString> planName = co_await _askSilently(api.fetchPlanName(_context.session.accessToken), u"plan"_s);
    if (!self || !planName) co_return;
    // The name is applied only while the context is alive.
    if (_context.alive()) _links.setPlanName(*planName);
}

QCoro::Task<> BillingState::_syncTariffFromServerSilently() {
    if (_offline()) co_return;
    QPointer<BillingState> self(this);
    const CorlixApi api = _context.api;
    const std::optional<Json> answer =
        co_await _askSilently(api.fetchSubscriptionProfile(_context.session.accessToken), u"subscription_profile"_s);
    if (!self || !answer) co_return;
    // A profile whose selection holds a malformed number yields none, and nothing of it is
    // applied.
    const std::optional<SubscriptionProfile> profile = SubscriptionProfile::fromJson(*answer);
    if (!profile || !_context.alive()) co_return;
    // The selection is applied first, then the plan name if it is not blank, then the subscription
    // state, which signals only on a change.
    if (profile->selection) _tariff._applyTariffSelectionFromServer(*profile->selection);
    if (!profile->planName.isEmpty()) _links.setPlanName(profile->planName);
    _tariff._applySubscriptionUiState(profile->subscription);
}

QCoro::Task<> BillingState::_refreshTariffServerState() {
    if (_offline()) {
        // In the test session old answers are cleared rather than kept.
        _tariff.clearTariffAnswers();
        co_return;
    }
    QPointer<BillingState> self(this);
    _tariff.setTariffBusy(true);
    const CorlixApi api = _context.api;
    // Catching keeps a thrown catalogue request from skipping the quote and the busy reset.
    const Caught<ApiResult<Json>> catalog = co_await catching(api.fetchTariffCatalog());
    if (!self) co_return;
    // The quote is asked for the selection as it is once the catalogue has answered.
    const TariffQuoteRequest request = _tariff.selection().quoteRequest();
    const Caught<ApiResult<Json>> quote = co_await catching(api.quoteTariff(request));
    if (!self || !_context.alive()) co_return;
    // Without a catalogue the previous answers stay; a failed quote keeps the previous one.
    if (catalog && catalog.value->ok) {
        std::optional<Json> quoteData = quote && quote.value->ok ? quote.value->data : std::nullopt;
        _tariff.storeTariffAnswers(*catalog.value->data, std::move(quoteData));
    }
    _tariff.setTariffBusy(false);
    // The catalogue's error is passed on first, so when both requests threw, only that one
    // surfaces.
    if (!catalog) std::rethrow_exception(catalog.error);
    if (!quote) std::rethrow_exception(quote.error);
}

}  // namespace vantrel

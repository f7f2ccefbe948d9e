// One request over every base and route: the development relay first when the primary is
// out of reach, then the race winner, then the bases in retry order, each on the direct
// route and, with a single base, the system route as well.

#include "app/api/api_errors.h"
#include "app/api/api_http_client.h"
#include "app/api/api_transport.h"
#include "app/foundation/operation.h"

#include <array>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

// A fresh client per attempt, closed forcefully whatever happened.
QCoro::Task<Caught<QString>> runAttempt(const HttpAttempt &attempt, ApiRoute route, QString base) {
    ApiHttpClient client(route);
    const Caught<QString> outcome = co_await catching(attempt(client, route == ApiRoute::Direct, base));
    client.closeForcefully();
    co_return outcome;
}

QStringList candidatesFrom(const std::optional<QString> &quick, const QStringList &ordered) {
    QStringList candidates;
    if (quick) candidates << *quick;
    for (const QString &base : ordered) {
        if (!candidates.contains(base)) candidates << base;
    }
    return candidates;
}

constexpr std::array kRoutes{ApiRoute::Direct, ApiRoute::System};

QString relayBase(const QUrl &relay) {
    return relay.toString();
}

}  // namespace

bool CorlixApi::Transport::_isRetriableNetworkError(const std::exception_ptr &error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const VantrelHttpStatusException &status) {
        return status.statusCode() == 408 || status.statusCode() >= 500;
    } catch (const ApiNetworkError &network) {
        using Kind = ApiNetworkError::Kind;
        return network.kind() == Kind::Socket || network.kind() == Kind::Timeout || network.kind() == Kind::Protocol;
    } catch (...) {}
    return false;
}

QCoro::Task<QString> CorlixApi::Transport::_withHttpRetry(HttpAttempt attempt, std::optional<QString> preferredBaseUrl) {
    const std::optional<QString> preferred = _normalizeApiBaseUrl(preferredBaseUrl);
    std::exception_ptr lastError;

    const std::optional<QUrl> preferredRelay = co_await _preferredRelayUriIfNeeded();
    if (preferredRelay) {
        co_await _authLog(u"HTTP preferred WSL relay base="_s + relayBase(*preferredRelay));
        const Caught<QString> outcome = co_await runAttempt(attempt, ApiRoute::System, relayBase(*preferredRelay));
        if (outcome.value) co_return *outcome.value;
        lastError = outcome.error;
    }

    const QStringList ordered = _orderedApiBaseUrlsForRetry(preferred);
    std::optional<QString> quick;
    if (!preferred) quick = co_await _quickHealthyApiBaseUrl(ordered);
    const bool severalBases = _apiBaseUrls().size() > 1;

    for (const QString &base : candidatesFrom(quick, ordered)) {
        for (const ApiRoute route : kRoutes) {
            const Caught<QString> outcome = co_await runAttempt(attempt, route, base);
            if (outcome.value) {
                _markApiBaseSuccess(base);
                co_return *outcome.value;
            }
            lastError = outcome.error;
            if (!_isRetriableNetworkError(lastError)) {
                if (preferred) std::rethrow_exception(lastError);
                break;  // a definite answer from this base: try the next one
            }
            if (severalBases) _markApiBaseFailure(base);
            co_await _authLog(u"HTTP retry candidate failed base="_s + base + u" route="_s + apiRouteName(route) + u" error="_s +
                              errorText(lastError));
            // With several bases another base beats the other route of a failing one.
            if (severalBases) break;
        }
    }

    if (lastError && _isRetriableNetworkError(lastError)) {
        const std::optional<QUrl> finalRelay = co_await _ensureWslRelayUri();
        if (finalRelay) {
            co_await _authLog(u"HTTP retry via WSL relay base="_s + relayBase(*finalRelay));
            const Caught<QString> outcome = co_await runAttempt(attempt, ApiRoute::System, relayBase(*finalRelay));
            if (outcome.value) co_return *outcome.value;
            std::rethrow_exception(outcome.error);
        }
    }
    if (lastError) std::rethrow_exception(lastError);
    throw std::runtime_error("Unknown HTTP retry failure");
}

}  // namespace vantrel

// The quick health race: when no base is preferred, every base that is not cooling down is
// asked for /healthz at once, and the first to answer 2xx is tried first. A dead primary
// then costs at most the race, not a full connection time-out.

#include "app/api/api_http_client.h"
#include "app/api/api_transport.h"
#include "app/foundation/async_event.h"
#include "app/foundation/operation.h"

namespace vantrel {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr auto kProbeConnectionTimeout = 1200ms;
constexpr auto kProbeHeadTimeout = 1600ms;
constexpr auto kProbeBodyTimeout = 500ms;
constexpr auto kRaceTimeout = 1800ms;

struct HealthRace {
    std::shared_ptr<AsyncEvent> done = AsyncEvent::create();
    std::optional<QString> winner;
    qsizetype pending = 0;
};

ApiHttpRequest healthRequest(const QString &base) {
    ApiHttpRequest request;
    request.url = CorlixApi::Transport::_uFor(base, u"/healthz"_s);
    request.headTimeout = kProbeHeadTimeout;
    request.bodyTimeout = kProbeBodyTimeout;
    request.decodeBody = false;
    return request;
}

// Runs on after the race is decided; it only closes its client then.
QCoro::Task<> probe(std::shared_ptr<HealthRace> race, QString base) {
    ApiHttpClient client(ApiRoute::Direct, kProbeConnectionTimeout);
    try {
        const ApiHttpResponse response = co_await client.send(healthRequest(base));
        if (response.statusCode >= 200 && response.statusCode < 300 && !race->done->isSet()) {
            race->winner = base;
            race->done->set();
        }
    } catch (...) {}
    client.closeForcefully();
    if (--race->pending == 0) race->done->set();
}

}  // namespace

QCoro::Task<std::optional<QString>> CorlixApi::Transport::_quickHealthyApiBaseUrl(QStringList ordered) {
    QStringList live;
    for (const QString &base : ordered) {
        if (!_isApiBaseCoolingDown(base)) live << base;
    }
    if (live.size() < 2) co_return std::nullopt;

    auto race = std::make_shared<HealthRace>();
    race->pending = live.size();
    for (const QString &base : live) startDetached(u"api health probe"_s, probe(race, base));
    co_await race->done->wait(kRaceTimeout);
    const std::optional<QString> winner = race->winner;
    co_return winner;
}

}  // namespace vantrel

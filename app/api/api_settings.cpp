/*
 * Resolves the transport's deployment values and its clock, either from the build or from the
 * innermost live ApiTestScope. current() and apiNow() both read the one static Knobs record, and
 * an override there wins over the built-in value. A scope swaps that record in and out around its
 * lifetime. It also parks the transport memory and the relay processes of the enclosing scope.
 */
#include "app/api/api_settings.h"

#include "app/api/api_deployment.h"
#include "app/api/api_transport.h"
#include "app/api/api_transport_state.h"
#include "platform/windows_env.h"

#include <QDateTime>

namespace vantrel {

ApiDeploymentSettings ApiDeploymentSettings::builtIn() {
    return {QString::fromUtf8(VANTREL_API_BASE_URL), QString::fromUtf8(VANTREL_API_FALLBACK_BASE_URLS),
            QString::fromUtf8(VANTREL_DEV_BACKEND_ADDRESS), 18000,
            presentEnvironmentValue("VANTREL_EXTRA_CA_FILE").value_or(QString::fromUtf8(VANTREL_EXTRA_CA_FILE))};
}

const ApiDeploymentSettings &ApiDeploymentSettings::current() {
    // Built once, on the first call, so the VANTREL_EXTRA_CA_FILE environment variable is read
    // only then; later changes to the environment are not seen.
    static const ApiDeploymentSettings built = builtIn();
    const auto &overridden = ApiTestScope::knobs().settings;
    return overridden ? *overridden : built;
}

qint64 apiNow() {
    const ApiClock &clock = ApiTestScope::knobs().clock;
    // An empty std::function means no test clock is set, so the wall clock is used.
    return clock ? clock() : QDateTime::currentMSecsSinceEpoch();
}

ApiTestScope::Knobs &ApiTestScope::knobs() {
    static Knobs current;
    return current;
}

// The new knobs take effect in the member initializers, before the body runs. The enclosing
// scope's relay list is set aside so that this scope's destructor ends only the relays started
// within it.
ApiTestScope::ApiTestScope(std::optional<ApiDeploymentSettings> settings, ApiClock clock)
    : _previous(std::exchange(knobs(), Knobs{std::move(settings), std::move(clock)}))
    , _outerRelays(std::exchange(apiTransportState().wslRelayProcesses, {})) {
    CorlixApi::Transport::_resetTransportState();
}

ApiTestScope::~ApiTestScope() {
    // Order matters: this scope's relays are ended while the list still holds only them. The outer
    // relays are put back only afterwards, so they survive until their own scope ends.
    CorlixApi::Transport::_endWslRelays();
    CorlixApi::Transport::_resetTransportState();
    apiTransportState().wslRelayProcesses = std::move(_outerRelays);
    knobs() = std::move(_previous);
}

}  // namespace vantrel

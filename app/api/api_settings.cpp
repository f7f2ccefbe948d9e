#include "app/api/api_settings.h"

#include "app/api/api_deployment.h"
#include "platform/windows_env.h"

#include <QDateTime>

namespace vantrel {
namespace {

const ApiDeploymentSettings *overridden = nullptr;
ApiClock clockOverride;

}  // namespace

ApiDeploymentSettings ApiDeploymentSettings::builtIn() {
    return {QStringLiteral(VANTREL_API_BASE_URL), QStringLiteral(VANTREL_API_FALLBACK_BASE_URLS),
            QStringLiteral(VANTREL_DEV_BACKEND_ADDRESS), 18000,
            presentEnvironmentValue("VANTREL_EXTRA_CA_FILE").value_or(QStringLiteral(VANTREL_EXTRA_CA_FILE))};
}

const ApiDeploymentSettings &ApiDeploymentSettings::current() {
    static const ApiDeploymentSettings built = builtIn();
    return overridden ? *overridden : built;
}

ApiSettingsOverride::ApiSettingsOverride(ApiDeploymentSettings settings) : _previous(overridden), _settings(std::move(settings)) {
    overridden = &_settings;
}

ApiSettingsOverride::~ApiSettingsOverride() {
    overridden = _previous;
}

qint64 apiNow() {
    return clockOverride ? clockOverride() : QDateTime::currentMSecsSinceEpoch();
}

void setApiClock(ApiClock clock) {
    clockOverride = std::move(clock);
}

}  // namespace vantrel

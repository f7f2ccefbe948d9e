#pragma once
// The deployment values of the API transport (built in, chosen by the service operator) and
// the clock of the cool-down. Tests hand in their own bases and clock.

#include <QString>

#include <functional>

namespace vantrel {

struct ApiDeploymentSettings {
    QString primaryBaseUrl;
    QString fallbackBaseUrls;   // comma-separated
    QString devBackendAddress;  // IPv4 literal: a primary on this host may need the WSL relay
    quint16 relayPort = 18000;
    // PEM file of a certificate authority trusted besides the system's (the development
    // stack's); empty for none. Verification stays on either way.
    QString extraCaFile;

    // The values compiled into this build; VANTREL_EXTRA_CA_FILE in the environment names
    // the extra authority instead of the compiled one (each development stack makes its own).
    static ApiDeploymentSettings builtIn();
    static const ApiDeploymentSettings &current();
};

// Replaces the current values; the built-in ones come back when the guard goes away.
class ApiSettingsOverride {
public:
    explicit ApiSettingsOverride(ApiDeploymentSettings settings);
    ~ApiSettingsOverride();
    ApiSettingsOverride(const ApiSettingsOverride &) = delete;
    ApiSettingsOverride &operator=(const ApiSettingsOverride &) = delete;

private:
    const ApiDeploymentSettings *_previous;
    ApiDeploymentSettings _settings;
};

// Milliseconds since the epoch; the cool-down of a base is measured with it.
using ApiClock = std::function<qint64()>;
qint64 apiNow();
// Tests move time forward without waiting; an empty clock restores the real one.
void setApiClock(ApiClock clock);

}  // namespace vantrel

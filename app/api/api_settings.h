#pragma once
// The deployment values of the API transport (built in, chosen by the service operator) and
// the clock of the cool-down. Tests hand in their own bases and clock through ApiTestScope.

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QProcess;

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

// Milliseconds since the epoch; the cool-down of a base is measured with it.
using ApiClock = std::function<qint64()>;
qint64 apiNow();

// Tests only: every knob of the API transport in one place. While a scope lives, the
// transport has `settings` (the built-in values when none) and `clock` (the real clock
// when empty), and its memory starts empty as in a fresh process. When the scope goes, the
// development relays started within it are ended, the memory is emptied again and the
// knobs are as before it, so scopes nest.
class ApiTestScope {
public:
    explicit ApiTestScope(std::optional<ApiDeploymentSettings> settings = std::nullopt, ApiClock clock = {});
    ~ApiTestScope();
    ApiTestScope(const ApiTestScope &) = delete;
    ApiTestScope &operator=(const ApiTestScope &) = delete;

private:
    struct Knobs {
        std::optional<ApiDeploymentSettings> settings;
        ApiClock clock;
    };
    static Knobs &knobs();
    friend struct ApiDeploymentSettings;
    friend qint64 apiNow();

    Knobs _previous;
    // Relays of the enclosing scope, ended when that scope goes.
    QList<QPointer<QProcess>> _outerRelays;
};

}  // namespace vantrel

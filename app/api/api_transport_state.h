#pragma once
// The process-wide memory of the API transport. It lives in memory only and starts empty
// with every process.

#include <QHash>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace vantrel {

class AsyncEvent;

// A relay start in progress; callers that arrive meanwhile wait for the same outcome.
struct WslRelayStart {
    std::shared_ptr<AsyncEvent> done;
    std::optional<QUrl> outcome;
};

struct ApiTransportState {
    QHash<QString, qint64> apiBaseCooldownUntil;  // base -> milliseconds since the epoch
    QHash<QString, QString> sessionApiBaseByAccessToken;
    std::optional<QString> lastGoodApiBaseUrl;
    std::optional<QString> challengeApiBaseUrl;
    std::optional<QUrl> wslRelayUri;
    std::shared_ptr<WslRelayStart> wslRelayStart;
    // Every relay process started; the application leaves them running, a test scope ends
    // the ones started within it.
    QList<QPointer<QProcess>> wslRelayProcesses;
};

ApiTransportState &apiTransportState();

}  // namespace vantrel

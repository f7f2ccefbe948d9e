#pragma once
// Internal to app/api (and its tests): the process-wide transport of CorlixApi that every
// endpoint is built on. Base URLs and their order, the cool-down, the health race, the
// routes and retries, the JSON request and the session post, the TCP checks, the
// authentication log and the development relay. The state behind it is in
// api_transport_state.h; tests set it up with ApiTestScope (api_settings.h).

#include "app/api/corlix_api.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>

namespace vantrel {

class ApiHttpClient;

// One request of an attempt: receives the attempt's client, whether it is the direct route,
// and the base URL; answers the response body text or throws.
using HttpAttempt = std::function<QCoro::Task<QString>(ApiHttpClient &client, bool direct, QString base)>;

struct JsonRequestOptions {
    std::optional<QString> bearerToken;
    std::optional<Json> payload;
    std::function<void(const QString &base)> onSuccessBaseUrl;
};

struct CorlixApi::Transport {
    static QStringList _apiBaseUrls();
    static QString _primaryBaseUrl();
    static std::optional<QString> _normalizeApiBaseUrl(const std::optional<QString> &text);
    static QStringList _orderedApiBaseUrlsForRetry(const std::optional<QString> &preferredBaseUrl = std::nullopt);
    static bool _isApiBaseCoolingDown(const QString &base);
    static void _markApiBaseFailure(const QString &base);
    static void _markApiBaseSuccess(const QString &base);
    static std::optional<QString> _preferredApiBaseUrlForBearer(const std::optional<QString> &token);
    static std::optional<QString> _challengeApiBaseUrl();
    static void _setChallengeApiBaseUrl(std::optional<QString> base);
    static std::optional<QString> _lastGoodApiBaseUrl();

    static QCoro::Task<std::optional<QString>> _quickHealthyApiBaseUrl(QStringList ordered);
    static QCoro::Task<QString> _withHttpRetry(HttpAttempt attempt, std::optional<QString> preferredBaseUrl = std::nullopt);
    static QCoro::Task<ApiResult<Json>> _jsonRequest(QString method, QString path, JsonRequestOptions options = {});
    static QCoro::Task<ApiResult<Session>> _postSession(QString path, Json body, std::optional<QString> preferredBaseUrl);
    static bool _isRetriableNetworkError(const std::exception_ptr &error);
    static QUrl _uFor(const QString &base, const QString &path);

    static QCoro::Task<QString> _tcpPreflight(QString path);
    static QCoro::Task<> _authLog(QString message);

    // Development relay through the Windows Subsystem for Linux.
    static bool _isWindowsDevBackend();
    static QCoro::Task<bool> _canReachPrimaryTcp();
    static QCoro::Task<bool> _canReachLocalRelay(quint16 port);
    static QCoro::Task<std::optional<QUrl>> _preferredRelayUriIfNeeded();
    static QCoro::Task<std::optional<QUrl>> _ensureWslRelayUri();
    static QCoro::Task<std::optional<QUrl>> _startWslRelay(QUrl primary, QUrl relay);
    // The relay program, as written to the temporary directory.
    static QByteArray _wslRelayScript();
    // Tests only: ends the relay processes started under the present transport memory and
    // waits for them, so none outlives its test.
    static void _endWslRelays();

    // Empties every piece of process-wide transport memory, as in a fresh process.
    static void _resetTransportState();
};

}  // namespace vantrel

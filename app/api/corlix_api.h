#pragma once
// CorlixApi: the client of the service's HTTPS API. The transport (base URLs and their
// order, cool-down, health race, routes, retries, session base memory, the authentication
// log and the development relay) is process-wide; the endpoint operations build on it and
// never throw: each answers an ApiResult with a Russian message on failure.

#include "app/api/api_result.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>

namespace vantrel {

class ApiHttpClient;
struct Session;
struct VantrelUpdateManifest;
struct WireGuardConfigResponse;

inline constexpr char kVantrelAppVersion[] = "0.2.39-windows-clean-server-ui";
inline constexpr char kVantrelPlatform[] = "windows";

// Trimmed, without trailing "/".
QString vantrelNormalizeBaseUrl(const QString &text);
// The primary base URL, then the valid fallbacks, without repeats.
QStringList vantrelApiBaseUrls();
// "preview" for preview builds, else "stable".
QString vantrelUpdateChannel();

// One request of an attempt: receives the attempt's client, whether it is the direct route,
// and the base URL; answers the response body text or throws.
using HttpAttempt = std::function<QCoro::Task<QString>(ApiHttpClient &client, bool direct, QString base)>;

struct JsonRequestOptions {
    std::optional<QString> bearerToken;
    std::optional<Json> payload;
    std::function<void(const QString &base)> onSuccessBaseUrl;
};

struct VerifyAuthChallengeRequest {
    QString code;
    QString deviceName;
    std::optional<QString> deviceUid;
    std::optional<QString> email;
    QString method = QStringLiteral("email_code");
    std::optional<QString> phone;
};

struct ClientRouteEvent {
    QString accessToken;
    std::optional<Json> details;
    QString deviceUid;
    std::optional<QString> errorCode;
    std::optional<qint64> latencyMs;
    std::optional<QString> message;
    bool ok = false;
    QString protocol;
    QString serverId;
    QString stage;
    QString transport;
};

struct TariffQuoteRequest {
    QString trafficPack;
    qint64 trafficGb = 0;
    QStringList unlimitedApps;
    qint64 devices = 1;
    bool dedicatedIp = false;
};

class CorlixApi {
public:
    // Sign-in and account.
    QCoro::Task<ApiResult<Session>> login(QString email, QString password) const;
    // "register" is a keyword of the language.
    QCoro::Task<ApiResult<Session>> registerAccount(QString email, QString password) const;
    QCoro::Task<ApiResult<Json>> startAuthChallenge(QString email) const;
    QCoro::Task<ApiResult<Session>> verifyAuthChallenge(VerifyAuthChallengeRequest request) const;
    QCoro::Task<ApiResult<Json>> startPhoneConfirmation(QString accessToken, QString phone) const;
    QCoro::Task<ApiResult<Json>> verifyPhoneConfirmation(QString accessToken, QString code, QString phone) const;
    QCoro::Task<ApiResult<Json>> fetchPhoneStatus(QString accessToken) const;
    QCoro::Task<ApiResult<Json>> fetchEmailStatus(QString accessToken) const;

    // Client and catalogue.
    QCoro::Task<ApiResult<Json>> fetchServerCatalog() const;
    QCoro::Task<ApiResult<Json>> bootstrapClient(QString accessToken, QString deviceUid, QString deviceName) const;
    QCoro::Task<ApiResult<WireGuardConfigResponse>> fetchWireGuardConfig(QString accessToken, QString deviceUid,
                                                                         std::optional<QString> serverId) const;
    QCoro::Task<ApiResult<Json>> postClientRouteEvent(ClientRouteEvent event) const;
    QCoro::Task<ApiResult<VantrelUpdateManifest>> fetchUpdateManifest(QString channel, std::optional<QString> clientId) const;
    QCoro::Task<ApiResult<Json>> sendSupportReport(QString accessToken, std::optional<QString> deviceUid, QString report,
                                                   QString summary) const;

    // Plans and billing.
    QCoro::Task<ApiResult<Json>> fetchTariffCatalog() const;
    QCoro::Task<ApiResult<Json>> quoteTariff(TariffQuoteRequest request) const;
    QCoro::Task<ApiResult<QString>> fetchPlanName(QString accessToken) const;
    QCoro::Task<ApiResult<Json>> fetchSubscriptionProfile(QString accessToken) const;
    QCoro::Task<ApiResult<Json>> fetchBillingOrder(QString accessToken, QString orderId) const;

    // Session base memory.
    static void rememberSession(const Session &session);
    static void forgetAllSessions();

    // Transport core. Named like private members; public so the endpoints' files and the
    // tests reach them.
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

    // Empties every piece of process-wide transport state (tests start from scratch).
    static void _resetTransportState();
};

}  // namespace vantrel

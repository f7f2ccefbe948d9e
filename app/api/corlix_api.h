#pragma once
// CorlixApi: the client of the service's HTTPS API. The transport (base URLs and their
// order, cool-down, health race, routes, retries, session base memory, the authentication
// log and the development relay) is process-wide and internal to app/api; the endpoint
// operations build on it and never throw: each answers an ApiResult with a Russian message
// on failure.

#include "app/api/api_result.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

using namespace Qt::StringLiterals;

struct Session;
struct VantrelUpdateManifest;
struct WireGuardConfigResponse;

// Trimmed, without trailing "/".
QString vantrelNormalizeBaseUrl(const QString &text);
// The primary base URL, then the valid fallbacks, without repeats.
QStringList vantrelApiBaseUrls();
// "preview" for preview builds, else "stable".
QString vantrelUpdateChannel();

struct VerifyAuthChallengeRequest {
    QString code;
    QString deviceName;
    std::optional<QString> deviceUid;
    std::optional<QString> email;
    QString method = u"email_code"_s;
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

    bool operator==(const TariffQuoteRequest &) const = default;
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

    // The process-wide transport the endpoints are built on: app/api/api_transport.h,
    // for the endpoints' files and the tests only.
    struct Transport;
};

}  // namespace vantrel

// Account endpoints on the JSON request: the e-mail code challenge, phone binding and the
// contact statuses.

#include "app/api/api_requests.h"

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

// Builds the e-mail challenge body with the fixed method "email_code" and the address passed
// through utf8 as given, with no trimming or checking here.
Json challengeStart(const QString &email) {
    Json body = Json::object();
    body["method"] = "email_code";
    body["email"] = utf8(email);
    return body;
}

Json phoneStart(const QString &phone) {
    Json body = Json::object();
    body["phone"] = utf8(phone);
    return body;
}

// Takes the phone first, while verifyPhoneConfirmation receives the code before the phone and
// swaps them back when it calls this.
Json phoneVerify(const QString &phone, const QString &code) {
    Json body = Json::object();
    body["phone"] = utf8(phone);
    body["code"] = utf8(code);
    return body;
}

// The verification goes to the base that accepted the challenge.
void rememberChallengeBase(const QString &base) {
    // Runs as the success callback of the challenge start. The answering base is normalised by the
    // transport before it is stored as the challenge base.
    CorlixApi::Transport::_setChallengeApiBaseUrl(CorlixApi::Transport::_normalizeApiBaseUrl(base));
}

}  // namespace

QCoro::Task<ApiResult<Json>> CorlixApi::startAuthChallenge(QString email) const {
    JsonRequestOptions options;
    options.payload = challengeStart(email);
    // Only the challenge start registers this callback. The phone and status calls below leave the
    // stored challenge base unchanged.
    options.onSuccessBaseUrl = rememberChallengeBase;
    co_return objectAnswer(co_await Transport::_jsonRequest(u"POST"_s, u"/api/v1/auth/challenge/start"_s, options),
                           u"auth/challenge/start"_s);
}

QCoro::Task<ApiResult<Json>> CorlixApi::startPhoneConfirmation(QString accessToken, QString phone) const {
    co_return objectAnswer(
        co_await Transport::_jsonRequest(u"POST"_s, u"/api/v1/auth/phone/start"_s, withToken(accessToken, phoneStart(phone))),
        u"auth/phone/start"_s);
}

// The signature orders the code before the phone. Callers must keep that order, because both are
// plain strings and a swap would still compile.
QCoro::Task<ApiResult<Json>> CorlixApi::verifyPhoneConfirmation(QString accessToken, QString code, QString phone) const {
    co_return objectAnswer(
        co_await Transport::_jsonRequest(u"POST"_s, u"/api/v1/auth/phone/verify"_s, withToken(accessToken, phoneVerify(phone, code))),
        u"auth/phone/verify"_s);
}

// Both status calls are bodiless GETs whose options come from the token alone. They differ only in
// path and label.
QCoro::Task<ApiResult<Json>> CorlixApi::fetchPhoneStatus(QString accessToken) const {
    co_return objectAnswer(co_await Transport::_jsonRequest(u"GET"_s, u"/api/v1/auth/phone/status"_s, withToken(accessToken)),
                           u"auth/phone/status"_s);
}

QCoro::Task<ApiResult<Json>> CorlixApi::fetchEmailStatus(QString accessToken) const {
    co_return objectAnswer(co_await Transport::_jsonRequest(u"GET"_s, u"/api/v1/auth/email/status"_s, withToken(accessToken)),
                           u"auth/email/status"_s);
}

}  // namespace vantrel

// Plan and billing endpoints: tariff catalogue and quote, subscription, plan name, orders.

#include "app/api/api_requests.h"

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

// The app names are copied in order into a JSON array, so an empty list is sent as []. quoteTariff
// attaches no token, so the quote is an anonymous request.
Json quoteBody(const TariffQuoteRequest &request) {
    Json apps = Json::array();
    for (const QString &app : request.unlimitedApps) apps.push_back(utf8(app));
    Json body = Json::object();
    body["trafficPack"] = utf8(request.trafficPack);
    body["trafficGb"] = request.trafficGb;
    body["unlimitedApps"] = apps;
    body["devices"] = request.devices;
    body["dedicatedIp"] = request.dedicatedIp;
    return body;
}

// No method is set here, so the DedicatedRequest default applies. This uses the same path as
// fetchSubscriptionProfile, but runs through the retry wrapper with the token's preferred base.
DedicatedRequest planRequest(const QString &accessToken) {
    DedicatedRequest request;
    request.path = u"/api/v1/subscription/me"_s;
    request.accessToken = accessToken;
    request.statusPrefix = u"Ошибка сервера ("_s;
    return request;
}

QString planNameOf(const Json &answer) {
    // The nested value_or falls back to planCode only when planName is absent. A present but empty
    // planName yields "" and ends as "Base". {"planCode":"pro"} gives "pro", and {} gives "Base".
    const QString text = jsonTextOf(answer, "planName").value_or(jsonTextOf(answer, "planCode").value_or(QString()));
    return text.isEmpty() ? u"Base"_s : text;
}

QCoro::Task<ApiResult<QString>> planNameAnswer(DedicatedRequest request, std::optional<QString> preferredBaseUrl) {
    const QString body = co_await CorlixApi::Transport::_withHttpRetry(dedicatedAttempt(request), preferredBaseUrl);
    // The body is decoded as a JSON object under the label "plan". Only the derived name is
    // returned, never the rest of the profile.
    co_return ApiResult<QString>::success(planNameOf(decodeJsonObjectAnswer(body, "plan")));
}

}  // namespace

QCoro::Task<ApiResult<Json>> CorlixApi::fetchTariffCatalog() const {
    co_return catalogAnswer(co_await Transport::_jsonRequest(u"GET"_s, u"/api/v1/catalog/tariffs"_s), u"catalog/tariffs"_s,
                            u"Сервер не вернул каталог тарифов."_s);
}

QCoro::Task<ApiResult<Json>> CorlixApi::quoteTariff(TariffQuoteRequest request) const {
    JsonRequestOptions options;
    options.payload = quoteBody(request);
    // The payload is the only option set, so no token accompanies the quote.
    co_return objectAnswer(co_await Transport::_jsonRequest(u"POST"_s, u"/api/v1/subscription/quote"_s, options), u"subscription/quote"_s);
}

QCoro::Task<ApiResult<QString>> CorlixApi::fetchPlanName(QString accessToken) const {
    co_return co_await answerOrFailure(planNameAnswer(planRequest(accessToken), Transport::_preferredApiBaseUrlForBearer(accessToken)),
                                       u"Ошибка сети: "_s);
}

QCoro::Task<ApiResult<Json>> CorlixApi::fetchSubscriptionProfile(QString accessToken) const {
    co_return objectAnswer(co_await Transport::_jsonRequest(u"GET"_s, u"/api/v1/subscription/me"_s, withToken(accessToken)),
                           u"subscription/me"_s);
}

QCoro::Task<ApiResult<Json>> CorlixApi::fetchBillingOrder(QString accessToken, QString orderId) const {
    // The order id is passed through uriComponent before it is appended to the path. A "/" in the
    // id therefore cannot add a path segment.
    co_return objectAnswer(
        co_await Transport::_jsonRequest(u"GET"_s, u"/api/v1/billing/orders/"_s + uriComponent(orderId), withToken(accessToken)),
        u"billing order"_s);
}

}  // namespace vantrel

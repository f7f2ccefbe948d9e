// Which bases exist and in which order a request tries them; no network involved.

#include "app/api/api_errors.h"
#include "app/api/api_settings.h"
#include "app/api/api_transport.h"
#include "app/foundation/operation.h"
#include "app/state/session_store.h"

#include <gtest/gtest.h>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

// Checks the API base list and the order Transport tries bases in, with no network. BaseOrder
// installs an ApiTestScope with an untidy fallback list and a clock that reads _now, which advance
// moves forward. Bases are normalised and duplicates dropped. A preferred base comes first and the
// last good base next unless it is cooling down, and a failure makes a base cool down unless it is
// the only one. Remembered sessions give their token a preferred base until all sessions are
// forgotten. The last tests check which errors allow another try and how a status exception's text
// ends.
class BaseOrder : public ::testing::Test {
protected:
    void advance(qint64 ms) { _now += ms; }

    const QString p = u"https://p.example"_s;
    const QString f1 = u"https://f1.example"_s;
    const QString f2 = u"https://f2.example:9443"_s;
    // Read by the clock passed to the scope, so advance moves time for the cooldown checks without
    // waiting.
    qint64 _now = 1'000'000;
    // The fallback list holds blanks, a doubled trailing slash, an entry that is not a URL and a
    // copy of the primary, yet yields p, f1, f2.
    ApiTestScope _scope{
        ApiDeploymentSettings{p + u"/"_s, u" https://f1.example// ,not a url,https://p.example, https://f2.example:9443"_s, {}, 18000, {}},
        [this] { return _now; }};
};

TEST(BaseUrls, NormalisationTrimsBlanksAndTrailingSlashes) {
    EXPECT_EQ(vantrelNormalizeBaseUrl(u"  https://a.example/// "_s), u"https://a.example"_s);
    EXPECT_EQ(vantrelNormalizeBaseUrl(u"https://a.example/api/"_s), u"https://a.example/api"_s);
    // A blank-and-slash string normalises to an empty string.
    EXPECT_EQ(vantrelNormalizeBaseUrl(u" / "_s), QString());
    // Unlike vantrelNormalizeBaseUrl, which only trims, this normaliser rejects text with no
    // scheme and returns no value.
    EXPECT_EQ(CorlixApi::Transport::_normalizeApiBaseUrl(u"example.com"_s), std::nullopt) << "no scheme, no host";
    EXPECT_EQ(CorlixApi::Transport::_normalizeApiBaseUrl(std::nullopt), std::nullopt);
    EXPECT_EQ(CorlixApi::Transport::_normalizeApiBaseUrl(u"http://10.0.0.1:8080/"_s), u"http://10.0.0.1:8080"_s);
}

TEST(BaseUrls, TheBuiltInBasesPointAtTheDevelopmentStack) {
    const ApiDeploymentSettings builtIn = ApiDeploymentSettings::builtIn();
    EXPECT_EQ(builtIn.primaryBaseUrl, u"https://10.77.0.1:8443"_s);
    EXPECT_EQ(builtIn.fallbackBaseUrls, u"https://10.77.0.1:9443"_s);
    EXPECT_EQ(vantrelUpdateChannel(), u"stable"_s);
}

TEST_F(BaseOrder, TheListKeepsValidBasesOnceInTheirOrder) {
    EXPECT_EQ(vantrelApiBaseUrls(), QStringList({p, f1, f2}));
    EXPECT_EQ(CorlixApi::Transport::_apiBaseUrls(), QStringList({p, f1, f2}));
    EXPECT_EQ(CorlixApi::Transport::_primaryBaseUrl(), p);
}

TEST_F(BaseOrder, PreferredThenLastGoodThenLiveThenCoolingBases) {
    // With no failures or successes recorded, the configured order is kept.
    EXPECT_EQ(CorlixApi::Transport::_orderedApiBaseUrlsForRetry(), QStringList({p, f1, f2}));

    CorlixApi::Transport::_markApiBaseFailure(p);
    CorlixApi::Transport::_markApiBaseSuccess(f2);
    // The failed primary is cooling and drops to the end; f2, the last good base, leads.
    EXPECT_EQ(CorlixApi::Transport::_orderedApiBaseUrlsForRetry(), QStringList({f2, f1, p}));
    // A preferred base given with a trailing slash still matches f1 and goes first.
    EXPECT_EQ(CorlixApi::Transport::_orderedApiBaseUrlsForRetry(f1 + u"/"_s), QStringList({f1, f2, p}));
    EXPECT_EQ(CorlixApi::Transport::_orderedApiBaseUrlsForRetry(u"https://elsewhere.example"_s), QStringList({f2, f1, p}))
        << "a preferred base that is not configured is ignored";

    CorlixApi::Transport::_markApiBaseFailure(f2);
    // f1 is now the only base not cooling; p and f2 follow it.
    EXPECT_EQ(CorlixApi::Transport::_orderedApiBaseUrlsForRetry(), QStringList({f1, p, f2})) << "a cooling last-good base loses its place";

    advance(180'001);
    // f2's cooldown has ended, so it leads again as the last good base.
    EXPECT_EQ(CorlixApi::Transport::_orderedApiBaseUrlsForRetry(), QStringList({f2, p, f1}));
}

TEST_F(BaseOrder, ASingleBaseNeverCoolsDown) {
    // A scope with one base replaces the fixture's list for this test.
    ApiTestScope single(ApiDeploymentSettings{p, {}, {}, 18000, {}});
    CorlixApi::Transport::_markApiBaseFailure(p);
    EXPECT_FALSE(CorlixApi::Transport::_isApiBaseCoolingDown(p));
    EXPECT_EQ(CorlixApi::Transport::_orderedApiBaseUrlsForRetry(), QStringList({p}));
}

TEST_F(BaseOrder, ARememberedSessionPrefersItsBaseUntilSessionsAreForgotten) {
    Session session;
    // Stored with blanks; the lookup with the trimmed token still finds it, and a blank token
    // finds nothing.
    session.accessToken = u"  token-a "_s;
    session.apiBaseUrl = f1;
    CorlixApi::rememberSession(session);
    // Set so the test can check that forgetting sessions clears it.
    CorlixApi::Transport::_setChallengeApiBaseUrl(f2);

    EXPECT_EQ(CorlixApi::Transport::_preferredApiBaseUrlForBearer(u"token-a"_s), f1);
    EXPECT_EQ(CorlixApi::Transport::_preferredApiBaseUrlForBearer(u"   "_s), std::nullopt);
    EXPECT_EQ(CorlixApi::Transport::_preferredApiBaseUrlForBearer(u"token-b"_s), std::nullopt);
    // Remembering the session also made its base the last good one.
    EXPECT_EQ(CorlixApi::Transport::_lastGoodApiBaseUrl(), f1);

    CorlixApi::forgetAllSessions();
    EXPECT_EQ(CorlixApi::Transport::_preferredApiBaseUrlForBearer(u"token-a"_s), std::nullopt);
    EXPECT_EQ(CorlixApi::Transport::_challengeApiBaseUrl(), std::nullopt);
    EXPECT_EQ(CorlixApi::Transport::_lastGoodApiBaseUrl(), f1) << "the last good base is never forgotten";
}

TEST_F(BaseOrder, ASessionOfABaseNoLongerConfiguredHasNoPreferredBase) {
    Session session;
    session.accessToken = u"t"_s;
    session.apiBaseUrl = u"https://retired.example"_s;
    CorlixApi::rememberSession(session);
    // The remembered base is not configured, so the token gets no preferred base.
    EXPECT_EQ(CorlixApi::Transport::_preferredApiBaseUrlForBearer(u"t"_s), std::nullopt);
}

TEST(RetriableErrors, StatusesAndKindsDecideAnotherTry) {
    using Kind = ApiNetworkError::Kind;
    const auto status = [](int code) {
        return std::make_exception_ptr(VantrelHttpStatusException(code, QUrl(u"https://x.example/a"_s), u"m"_s));
    };
    const auto network = [](Kind kind) { return std::make_exception_ptr(ApiNetworkError(kind, u"e"_s)); };
    // Statuses 408 and 500 to 599, and socket, timeout and protocol errors, allow another try.
    // Other 4xx statuses, TLS and malformed errors, and exceptions of other types do not.
    const std::pair<std::exception_ptr, bool> cases[] = {
        {status(408), true},
        {status(500), true},
        {status(503), true},
        {status(599), true},
        {status(404), false},
        {status(401), false},
        {status(400), false},
        {network(Kind::Socket), true},
        {network(Kind::Timeout), true},
        {network(Kind::Protocol), true},
        {network(Kind::Tls), false},
        {network(Kind::Malformed), false},
        {std::make_exception_ptr(std::runtime_error("other")), false},
    };
    for (const auto &[error, retriable] : cases) {
        SCOPED_TRACE(errorText(error).toStdString());
        EXPECT_EQ(CorlixApi::Transport::_isRetriableNetworkError(error), retriable);
    }
}

TEST(RetriableErrors, StatusExceptionTextEndsWithTheUri) {
    const VantrelHttpStatusException error(401, QUrl(u"https://x.example/api/v1/a?b=c"_s), u" Ошибка сервера (401): no \n"_s);
    // The message is trimmed, so its leading blank and trailing newline go, then ", uri = " and
    // the full URL with its query are appended.
    EXPECT_EQ(error.text(), u"Ошибка сервера (401): no, uri = https://x.example/api/v1/a?b=c"_s);
}

}  // namespace
}  // namespace vantrel
